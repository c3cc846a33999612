/*
 * Checks the dry/wet stage against the weighted sum of its two inputs, sample by sample and at
 * both ends of the range. The helper builds a stage for each call and gives it the mix and the dry
 * block before process, which overwrites the wet block with the result.
 */
#include "StereoBuffer.h"

#include <dsp/DryWetMix.h>

#include <gtest/gtest.h>

namespace
{
using brakvel::test::stereo;

// The stage over the first numSamples of every channel.
void mixDryWet (juce::AudioBuffer<float>& wet, juce::AudioBuffer<float>& dry, int numSamples, float mix)
{
    brakvel::DryWetMix stage;
    stage.setMix (mix);
    stage.setDry (juce::dsp::AudioBlock<float> (dry).getSubBlock (0, (size_t) numSamples));
    stage.process (juce::dsp::AudioBlock<float> (wet).getSubBlock (0, (size_t) numSamples));
}

TEST (DryWetMix, WeighsWetByMixAndDryByTheRest)
{
    for (float mix : { 0.0f, 0.25f, 0.5f, 1.0f })
    {
        auto wet = stereo ({ 0.8f, -0.4f, 0.1f }, { 0.2f, 0.6f, -1.0f });
        auto dry = stereo ({ -0.5f, 0.3f, 0.9f }, { 0.7f, -0.2f, 0.4f });
        // Both inputs are copied before the call because wet is also the output.
        const auto wetIn = wet;
        const auto dryIn = dry;

        mixDryWet (wet, dry, 3, mix);

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < 3; ++i)
            {
                // With mix 0.25 the first left sample is 0.8 * 0.25 + -0.5 * 0.75 = -0.175.
                const float expected = wetIn.getSample (channel, i) * mix + dryIn.getSample (channel, i) * (1.0f - mix);

                // the ends are exact: nothing of the other path may leak through
                if (mix == 0.0f)
                    EXPECT_EQ (wet.getSample (channel, i), dryIn.getSample (channel, i));
                else if (mix == 1.0f)
                    EXPECT_EQ (wet.getSample (channel, i), wetIn.getSample (channel, i));
                else
                    EXPECT_FLOAT_EQ (wet.getSample (channel, i), expected) << "mix " << mix;
            }
        }
    }
}
} // namespace
