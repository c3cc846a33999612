// Reverberation-time measurement (ISO 3382 style): Schroeder backward integration of the
// squared response, a least-squares line through the -5 .. -35 dB part, extrapolated to 60 dB.
#pragma once

#include "Catalogue.h"

#include <vector>

namespace brakvel
{
struct Reverberation
{
    double broadband = 0;           // seconds; NaN when the decay never reaches -35 dB
    double bands[numBands] = {};    // 125 Hz .. 8 kHz octave bands, same convention
};

/** T30 of a response given as one or more channels (energies are summed across channels). */
double t30 (const std::vector<std::vector<double>>& channels, double sampleRate);

/** Broadband and octave-band T30. */
Reverberation measure (const std::vector<std::vector<double>>& channels, double sampleRate);

/** Octave band-pass (two cascaded second-order sections) centred on centreHz. */
std::vector<std::vector<double>> octaveBand (const std::vector<std::vector<double>>& channels, double sampleRate,
                                             double centreHz);
} // namespace brakvel
