#include "ChainHarness.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace brakvel;
using brakvel::test::Chain;

constexpr double rate = 44100.0;
constexpr int blockSize = 256;

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return false;
    return true;
}

// A NaN or infinity at the input counts as silence: the chain sounds exactly as
// if a 0 had arrived there, right after the bad block and from then on.
TEST (NonFiniteInput, IsTreatedAsZeroAtTheChainsEntry)
{
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };

    for (float bad : badValues)
    {
        Chain poisoned, clean;

        for (auto* chain : { &poisoned, &clean })
        {
            chain->set (ID::reverb, 50.0f);
            chain->setColouredWetPath();
            chain->prepare (rate, blockSize);
        }

        const auto signal = test::makeNoise (blockSize * 24, 71);
        auto poisonedOut = signal, cleanOut = signal;

        // block 2: a few bad samples, on one side and on both
        for (int i : { 2 * blockSize, 2 * blockSize + 17, 3 * blockSize - 1 })
        {
            poisonedOut.setSample (0, i, bad);
            cleanOut.setSample (0, i, 0.0f);
        }
        poisonedOut.setSample (1, 2 * blockSize + 17, bad);
        cleanOut.setSample (1, 2 * blockSize + 17, 0.0f);

        // block 5: bad from end to end
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 5 * blockSize; i < 6 * blockSize; ++i)
            {
                poisonedOut.setSample (channel, i, bad);
                cleanOut.setSample (channel, i, 0.0f);
            }

        for (int start = 0; start < signal.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> poisonedBlock (poisonedOut.getArrayOfWritePointers(), 2, start, blockSize);
            juce::AudioBuffer<float> cleanBlock (cleanOut.getArrayOfWritePointers(), 2, start, blockSize);
            poisoned.process (poisonedBlock);
            clean.process (cleanBlock);

            ASSERT_TRUE (allFinite (poisonedBlock)) << bad << ", block starting at " << start;
            ASSERT_EQ (test::largestDifference (poisonedBlock, cleanBlock), 0.0f) << bad << ", block starting at " << start;
        }
    }
}

// The same with the noise on and a mono input bus: only finiteness can be compared.
TEST (NonFiniteInput, MonoBusWithNoiseStaysFinite)
{
    Chain chain;
    ASSERT_TRUE (chain.setMonoInput());
    chain.set (ID::reverb, 70.0f);
    chain.setColouredWetPath();
    chain.set (ID::noise, 100.0f);
    chain.prepare (rate, blockSize);

    for (int block = 0; block < 40; ++block)
    {
        auto signal = test::makeNoise (blockSize, 80 + block);
        if (block == 3)
            signal.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
        if (block == 4)
            signal.setSample (0, 0, std::numeric_limits<float>::infinity());

        chain.process (signal);
        ASSERT_TRUE (allFinite (signal)) << block;
    }
}
} // namespace
