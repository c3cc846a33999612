// Impulse-response synthesis: image-source early reflections, a frequency-dependent diffuse
// tail, flutter/air-column combs, modal ringing and a dispersive spring, as each space needs.
#pragma once

#include "Catalogue.h"

#include <vector>

namespace brakvel
{
/** One early reflection as seen by the first receiver (for the picture). */
struct Tap
{
    double seconds;
    double gain; // relative to the direct sound
    double azimuth; // radians, 0 = straight ahead (+y), positive to the right (+x)
    int order; // number of wall bounces
};

struct Marker
{
    const char* label;
    int frame;
};

struct Response
{
    int sampleRate = 0;
    std::vector<std::vector<double>> channels; // peak-normalised to about -1 dBFS
    std::vector<Tap> taps;
    std::vector<Marker> markers; // direct sound, end of the early reflections, ...
};

/** Builds the response of a space. Deterministic: depends only on the space's description. */
Response synthesise (const Space& space);

/** The peak the responses are normalised to (-1 dBFS). */
double targetPeak();
} // namespace brakvel
