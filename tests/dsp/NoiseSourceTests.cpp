/*
 * Checks the level, the threshold and the exact sequence of the noise that the source adds to a
 * block. Each side has its own generator, and reseed starts both from the same seed, so the sides
 * stay equal until a mono block moves the left one ahead. The generators keep their position
 * between process calls, which is why the tests reseed first and why the order of their calls
 * matters.
 */
#include <dsp/NoiseSource.h>

#include <gtest/gtest.h>

namespace
{
constexpr int blockLength = 4096;

// Noise is added to what the buffer holds, so a cleared buffer comes back as the noise alone.
juce::AudioBuffer<float> silence (int channels)
{
    juce::AudioBuffer<float> buffer (channels, blockLength);
    buffer.clear();
    return buffer;
}

TEST (NoiseSource, StaysWithinTwoPercentOfTheAmountAndIsCentred)
{
    for (float amount : { 1.0f, 0.5f, 0.01f })
    {
        brakvel::NoiseSource noise;
        noise.reseed (42);
        auto buffer = silence (2);
        noise.setAmount (amount);
        noise.process (juce::dsp::AudioBlock<float> (buffer).getSubBlock (0, (size_t) blockLength));

        // For an amount of 0.5 the bound is 0.01.
        const float bound = 0.02f * amount;
        double sum = 0.0;

        for (int i = 0; i < blockLength; ++i)
        {
            const float left = buffer.getSample (0, i);
            ASSERT_LE (std::abs (left), bound) << amount << ", sample " << i;
            ASSERT_EQ (left, buffer.getSample (1, i)) << amount << ", sample " << i;
            sum += left;
        }

        // white and uniform: it fills the range and averages out
        EXPECT_GT (buffer.getMagnitude (0, blockLength), 0.95f * bound) << amount;
        // The mean of 4096 uniform values strays by about 0.009 of the bound (1 / sqrt 3 / 64), so
        // 0.05 leaves ample room for chance but catches an offset.
        EXPECT_LT (std::abs (sum / blockLength), 0.05 * bound) << amount;
    }
}

// Noise 0.01 % (an amount of 0.0001) and less adds nothing; just above it adds noise.
TEST (NoiseSource, AddsNothingAtOrBelowTheThresholdAndNoiseJustAbove)
{
    for (float amount : { 0.0f, 0.00005f, 0.0001f, 0.000101f })
    {
        const bool adds = amount > 0.0001f;
        brakvel::NoiseSource noise;
        noise.reseed (7);
        juce::AudioBuffer<float> buffer (2, 64);
        for (int i = 0; i < 64; ++i)
        {
            // The samples are not zero, so the noise has to survive the addition: at 0.000101 it
            // reaches about 2e-6, far more than the float step of about 3e-8 near 0.25.
            buffer.setSample (0, i, 0.25f);
            buffer.setSample (1, i, -0.25f);
        }

        noise.setAmount (amount);
        noise.process (juce::dsp::AudioBlock<float> (buffer).getSubBlock (0, (size_t) 64));

        int changed = 0;

        for (int i = 0; i < 64; ++i)
            changed += buffer.getSample (0, i) != 0.25f || buffer.getSample (1, i) != -0.25f ? 1 : 0;

        EXPECT_EQ (changed > 0, adds) << amount << ": " << changed << " samples changed";
    }
}

// A mono buffer advances only the left generator; a reseed brings both back
// into step, and the same seed replays the same noise.
TEST (NoiseSource, ReseedRealignsBothGeneratorsAndReplaysTheSequence)
{
    brakvel::NoiseSource noise;
    noise.reseed (99);
    auto first = silence (2);
    noise.setAmount (1.0f);
    noise.process (juce::dsp::AudioBlock<float> (first).getSubBlock (0, (size_t) blockLength));

    auto mono = silence (1);
    noise.setAmount (1.0f);
    noise.process (juce::dsp::AudioBlock<float> (mono).getSubBlock (0, (size_t) 100));
    // Shows that the mono block really drew noise, so the left generator is now 100 samples ahead
    // of the right.
    EXPECT_NE (mono.getMagnitude (0, 100), 0.0f);

    noise.reseed (99);
    auto replay = silence (2);
    noise.setAmount (1.0f);
    noise.process (juce::dsp::AudioBlock<float> (replay).getSubBlock (0, (size_t) blockLength));

    for (int i = 0; i < blockLength; ++i)
    {
        // Without the reseed the sides would still be 100 draws apart, and this would fail.
        ASSERT_EQ (replay.getSample (0, i), replay.getSample (1, i)) << i;
        ASSERT_EQ (replay.getSample (0, i), first.getSample (0, i)) << i;
    }
}
} // namespace

namespace
{
// The framework's generator is the reference for the sequence: each side draws
// from its own juce::Random with the shared seed, a mono block advancing the
// left one alone, after which the sides differ.
TEST (NoiseSource, DrawsTheFrameworkGeneratorsSequenceOnEachSide)
{
    // The seed is wider than 32 bits, so cutting it to an int on the way would give another
    // sequence.
    constexpr juce::int64 seed = 0x123456789abLL;
    brakvel::NoiseSource noise;
    noise.reseed (seed);
    juce::Random left (seed), right (seed);

    // reference is taken by reference and moves on by numSamples draws, so the next call for that
    // side carries on where this one ended. nextFloat gives 0 up to but not including 1, which 2 *
    // x - 1 spreads over -1 to 1.
    auto expectSide = [] (const juce::AudioBuffer<float>& buffer, int channel, int numSamples, juce::Random& reference, float amount)
    {
        const float level = brakvel::NoiseSource::fullLevel * amount;
        for (int i = 0; i < numSamples; ++i)
            ASSERT_EQ (buffer.getSample (channel, i), (2.0f * reference.nextFloat() - 1.0f) * level) << "channel " << channel << ", sample " << i;
    };

    auto stereo = silence (2);
    noise.setAmount (0.7f);
    noise.process (juce::dsp::AudioBlock<float> (stereo).getSubBlock (0, 1000));
    expectSide (stereo, 0, 1000, left, 0.7f);
    expectSide (stereo, 1, 1000, right, 0.7f);

    auto mono = silence (1);
    noise.setAmount (1.0f);
    // Three draws from the left generator only: left has now made 1003 and right 1000.
    noise.process (juce::dsp::AudioBlock<float> (mono).getSubBlock (0, 3));
    expectSide (mono, 0, 3, left, 1.0f);

    auto apart = silence (2);
    noise.setAmount (0.3f);
    noise.process (juce::dsp::AudioBlock<float> (apart).getSubBlock (0, 1000));
    // The two references are three draws apart here, so swapped or shared generators would fail.
    expectSide (apart, 0, 1000, left, 0.3f);
    expectSide (apart, 1, 1000, right, 0.3f);
}
} // namespace
