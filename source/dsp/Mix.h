#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace brakvel
{
// Non-finite samples (NaN, infinity) become 0, so one bad sample from upstream
// cannot poison the delay line, the filters and the convolution history.
void zeroNonFinite (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

// Mid/side width of a stereo signal: 1 leaves it as it is, 0 makes it mono.
void applyWidth (juce::AudioBuffer<float>& buffer, int numSamples, float width) noexcept;

// buffer = buffer * mix + dry * (1 - mix); dry is scaled in place.
void mixDryWet (juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>& dry, int numSamples, float mix) noexcept;
} // namespace brakvel
