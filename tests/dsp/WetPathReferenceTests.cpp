#include "ChainHarness.h"

#include <spaces/ImpulseResponse.h>

#include <gtest/gtest.h>

namespace
{
using namespace brakvel;
using brakvel::test::Chain;

// With every colouring stage off and the reverb at 100 %, an impulse comes out
// as the space's response (cut to length, peak-normalised, then scaled by the
// framework's normalisation), delayed by the pre-delay: 1 ms, 48 samples at 48 kHz.
TEST (WetPathReference, ImpulseGivesTheDelayedNormalisedResponse)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int delay = 48;

    for (float length : { 100.0f, 40.0f })
    {
        const auto response = prepareResponse (test::tinCan, length * 0.01f);
        ASSERT_TRUE (response.has_value());
        ASSERT_GE (response->getNumSamples(), 1000);
        const float scale = test::frameworkNormalisation (*response);

        Chain chain;
        chain.set (ID::length, length);
        chain.set (ID::reverb, 100.0f);
        chain.set (ID::predelay, 1.0f);
        chain.set (ID::width, 100.0f);
        chain.setCleanWetPath();
        chain.prepare (rate, blockSize);

        // the length set before preparation is in the first build already
        chain.settle (blockSize);
        chain.finishBackgroundBuilds();
        chain.settle (8 * blockSize);
        ASSERT_EQ (chain->getSpaceLoader().getEngineSlots().getActiveResponseLength(), response->getNumSamples());

        const int total = delay + response->getNumSamples() + 3 * blockSize;
        auto output = test::makeSilence (total);
        output.setSample (0, 0, 1.0f);
        output.setSample (1, 0, 1.0f);
        chain.processInBlocks (output, blockSize);

        const float peak = scale; // the response peaks at 1 before the framework scales it
        float worst = 0.0f;

        for (int channel = 0; channel < 2; ++channel)
        {
            const int responseChannel = juce::jmin (channel, response->getNumChannels() - 1);

            for (int i = 0; i < total; ++i)
            {
                const int k = i - delay;
                const float expected = (k >= 0 && k < response->getNumSamples()) ? response->getSample (responseChannel, k) * scale : 0.0f;
                worst = juce::jmax (worst, std::abs (output.getSample (channel, i) - expected));
            }
        }

        EXPECT_LT (worst, 1.0e-5f * peak) << "length " << length << " %";
        EXPECT_NEAR (output.getMagnitude (0, 0, total), peak * response->getMagnitude (0, 0, response->getNumSamples()), 1.0e-5f * peak);
    }
}
} // namespace
