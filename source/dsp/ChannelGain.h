#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace brakvel
{
// The steps juce::AudioBuffer takes on a channel that holds samples, for stages
// that work on a block: the chain's sums come out the same to the bit, signed
// zeros included.

// Nothing at a gain of 1, silence (+0) at 0, else a multiplication.
inline void applyChannelGain (float* samples, int numSamples, float gain) noexcept
{
    if (gain == 1.0f)
        return;

    if (gain == 0.0f)
        juce::FloatVectorOperations::clear (samples, numSamples);
    else
        juce::FloatVectorOperations::multiply (samples, gain, numSamples);
}

// destination += source * gain; nothing at a gain of 0, a plain sum at 1.
inline void addChannelScaled (float* destination, const float* source, int numSamples, float gain) noexcept
{
    if (gain == 0.0f || numSamples <= 0)
        return;

    if (gain == 1.0f)
        juce::FloatVectorOperations::add (destination, source, numSamples);
    else
        juce::FloatVectorOperations::addWithMultiply (destination, source, gain, numSamples);
}
} // namespace brakvel
