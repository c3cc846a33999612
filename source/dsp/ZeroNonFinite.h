#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace brakvel
{
// Non-finite samples (NaN, infinity) become 0, so one bad sample from upstream
// cannot poison the delay line, the filters and the convolution history.
void zeroNonFinite (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
} // namespace brakvel
