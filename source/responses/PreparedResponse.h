#pragma once

#include "ImportedResponse.h"

namespace brakvel
{
// The audio at another rate, by libsoxr at its very-high quality; the same
// buffer when the rates are equal. round(frames * to / from) frames.
juce::AudioBuffer<float> resampleResponse (const juce::AudioBuffer<float>& audio, double fromRate, double toRate);

// The response as the engines use it at a session's rate: resampled from the
// file's audio, reversed if asked, cut to the length (0..1) and peak-normalised
// as the spaces are.
juce::AudioBuffer<float> prepareImportedResponse (const ImportedResponse& response, double sessionRate, float lengthFraction);
} // namespace brakvel
