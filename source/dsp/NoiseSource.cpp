/*
 * Adds seeded white noise to up to two channels of a block. Preparation draws a seed and stores it
 * through reseed, so reset can replay the sequence; process advances the generators from there,
 * sharing one draw between the sides while their states match.
 */
#include "NoiseSource.h"

namespace brakvel
{
void NoiseSource::prepare (const juce::dsp::ProcessSpec&) noexcept
{
    reseed (juce::Random::getSystemRandom().nextInt64());
}

void NoiseSource::reset() noexcept
{
    reseed (seed);
}

void NoiseSource::reseed (juce::int64 newSeed) noexcept
{
    seed = newSeed;
    noiseRandomLeft.seed = seed;
    noiseRandomRight.seed = seed;
}

void NoiseSource::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    // Leaving here draws nothing, so the sequence waits where it was.
    if (amount <= silentAmount || block.getNumChannels() < 1)
        return;

    const float level = fullLevel * amount;
    const int numSamples = (int) block.getNumSamples();
    auto* left = block.getChannelPointer (0);
    auto* right = block.getNumChannels() > 1 ? block.getChannelPointer (1) : nullptr;

    if (right != nullptr && noiseRandomLeft.seed == noiseRandomRight.seed)
    {
        // in step (as always, unless a mono block advanced the left one alone):
        // one draw serves both sides
        for (int i = 0; i < numSamples; ++i)
        {
            const float noise = (2.0f * noiseRandomLeft.nextFloat() - 1.0f) * level;
            left[i] += noise;
            right[i] += noise;
        }

        // The right generator moves to where its own draws would have taken it; otherwise the next
        // stereo block would find the two apart and give each side different noise.
        noiseRandomRight.seed = noiseRandomLeft.seed;
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        left[i] += (2.0f * noiseRandomLeft.nextFloat() - 1.0f) * level;

        if (right != nullptr)
            right[i] += (2.0f * noiseRandomRight.nextFloat() - 1.0f) * level;
    }
}
} // namespace brakvel
