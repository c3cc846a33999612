// A response analysed for its picture: band energy over a square-root time axis (early detail,
// whole tail visible), scaled to 0..1 over the picture's dynamic range.
#pragma once

#include "DetMath.h"
#include "Synth.h"

namespace brakvel
{
constexpr int gridBands = 36; // quarter octaves from 40 Hz
constexpr int gridFrames = 96; // radial steps
constexpr double gridLowHz = 40.0;
constexpr double dynamicRangeDb = 60.0;

/** Centre of band k. */
inline double gridBandHz (int k) { return gridLowHz * dm::pow (2.0, k / 4.0); }

struct Grid
{
    float v[gridBands][gridFrames] = {}; // 0..1
    int usableBands = gridBands;
};

/** The grid of a response: quarter-octave band energies, smoothed. */
Grid analyse (const Response& r);

/** The grid at u (0 = lowest band, 1 = highest usable) and rho (0 = start, 1 = end), bilinear. */
float sampleGrid (const Grid& g, float u, float rho);
} // namespace brakvel
