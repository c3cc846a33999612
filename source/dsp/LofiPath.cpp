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
    const int numSamples = (int) block.getNumSamples();

    // The filter is a recurrence, a sample waiting on the one before: two
    // channels in one loop give the processor two chains to overlap.
    if (numChannels == 2)
        processChannels<2> ({ block.getChannelPointer (0), block.getChannelPointer (1) }, numSamples, amount);
    else if (numChannels == 1)
        processChannels<1> ({ block.getChannelPointer (0) }, numSamples, amount);
}

template <int numChannels>
void LofiPath::processChannels (std::array<float*, (size_t) numChannels> channels, int numSamples, float share) noexcept
{
    // The blend takes the steps the buffer operations take: the clean signal kept
    // as it is at a weight of 1 and replaced by +0 at 0, the degraded one left
    // out at 0 and added as it is at 1.
    const float keep = 1.0f - share;
    const bool keepAll = keep == 1.0f, keepNone = keep == 0.0f;
    const bool addNone = share == 0.0f, addAll = share == 1.0f;

    const float* c = coefficients.coefficients;
    std::array<LowPass, (size_t) numChannels> filters;
    std::array<int, (size_t) numChannels> counters;
    std::array<float, (size_t) numChannels> held;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        filters[(size_t) channel] = lofiFilters[(size_t) channel];
        counters[(size_t) channel] = holdCounter[channel];
        held[(size_t) channel] = heldCrushed[channel];
    }

    for (int i = 0; i < numSamples; ++i)
    {
        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* samples = channels[(size_t) channel];
            const float in = samples[i];

            // sample-and-hold at an eighth of the rate: a new sample every eighth one
            if (counters[(size_t) channel] >= 2)
            {
                --counters[(size_t) channel];
            }
            else
            {
                held[(size_t) channel] = bitCrusher (in);
                counters[(size_t) channel] = 8;
            }

            const float degraded = filters[(size_t) channel].process (c, held[(size_t) channel]);
            float out = keepAll ? in : (keepNone ? 0.0f : in * keep);

            if (! addNone)
                out = addAll ? out + degraded : out + degraded * share;

            samples[i] = out;
        }
    }

    for (int channel = 0; channel < numChannels; ++channel)
    {
        lofiFilters[(size_t) channel] = filters[(size_t) channel];
        holdCounter[channel] = counters[(size_t) channel];
        heldCrushed[channel] = held[(size_t) channel];
    }
}
} // namespace brakvel
