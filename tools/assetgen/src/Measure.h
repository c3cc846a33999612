// Reverberation-time measurement (ISO 3382 style): Schroeder backward integration of the
// squared response, a least-squares line through the -5 .. -35 dB part, extrapolated to 60 dB.
#pragma once

#include "Catalogue.h"

#include <vector>

namespace brakvel
{
struct Reverberation
{
    double broadband = 0; // seconds; NaN when the decay never reaches -35 dB
    double bands[numBands] = {}; // 125 Hz .. 8 kHz octave bands, same convention
};

/** T30 of a response given as one or more channels (energies are summed across channels). */
double t30 (const std::vector<std::vector<double>>& channels, double sampleRate);

/** Broadband and octave-band T30. */
Reverberation measure (const std::vector<std::vector<double>>& channels, double sampleRate);

/** Where the energy of a response sits: the late tail's balance against its onset, and how much
    lies above the audible band's top octave. Band energies come from the power spectrum of each
    part (rectangular window, zero-padded), so white noise reads as the ratio of the bandwidths. */
struct SpectralBalance
{
    double onsetDb = 0; // 4-8 kHz against 250-1,000 Hz, first 80 ms from the direct sound
    double lateDb = 0; // the same from 80 ms after the direct sound to the end
    double above16kShare = 0; // energy above 16 kHz as a fraction of the whole response's energy
    double above20kShare = 0; // energy above 20 kHz, likewise
};

/** The direct sound: the first frame at which any channel reaches a quarter of the peak. */
std::size_t directSoundFrame (const std::vector<std::vector<double>>& channels);

SpectralBalance spectralBalance (const std::vector<std::vector<double>>& channels, double sampleRate);

/** Energy between loHz and hiHz of frames [from, to) of every channel, summed. */
double bandEnergy (const std::vector<std::vector<double>>& channels, double sampleRate, std::size_t from,
                   std::size_t to, double loHz, double hiHz);

/** Octave band-pass (sixth-order Butterworth edges) centred on centreHz. */
std::vector<std::vector<double>> octaveBand (const std::vector<std::vector<double>>& channels, double sampleRate,
                                             double centreHz);
} // namespace brakvel
