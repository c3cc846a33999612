#include "OutputGain.h"

#include "ChannelGain.h"

namespace brakvel
{
void OutputGain::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    if (spec.sampleRate > 0.0)
        level.reset (spec.sampleRate, 2.0 * (int) spec.maximumBlockSize / spec.sampleRate);
}

void OutputGain::reset() noexcept
{
    level.setCurrentAndTargetValue (level.getTargetValue());
}

void OutputGain::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const int numSamples = (int) block.getNumSamples();
    const size_t numChannels = block.getNumChannels();

    if (level.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float gain = level.getNextValue();

            for (size_t channel = 0; channel < numChannels; ++channel)
                block.getChannelPointer (channel)[i] *= gain;
        }
    }
    else
    {
        for (size_t channel = 0; channel < numChannels; ++channel)
            applyChannelGain (block.getChannelPointer (channel), numSamples, level.getTargetValue());
    }
}
} // namespace brakvel
