#include "Mix.h"

#include <cstring>

namespace brakvel
{
void zeroNonFinite (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof (bits));
            // all exponent bits set: infinity or NaN
            const bool finite = (bits & 0x7f800000u) != 0x7f800000u;
            samples[i] = finite ? samples[i] : 0.0f;
        }
    }
}

void applyWidth (juce::AudioBuffer<float>& buffer, int numSamples, float width) noexcept
{
    if (buffer.getNumChannels() != 2)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        const float mid = (left[i] + right[i]) * 0.5f;
        const float side = (left[i] - right[i]) * 0.5f * width;
        left[i] = mid + side;
        right[i] = mid - side;
    }
}

void mixDryWet (juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>& dry, int numSamples, float mix) noexcept
{
    const int numChannels = juce::jmin (buffer.getNumChannels(), dry.getNumChannels());

    for (int channel = 0; channel < numChannels; ++channel)
    {
        buffer.applyGain (channel, 0, numSamples, mix);
        dry.applyGain (channel, 0, numSamples, 1.0f - mix);
        buffer.addFrom (channel, 0, dry, channel, 0, numSamples);
    }
}
} // namespace brakvel
