#include "ChainHarness.h"

#include <gtest/gtest.h>

namespace
{
using namespace brakvel;
using brakvel::test::Chain;

constexpr double rate = 44100.0;
constexpr int blockSize = 480;

juce::AudioBuffer<float> leftOnly (int numSamples, juce::int64 seed)
{
    auto signal = test::makeNoise (numSamples, seed);
    signal.clear (1, 0, numSamples);
    return signal;
}

// Width 0 makes the reverb mono; the dry signal keeps its sides.
TEST (ChainRouting, ZeroWidthMakesTheReverbMonoAndLeavesTheDryAlone)
{
    const auto input = leftOnly (6 * blockSize, 31);

    Chain wide, narrow;
    wide.set (ID::width, 100.0f);
    narrow.set (ID::width, 0.0f);

    for (auto* chain : { &wide, &narrow })
    {
        chain->set (ID::reverb, 50.0f);
        chain->set (ID::predelay, 1.0f);
        chain->setCleanWetPath();
        chain->prepare (rate, blockSize);
    }

    auto wideOut = input, narrowOut = input;
    wide.processInBlocks (wideOut, blockSize);
    narrow.processInBlocks (narrowOut, blockSize);

    float wideSideDifference = 0.0f;

    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const float dryLeft = input.getSample (0, i) * 0.5f;
        // the right output is half the mono reverb; the left adds half the dry left
        ASSERT_NEAR (narrowOut.getSample (0, i) - narrowOut.getSample (1, i), dryLeft, 1.0e-6f) << i;
        wideSideDifference = juce::jmax (wideSideDifference, std::abs (wideOut.getSample (0, i) - wideOut.getSample (1, i) - dryLeft));
    }

    EXPECT_GT (narrowOut.getMagnitude (1, 0, narrowOut.getNumSamples()), 1.0e-3f); // the reverb reaches the silent side
    EXPECT_GT (wideSideDifference, 1.0e-3f); // at full width the reverb sides do differ
}

// With a mono input bus the one input channel feeds both sides; whatever the
// host left in the second channel is ignored.
TEST (ChainRouting, MonoInputBusFeedsBothSides)
{
    const auto input = test::makeNoise (4 * blockSize, 41);
    auto withJunk = input;
    juce::FloatVectorOperations::fill (withJunk.getWritePointer (1), 0.7f, withJunk.getNumSamples());
    auto doubled = input;
    doubled.copyFrom (1, 0, input, 0, 0, input.getNumSamples());

    for (float reverb : { 0.0f, 100.0f })
    {
        Chain mono, stereo;
        ASSERT_TRUE (mono.setMonoInput());
        ASSERT_EQ (mono->getTotalNumInputChannels(), 1);

        for (auto* chain : { &mono, &stereo })
        {
            chain->set (ID::reverb, reverb);
            chain->setColouredWetPath();
            chain->prepare (rate, blockSize);
        }

        auto monoOut = withJunk, stereoOut = doubled;
        mono.processInBlocks (monoOut, blockSize);
        stereo.processInBlocks (stereoOut, blockSize);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (monoOut.getSample (channel, i), stereoOut.getSample (channel, i)) << reverb << " %, " << channel << ", " << i;

        if (reverb == 0.0f)
        {
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (monoOut.getSample (1, i), input.getSample (0, i)) << i;
        }
    }
}

// A block of 0 samples leaves every stage where it was: a chain that gets empty
// blocks in between sounds exactly like one that does not.
TEST (ChainRouting, EmptyBlockChangesNothing)
{
    const auto input = test::makeNoise (6 * blockSize, 51);
    Chain plain, interrupted;

    for (auto* chain : { &plain, &interrupted })
    {
        chain->set (ID::reverb, 50.0f);
        chain->setColouredWetPath();
        chain->prepare (rate, blockSize);
    }

    auto plainOut = input, interruptedOut = input;
    plain.processInBlocks (plainOut, blockSize);

    juce::AudioBuffer<float> empty (2, 0);
    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        const float phaseBefore = interrupted->getChain().getPreDelay().getFlutterPhase();
        interrupted.process (empty);
        ASSERT_EQ (interrupted->getChain().getPreDelay().getFlutterPhase(), phaseBefore);

        juce::AudioBuffer<float> block (interruptedOut.getArrayOfWritePointers(), 2, start, blockSize);
        interrupted.process (block);
    }

    EXPECT_EQ (test::largestDifference (plainOut, interruptedOut), 0.0f);
    EXPECT_EQ (plain->getChain().getPreDelay().getFlutterPhase(), interrupted->getChain().getPreDelay().getFlutterPhase());
}

// Blocks beyond the prepared size (and beyond the 2,048 preallocated samples)
// still come out as the same signal the prepared block size gives.
TEST (ChainRouting, BlocksLargerThanPreparedStillWork)
{
    const auto input = test::makeNoise (3 * 4096, 61);

    for (int largeBlock : { 4096, 1000 })
    {
        Chain small, large;

        for (auto* chain : { &small, &large })
        {
            chain->set (ID::reverb, 60.0f);
            chain->setColouredWetPath();
            chain->prepare (rate, blockSize);
        }

        auto smallOut = input, largeOut = input;
        small.processInBlocks (smallOut, blockSize);
        large.processInBlocks (largeOut, largeBlock);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (largeOut.getSample (channel, i)));

        EXPECT_LT (test::largestDifference (smallOut, largeOut), 1.0e-4f) << largeBlock;
        EXPECT_GT (largeOut.getMagnitude (0, largeOut.getNumSamples()), 0.0f);
    }
}
} // namespace
