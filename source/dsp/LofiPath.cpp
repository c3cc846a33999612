#include "LofiPath.h"

namespace brakvel
{
double LofiPath::filterFrequency (double sampleRate) noexcept
{
    // At 16 kHz and below 8 kHz reaches Nyquist and the bilinear design blows up.
    return juce::jmin (8000.0, 0.49 * sampleRate);
}

void LofiPath::prepare (double sampleRate)
{
    coefficients = juce::IIRCoefficients::makeLowPass (sampleRate, filterFrequency (sampleRate));

    for (int channel = 0; channel < 2; ++channel)
    {
        lofiFilters[(size_t) channel].setCoefficients (coefficients);
        holdValue[channel] = 0.0f;
        holdCounter[channel] = 0;
        lofiFilters[(size_t) channel].reset();
    }
}

void LofiPath::process (juce::AudioBuffer<float>& buffer,
                        juce::AudioBuffer<float>& lofiBuffer,
                        int numSamples,
                        float amount) noexcept
{
    const int numChannels = juce::jmin (buffer.getNumChannels(), lofiBuffer.getNumChannels(), 2);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        lofiBuffer.copyFrom (channel, 0, buffer, channel, 0, numSamples);
        auto* samples = lofiBuffer.getWritePointer (channel);
        auto& filter = lofiFilters[(size_t) channel];

        for (int i = 0; i < numSamples; ++i)
        {
            if (holdCounter[channel] >= 2)
            {
                --holdCounter[channel];
            }
            else
            {
                holdValue[channel] = samples[i];
                holdCounter[channel] = 8;
            }

            samples[i] = filter.processSingleSampleRaw (bitCrusher (holdValue[channel]));
        }

        buffer.applyGain (channel, 0, numSamples, 1.0f - amount);
        buffer.addFrom (channel, 0, lofiBuffer, channel, 0, numSamples, amount);
    }
}
} // namespace brakvel
