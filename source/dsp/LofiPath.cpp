#include "LofiPath.h"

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
    prepared = true;
    reset();
}

void LofiPath::reset() noexcept
{
    for (int channel = 0; channel < 2; ++channel)
    {
        heldCrushed[channel] = 0.0f;
        holdCounter[channel] = 0;
        lofiFilters[(size_t) channel] = {};
    }
}

void LofiPath::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! prepared)
        return;

    const int numChannels = juce::jmin ((int) block.getNumChannels(), 2);

    for (int channel = 0; channel < numChannels; ++channel)
        processChannel (block.getChannelPointer ((size_t) channel), (int) block.getNumSamples(), channel, amount);
}

void LofiPath::processChannel (float* samples, int numSamples, int channel, float share) noexcept
{
    // The blend takes the steps the buffer operations take: the clean signal kept
    // as it is at a weight of 1 and replaced by +0 at 0, the degraded one left
    // out at 0 and added as it is at 1.
    const float keep = 1.0f - share;
    const bool keepAll = keep == 1.0f, keepNone = keep == 0.0f;
    const bool addNone = share == 0.0f, addAll = share == 1.0f;

    const float* c = coefficients.coefficients;
    auto& filter = lofiFilters[(size_t) channel];
    int counter = holdCounter[channel];
    float held = heldCrushed[channel];

    for (int i = 0; i < numSamples; ++i)
    {
        const float in = samples[i];

        // sample-and-hold at an eighth of the rate: a new sample every eighth one
        if (counter >= 2)
        {
            --counter;
        }
        else
        {
            held = bitCrusher (in);
            counter = 8;
        }

        const float degraded = filter.process (c, held);
        float out = keepAll ? in : (keepNone ? 0.0f : in * keep);

        if (! addNone)
            out = addAll ? out + degraded : out + degraded * share;

        samples[i] = out;
    }

    holdCounter[channel] = counter;
    heldCrushed[channel] = held;
}
} // namespace brakvel
