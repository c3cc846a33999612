#pragma once

#include <juce_dsp/juce_dsp.h>

#include <limits>

namespace brakvel
{
// White noise added to the final mix. Both generators share one seed and
// advance together, so the noise sits in the centre of the image.
class NoiseSource
{
public:
    // At this amount or below nothing is added: the default setting leaves the signal bit-exact.
    static constexpr float silentAmount = 0.0001f;
    // The noise's peak at an amount of 1: two percent of full scale.
    static constexpr float fullLevel = 0.02f;

    // Seeds afresh from the system's generator: every start sounds its own noise.
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;

    // Back to the seed of the last preparation (or reseed): the sequence starts over.
    void reset() noexcept;

    void reseed (juce::int64 seed) noexcept;

    // The amount the following blocks get, 0..1.
    void setAmount (float newAmount) noexcept { amount = newAmount; }

    // Adds the noise to the first two channels.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    // juce::Random's sequence, step for step (nextInt, then nextFloat), without a call per sample.
    struct Generator
    {
        juce::int64 seed = 0;

        float nextFloat() noexcept
        {
            seed = (juce::int64) ((((juce::uint64) seed) * 0x5deece66dLL + 11) & 0xffffffffffffLL);
            const auto next = (int) (seed >> 16);
            const auto result = static_cast<float> (static_cast<juce::uint32> (next))
                                / (static_cast<float> (std::numeric_limits<juce::uint32>::max()) + 1.0f);
            return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
        }
    };

private:
    Generator noiseRandomLeft, noiseRandomRight;
    juce::int64 seed = 0;
    float amount = 0.0f;
};
} // namespace brakvel
