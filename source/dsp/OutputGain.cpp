/*
 * Scales a block by one gain for all channels. While the gain is ramping, each sample gets its own
 * step; once settled, the whole block is multiplied by the target.
 */
#include "OutputGain.h"

#include "ChannelGain.h"
#include "RunLength.h"

namespace brakvel
{
void OutputGain::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    // Without a rate there is nothing to divide by, so the ramp is left as it was. Blocks of 512
    // at 48 kHz give 1024 / 48000, about 21 ms.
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
        // the ramp is a running sum, worked out a run at a time; the channels are
        // then scaled by it several samples at once
        float gains[runLength];

        for (int start = 0; start < numSamples; start += runLength)
        {
            const int length = juce::jmin (runLength, numSamples - start);

            // Each step is drawn once and shared by the channels; drawing per channel would run
            // the ramp ahead and give them different gains. Past the ramp's end the target comes
            // back, so a ramp may end inside a block.
            for (int i = 0; i < length; ++i)
                gains[i] = level.getNextValue();

            for (size_t channel = 0; channel < numChannels; ++channel)
            {
                auto* samples = block.getChannelPointer (channel) + start;

                for (int i = 0; i < length; ++i)
                    samples[i] *= gains[i];
            }
        }
    }
    else
    {
        for (size_t channel = 0; channel < numChannels; ++channel)
            applyChannelGain (block.getChannelPointer (channel), numSamples, level.getTargetValue());
    }
}
} // namespace brakvel
