#include "ChainHarness.h"

#include <gtest/gtest.h>

namespace
{
using namespace brakvel;
using brakvel::test::Chain;

constexpr double rate = 44100.0;
constexpr int blockSize = 480;

struct GainCase
{
    float inputDb, outputDb;
};

// With the reverb at 0 % the output is the input times both gains, bit for bit,
// although the engines still run.
TEST (ChainGains, DryOnlyIsInputTimesInputGainTimesOutputGain)
{
    const GainCase cases[] = { { 0.0f, 0.0f }, { 6.0f, 0.0f }, { -12.0f, 3.0f }, { 24.0f, -24.0f }, { -24.0f, 12.0f } };

    for (const auto& c : cases)
    {
        Chain chain;
        chain.set (ID::reverb, 0.0f);
        chain.set (ID::input, c.inputDb);
        chain.set (ID::output, c.outputDb);
        chain.setColouredWetPath();
        chain.prepare (rate, blockSize);
        chain.settle (3 * blockSize); // the output ramp from unity runs out

        const auto input = test::makeNoise (4 * blockSize, 11);
        auto output = input;
        chain.processInBlocks (output, blockSize);

        const float inputGain = juce::Decibels::decibelsToGain (c.inputDb);
        const float outputGain = juce::Decibels::decibelsToGain (c.outputDb);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (channel, i), input.getSample (channel, i) * inputGain * outputGain)
                    << c.inputDb << " dB in, " << c.outputDb << " dB out, channel " << channel << ", sample " << i;
    }
}

// At 100 % nothing of the dry path is left: until the pre-delay has passed the
// output is silent (but for the FFT's rounding, which spreads a block's signal
// thinly over the whole block), although the input starts at once.
TEST (ChainGains, FullReverbRemovesTheDryPath)
{
    Chain chain;
    chain.set (ID::reverb, 100.0f);
    chain.set (ID::predelay, 20.0f); // 882 samples
    chain.setCleanWetPath();
    chain.prepare (rate, blockSize);

    auto signal = test::makeNoise (4 * blockSize, 5);
    chain.processInBlocks (signal, blockSize);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 882; ++i)
            ASSERT_NEAR (signal.getSample (channel, i), 0.0f, 1.0e-6f) << channel << ", " << i;

    EXPECT_GT (signal.getMagnitude (900, 1000), 0.0f); // the reverb itself arrives
}

// A new input gain reaches the dry path with the very next block, without a ramp.
TEST (ChainGains, InputGainActsOnTheDryPathAtOnce)
{
    Chain chain;
    chain.set (ID::reverb, 0.0f);
    chain.prepare (rate, blockSize);
    chain.settle (2 * blockSize);

    chain.set (ID::input, 6.0f);
    const auto input = test::makeNoise (blockSize, 8);
    auto output = input;
    chain.process (output);

    const float gain = juce::Decibels::decibelsToGain (6.0f);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (output.getSample (channel, i), input.getSample (channel, i) * gain) << i;
}

// The reverb path carries the input gain twice: +6 dB in makes the reverb 12 dB
// louder once the ramp into the pre-delay has run.
TEST (ChainGains, InputGainReachesTheConvolutionTwice)
{
    Chain unity, boosted;
    boosted.set (ID::input, 6.0f);

    for (auto* chain : { &unity, &boosted })
    {
        chain->set (ID::reverb, 100.0f);
        chain->set (ID::predelay, 1.0f);
        chain->setCleanWetPath();
        chain->prepare (rate, blockSize);
        chain->settle (3 * blockSize);
    }

    auto quiet = test::makeNoise (6 * blockSize, 21, 0.05f);
    auto loud = quiet;
    unity.processInBlocks (quiet, blockSize);
    boosted.processInBlocks (loud, blockSize);

    const float twice = std::pow (juce::Decibels::decibelsToGain (6.0f), 2.0f);
    const float peak = quiet.getMagnitude (0, quiet.getNumSamples());
    ASSERT_GT (peak, 0.0f);

    quiet.applyGain (twice);
    EXPECT_LT (test::largestDifference (quiet, loud), 1.0e-5f * twice * peak + 1.0e-7f);
}

// From 0 dB to -6 dB between blocks the output falls linearly over the ramp:
// floor(2 * 480 / 44100 * 44100) = 959 steps, not 960.
TEST (ChainGains, OutputGainRampsLinearlyOverTwiceTheBlockSize)
{
    Chain chain;
    chain.set (ID::reverb, 0.0f);
    chain.prepare (rate, blockSize);
    chain.settle (3 * blockSize);
    ASSERT_EQ (chain->getChain().getPreDelay().getInputRampLength(), 959);

    chain.set (ID::output, -6.0f);
    juce::AudioBuffer<float> ones (2, 3 * blockSize);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (ones.getWritePointer (channel), 1.0f, ones.getNumSamples());
    chain.processInBlocks (ones, blockSize);

    const float target = juce::Decibels::decibelsToGain (-6.0f);
    const float step = (target - 1.0f) / 959.0f;

    for (int i = 0; i < ones.getNumSamples(); ++i)
    {
        const float expected = i >= 958 ? target : 1.0f + (float) (i + 1) * step;
        // the ramp adds its step once per sample: allow the rounding of 959 additions
        ASSERT_NEAR (ones.getSample (0, i), expected, 6.0e-5f) << i;
        ASSERT_EQ (ones.getSample (1, i), ones.getSample (0, i)) << i;
    }

    EXPECT_EQ (ones.getSample (0, 958), target);
    EXPECT_GT (ones.getSample (0, 957), target - step * 0.5f); // not there a sample early
}
} // namespace
