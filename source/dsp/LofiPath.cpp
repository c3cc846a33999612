#include "LofiPath.h"

#include "ChannelGain.h"

namespace brakvel
{
double LofiPath::filterFrequency (double sampleRate) noexcept
{
    // At 16 kHz and below 8 kHz reaches Nyquist and the bilinear design blows up.
    return juce::jmin (8000.0, 0.49 * sampleRate);
}

void LofiPath::prepare (const juce::dsp::ProcessSpec& spec)
{
    coefficients = juce::IIRCoefficients::makeLowPass (spec.sampleRate, filterFrequency (spec.sampleRate));

    for (auto& filter : lofiFilters)
        filter.setCoefficients (coefficients);

    degraded.assign ((size_t) juce::jmax (1, (int) spec.maximumBlockSize), 0.0f);
    reset();
}

void LofiPath::reset() noexcept
{
    for (int channel = 0; channel < 2; ++channel)
    {
        holdValue[channel] = 0.0f;
        holdCounter[channel] = 0;
        lofiFilters[(size_t) channel].reset();
    }
}

void LofiPath::process (const juce::dsp::AudioBlock<float>& block, float amount) noexcept
{
    const int numChannels = juce::jmin ((int) block.getNumChannels(), 2);
    const int numSamples = (int) block.getNumSamples();
    const int chunkLength = (int) degraded.size();
    auto* copy = degraded.data();

    // the hold and the filter run sample by sample, so a block longer than the
    // copy goes through in pieces with the same result
    for (int channel = 0; channel < numChannels && chunkLength > 0; ++channel)
    {
        auto& filter = lofiFilters[(size_t) channel];

        for (int start = 0; start < numSamples; start += chunkLength)
        {
            const int n = juce::jmin (chunkLength, numSamples - start);
            auto* samples = block.getChannelPointer ((size_t) channel) + start;
            juce::FloatVectorOperations::copy (copy, samples, n);

            for (int i = 0; i < n; ++i)
            {
                if (holdCounter[channel] >= 2)
                {
                    --holdCounter[channel];
                }
                else
                {
                    holdValue[channel] = copy[i];
                    holdCounter[channel] = 8;
                }

                copy[i] = filter.processSingleSampleRaw (bitCrusher (holdValue[channel]));
            }

            applyChannelGain (samples, n, 1.0f - amount);
            addChannelScaled (samples, copy, n, amount);
        }
    }
}
} // namespace brakvel
