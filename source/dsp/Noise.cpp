/*
 * Adds white noise to the first one or two channels from one generator per side; seeded alike,
 * they give both sides the same noise while they draw equally often.
 */
#include "Noise.h"

namespace brakvel
{
void NoiseSource::reseed (juce::int64 seed) noexcept
{
    noiseRandomLeft.setSeed (seed);
    noiseRandomRight.setSeed (seed);
}

void NoiseSource::process (juce::AudioBuffer<float>& buffer, int numSamples, float amount) noexcept
{
    if (amount <= 0.0001f || buffer.getNumChannels() < 1)
        return;

    const float level = 0.02f * amount;
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        // The draw in 0..1 is stretched to -1..1, so an amount of 0.5 keeps the noise within 0.01
        // of zero.
        left[i] += (2.0f * noiseRandomLeft.nextFloat() - 1.0f) * level;

        if (right != nullptr)
            right[i] += (2.0f * noiseRandomRight.nextFloat() - 1.0f) * level;
    }
}
} // namespace brakvel
