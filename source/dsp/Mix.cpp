/*
 * Replaces non-finite samples, scales the side signal of a stereo block and crossfades wet with
 * dry. All of it works in place and keeps nothing between calls, so width and mix come in each
 * time.
 */
#include "Mix.h"

#include "ChannelGain.h"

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
            // The test is on the integer bits, so it holds even where the compiler may assume
            // finite floats; memcpy reads them without breaking the aliasing rules.
            std::uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof (bits));
            // all exponent bits set: infinity or NaN
            const bool finite = (bits & 0x7f800000u) != 0x7f800000u;
            samples[i] = finite ? samples[i] : 0.0f;
        }
    }
}

void StereoWidth::process (const juce::dsp::AudioBlock<float>& block, float width) const noexcept
{
    if (block.getNumChannels() != 2)
        return;

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    const int numSamples = (int) block.getNumSamples();

    for (int i = 0; i < numSamples; ++i)
    {
        // Both are worked out before either side is written, since each needs the old pair. Left
        // 0.8 and right 0.2 give mid 0.5; at width 0 both sides become 0.5.
        const float mid = (left[i] + right[i]) * 0.5f;
        const float side = (left[i] - right[i]) * 0.5f * width;
        left[i] = mid + side;
        right[i] = mid - side;
    }
}

void DryWetMix::process (const juce::dsp::AudioBlock<float>& wet, const juce::dsp::AudioBlock<float>& dry, float mix) const noexcept
{
    // The smaller shape bounds the loop: a mono dry block leaves a second wet channel unscaled.
    const size_t numChannels = juce::jmin (wet.getNumChannels(), dry.getNumChannels());
    const int numSamples = (int) juce::jmin (wet.getNumSamples(), dry.getNumSamples());

    for (size_t channel = 0; channel < numChannels; ++channel)
    {
        auto* wetSamples = wet.getChannelPointer (channel);
        auto* drySamples = dry.getChannelPointer (channel);
        applyChannelGain (wetSamples, numSamples, mix);
        applyChannelGain (drySamples, numSamples, 1.0f - mix);
        addChannelScaled (wetSamples, drySamples, numSamples, 1.0f);
    }
}
} // namespace brakvel
