/*
 * Crossfades a wet block with the dry block set beforehand, over the channels and samples both
 * have; the result replaces the wet samples.
 */
#include "DryWetMix.h"

#include "ChannelGain.h"

namespace brakvel
{
void DryWetMix::process (const juce::dsp::AudioBlock<float>& wet) const noexcept
{
    const size_t numChannels = juce::jmin (wet.getNumChannels(), dry.getNumChannels());
    const int numSamples = (int) juce::jmin (wet.getNumSamples(), dry.getNumSamples());

    for (size_t channel = 0; channel < numChannels; ++channel)
    {
        auto* wetSamples = wet.getChannelPointer (channel);
        auto* drySamples = dry.getChannelPointer (channel);
        // At a mix of 0.25, wet 0.8 and dry 0.4 become 0.2 + 0.3 = 0.5.
        applyChannelGain (wetSamples, numSamples, mix);
        applyChannelGain (drySamples, numSamples, 1.0f - mix);
        addChannelScaled (wetSamples, drySamples, numSamples, 1.0f);
    }
}
} // namespace brakvel
