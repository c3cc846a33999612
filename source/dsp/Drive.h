#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace brakvel
{
// tanh saturation of the reverb path. At 0.01 dB or less the stage is off
// altogether, so the default setting leaves the signal bit-exact.
void applyDrive (juce::AudioBuffer<float>& buffer, int numSamples, float preampDb) noexcept;
} // namespace brakvel
