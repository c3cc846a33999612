#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cfloat>
#include <cmath>

namespace brakvel::reliability
{
// 120 dB above full scale: far beyond anything the chain can make of a
// full-scale input at the top of every gain, but a runaway filter or feedback
// gets there within a block or two.
constexpr float levelBound = 1.0e6f;

inline bool isCleanSample (float sample) noexcept
{
    return std::isfinite (sample) && (sample == 0.0f || std::abs (sample) >= FLT_MIN) && std::abs (sample) <= levelBound;
}

// No NaN, no infinity, no subnormal, level bounded.
inline bool isCleanOutput (const juce::AudioBuffer<float>& block) noexcept
{
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        for (int i = 0; i < block.getNumSamples(); ++i)
            if (! isCleanSample (block.getSample (channel, i)))
                return false;

    return true;
}

inline juce::String describeOutput (const juce::AudioBuffer<float>& block)
{
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        for (int i = 0; i < block.getNumSamples(); ++i)
            if (! isCleanSample (block.getSample (channel, i)))
                return "channel " + juce::String (channel) + " sample " + juce::String (i) + " is "
                       + juce::String (block.getSample (channel, i), 12);

    return "clean";
}

inline void fillWithNoise (juce::AudioBuffer<float>& block, juce::Random& random)
{
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (channel, i, random.nextFloat() - 0.5f);
}
} // namespace brakvel::reliability
