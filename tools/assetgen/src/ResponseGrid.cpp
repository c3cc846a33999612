/*
 * Turns a response into a table of levels by band and time, then reads it at fractional positions.
 * analyse sums the channels, filters that sum once per band, averages the squared output in each
 * time frame, and scales the decibels to 0..1 before smoothing. usableBands links the two halves:
 * sampleGrid stretches its range over those bands and never reads past them.
 */
#include "ResponseGrid.h"

#include "Filters.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace brakvel
{
namespace
{
void smooth (Grid& g)
{
    for (int pass = 0; pass < 2; ++pass)
    {
        // Reads come from a copy, so a cell already smoothed in this pass can't feed its
        // neighbours.
        Grid t = g;
        for (int k = 0; k < gridBands; ++k)
            for (int j = 0; j < gridFrames; ++j)
            {
                const int k0 = std::max (0, k - 1), k1 = std::min (g.usableBands - 1, k + 1);
                const int j0 = std::max (0, j - 1), j1 = std::min (gridFrames - 1, j + 1);
                const float across = 0.25f * t.v[k0][j] + 0.5f * t.v[k][j] + 0.25f * t.v[k1][j];
                const float along = 0.25f * t.v[k][j0] + 0.5f * t.v[k][j] + 0.25f * t.v[k][j1];
                g.v[k][j] = 0.5f * (across + along);
            }
    }
}
} // namespace

Grid analyse (const Response& r)
{
    Grid g;
    const auto n = r.channels[0].size();
    const double sr = r.sampleRate;
    std::vector<double> mono (n, 0.0);
    for (const auto& ch : r.channels)
        for (std::size_t i = 0; i < n; ++i)
            mono[i] += ch[i];

    std::vector<int> frameOf (n);
    // Frame j starts at (j/96)^2 of the length, so frame 48 starts a quarter of the way in.
    for (std::size_t i = 0; i < n; ++i)
        frameOf[i] = std::min (gridFrames - 1, (int) (std::sqrt ((double) i / (double) n) * gridFrames));
    std::vector<int> counts (gridFrames, 0);
    for (int f : frameOf)
        ++counts[(std::size_t) f];

    double energy[gridBands][gridFrames] = {};
    g.usableBands = 0;
    for (int k = 0; k < gridBands; ++k)
    {
        const double f = gridBandHz (k);
        // Centres rise with k, so the first one too high ends the loop; at 16 kHz, 30 bands
        // remain. frequencyToFan uses the same 0.43 limit, which keeps the modal spokes aligned
        // with these bands.
        if (f > 0.43 * sr)
            break;
        g.usableBands = k + 1;
        auto bp = Biquad::bandPass (sr, f, 5.8);
        for (std::size_t i = 0; i < n; ++i)
        {
            const double y = bp.process (mono[i]);
            energy[k][frameOf[i]] += y * y;
        }
    }

    double peakDb = -400.0, bandPeakDb[gridBands];
    double db[gridBands][gridFrames];
    for (int k = 0; k < g.usableBands; ++k)
    {
        bandPeakDb[k] = -400.0;
        for (int j = 0; j < gridFrames; ++j)
        {
            const int c = counts[(std::size_t) j];
            // A mean, not a sum, because later frames cover more samples.
            const double e = c > 0 ? energy[k][j] / c : 0.0;
            db[k][j] = 10.0 * std::log10 (e + 1.0e-30);
            // In a short response some early frames receive no sample; they repeat the level
            // before them instead of showing as gaps.
            if (c == 0 && j > 0)
                db[k][j] = db[k][j - 1];
            // The direct sound would outshine everything: scale to the reverberant part.
            if (j >= gridFrames / 16)
                bandPeakDb[k] = std::max (bandPeakDb[k], db[k][j]);
        }
        peakDb = std::max (peakDb, bandPeakDb[k]);
    }
    // Each band is scaled mostly to its own loudest moment, so the bloom's outline in a direction
    // shows how long that band lasts (highs shorter), not merely that the top octave is quieter.
    for (int k = 0; k < g.usableBands; ++k)
    {
        // With an overall peak of -20 dB, a band peaking at -50 gets reference -38, so its peak
        // maps to 0.8. A band peaking at -100 counts as -80, which keeps near-silent bands faint.
        const double reference = 0.6 * std::max (bandPeakDb[k], peakDb - dynamicRangeDb) + 0.4 * peakDb;
        for (int j = 0; j < gridFrames; ++j)
            g.v[k][j] = (float) std::clamp ((db[k][j] - reference + dynamicRangeDb) / dynamicRangeDb, 0.0, 1.0);
    }
    smooth (g);
    return g;
}

float sampleGrid (const Grid& g, float u, float rho)
{
    const float x = std::clamp (u, 0.0f, 1.0f) * (float) (g.usableBands - 1);
    const float y = std::clamp (rho, 0.0f, 1.0f) * (float) (gridFrames - 1);
    // Stopping one short of the end keeps x0 + 1 and y0 + 1 in range; u = 1 then reads the last
    // band through fx = 1. This needs at least two usable bands.
    const int x0 = std::min ((int) x, g.usableBands - 2), y0 = std::min ((int) y, gridFrames - 2);
    const float fx = x - (float) x0, fy = y - (float) y0;
    const float a = g.v[x0][y0] * (1 - fx) + g.v[x0 + 1][y0] * fx;
    const float b = g.v[x0][y0 + 1] * (1 - fx) + g.v[x0 + 1][y0 + 1] * fx;
    return a * (1 - fy) + b * fy;
}
} // namespace brakvel
