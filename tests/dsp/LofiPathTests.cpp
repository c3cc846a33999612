/*
 * Runs known signals through the lo-fi path and compares the output with LofiChannelModel, whose
 * arithmetic is written out by hand. prepareAt sets the rate and has to come before runPath, which
 * feeds the signal block by block. Hold and filter state carries over from one runPath call to the
 * next, so tests that need a clean start build or prepare a path again, while others rely on the
 * carried state. Separate checks cover the quantiser and the filter coefficients on their own.
 */
#include "LofiModel.h"

#include <dsp/LofiPath.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
using brakvel::LofiPath;
using brakvel::test::LofiChannelModel;
using brakvel::test::LowPassCoefficients;

// A rising ramp: every value distinct, so a wrong hold instant shows at once.
std::vector<float> makeRamp (int length)
{
    std::vector<float> ramp ((size_t) length);
    for (int i = 0; i < length; ++i)
        ramp[(size_t) i] = (float) i / 512.0f;
    return ramp;
}

// The path prepared for blocks of up to 512 samples: longer blocks go through in pieces.
void prepareAt (LofiPath& path, double sampleRate)
{
    path.prepare ({ sampleRate, 512, 2 });
}

// Runs one channel of signal (the other silent) through a prepared path, in blocks.
std::vector<float> runPath (LofiPath& path, const std::vector<float>& signal, int channel, float amount, int blockSize)
{
    const int length = (int) signal.size();
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    buffer.copyFrom (channel, 0, signal.data(), length);

    for (int start = 0; start < length; start += blockSize)
    {
        // The last block takes what is left: 256 samples in blocks of 13 make 19 full blocks and
        // one of 9.
        const int n = juce::jmin (blockSize, length - start);
        // This buffer refers to the samples of the larger one instead of copying them, so the
        // processed block lands in its place in buffer.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, n);
        path.setAmount (amount);
        path.process (juce::dsp::AudioBlock<float> (block));
    }

    const auto* out = buffer.getReadPointer (channel);
    return { out, out + length };
}

// The model is new for each call: its counter starts at 0, so the first sample is taken at once,
// and its filter state starts at zero.
std::vector<float> runModel (double sampleRate, const std::vector<float>& signal)
{
    LofiChannelModel model (LowPassCoefficients::design (sampleRate, 8000.0));
    std::vector<float> out;
    for (auto x : signal)
        out.push_back (model.process (x));
    return out;
}

//==============================================================================
struct CrushCase
{
    float in, expected;
};

TEST (BitCrusher, QuantisesToStepsOf1Over128WithoutClipping)
{
    // 0.3 * 128 = 38.4 rounds to 38, and 38 / 128 = 0.296875. Halves round away from zero: 1/256
    // is half a step and becomes a whole one, 3/256 is one and a half and becomes two. 1.5 and -2
    // lie beyond full scale and must come through unclipped.
    const CrushCase cases[] = { { 0.3f, 0.296875f }, { -0.3f, -0.296875f }, { 1.0f / 256.0f, 1.0f / 128.0f }, { -1.0f / 256.0f, -1.0f / 128.0f }, { 1.5f, 1.5f }, { 0.0f, 0.0f }, { 1.0f / 512.0f, 0.0f }, { 3.0f / 256.0f, 2.0f / 128.0f }, { -2.0f, -2.0f } };

    for (const auto& c : cases)
        EXPECT_EQ (LofiPath::bitCrusher (c.in), c.expected) << "in " << c.in;
}

//==============================================================================
struct CoefficientCase
{
    // There is no b2 because this low-pass has b2 equal to b0.
    double sampleRate, b0, b1, a1, a2;
};

TEST (LofiFilter, IsThe8kHzButterworthLowPass)
{
    // At 44.1 kHz k = tan (pi * 8000 / 44100) is about 0.6408, and b0 = k * k / (1 + sqrt 2 * k +
    // k * k) is about 0.1772. The gain at 0 Hz is 1: b0 + b1 + b2 and 1 + a1 + a2 both come to
    // 0.70898.
    const CoefficientCase cases[] = { { 44100.0, 0.177245, 0.354490, -0.508718, 0.217698 },
                                      { 48000.0, 0.155051, 0.310102, -0.620204, 0.240408 } };

    for (const auto& c : cases)
    {
        LofiPath path;
        prepareAt (path, c.sampleRate);
        // The order is b0, b1, b2, a1, a2, already divided by a0.
        const auto* k = path.getCoefficients().coefficients;

        EXPECT_NEAR (k[0], c.b0, 1.0e-6) << c.sampleRate;
        EXPECT_NEAR (k[1], c.b1, 1.0e-6) << c.sampleRate;
        EXPECT_NEAR (k[2], c.b0, 1.0e-6) << c.sampleRate;
        EXPECT_NEAR (k[3], c.a1, 1.0e-6) << c.sampleRate;
        EXPECT_NEAR (k[4], c.a2, 1.0e-6) << c.sampleRate;
    }
}

TEST (LofiFilter, DesignFrequencyStaysBelowNyquistAtLowRates)
{
    // 8 kHz is exactly half of 16000 and more than half of 11025, where the tangent in the
    // bilinear design no longer gives a usable filter. Those rates need a lower design frequency.
    for (double rate : { 1234.5678, 11025.0, 16000.0, 16327.0, 22050.0, 44100.0, 96000.0 })
    {
        const double frequency = LofiPath::filterFrequency (rate);
        EXPECT_LT (frequency, 0.5 * rate) << rate;
        EXPECT_GT (frequency, 0.0) << rate;

        // above about 16.3 kHz the design is the 8 kHz one
        if (rate >= 16327.0)
        {
            EXPECT_EQ (frequency, 8000.0) << rate;
        }

        LofiPath path;
        prepareAt (path, rate);

        for (auto k : path.getCoefficients().coefficients)
            EXPECT_TRUE (std::isfinite (k)) << rate;

        // full-scale white noise must come out finite and bounded
        juce::Random random (1234);
        // The seed is fixed, so each rate gets the same noise and a failure can be repeated.
        std::vector<float> noise (8192);
        for (auto& x : noise)
            x = random.nextFloat() * 2.0f - 1.0f;

        for (auto y : runPath (path, noise, 0, 1.0f, 512))
        {
            ASSERT_TRUE (std::isfinite (y)) << rate;
            // The limit is loose: it leaves room for the filter to overshoot full scale but
            // catches an output that grows without end.
            ASSERT_LT (std::abs (y), 4.0f) << rate;
        }
    }
}

//==============================================================================
// The ramp comes out of hold + quantise + biquad exactly as the hand model says,
// whatever the block boundaries: the hold count runs on across blocks.
TEST (LofiPath, RampBecomesEightSampleStaircaseThroughTheLowPass)
{
    const auto ramp = makeRamp (256);

    for (double rate : { 44100.0, 48000.0 })
    {
        const auto expected = runModel (rate, ramp);

        // Blocks of 1, 3, 7 and 13 put boundaries inside a hold of eight samples, blocks of 8 put
        // them between holds, and 256 takes the whole ramp at once.
        for (int blockSize : { 1, 3, 7, 8, 13, 256 })
        {
            // A new path for each block size, so that no hold count or filter state from the run
            // before shifts the staircase.
            LofiPath path;
            prepareAt (path, rate);
            const auto out = runPath (path, ramp, 0, 1.0f, blockSize);

            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_NEAR (out[i], expected[i], 1.0e-6f) << "rate " << rate << ", block " << blockSize << ", sample " << i;
        }
    }
}

// Guards the test above against a model too blunt to see the hold: the same
// chain without the sample-and-hold must come out clearly different.
TEST (LofiPath, HoldIsAudibleAgainstAnUnheldChain)
{
    const auto ramp = makeRamp (256);
    LofiPath path;
    prepareAt (path, 44100.0);
    const auto out = runPath (path, ramp, 0, 1.0f, 256);

    // With a hold period of 1 the counter never reaches 2, so the model takes every sample.
    LofiChannelModel unheld (LowPassCoefficients::design (44100.0, 8000.0), 1);
    float largestDifference = 0.0f;

    for (size_t i = 0; i < ramp.size(); ++i)
        largestDifference = juce::jmax (largestDifference, std::abs (out[i] - unheld.process (ramp[i])));

    // a held ramp lags by up to 7 steps of 1/512
    EXPECT_GT (largestDifference, 3.0f / 512.0f);
}

// 0.5 is 64/128, exactly on a quantiser step, and the low-pass has a gain of 1 at 0 Hz, so the
// output must settle at the input value. The first 100 samples are left out because the filter is
// still rising from zero.
TEST (LofiPath, ConstantHalfSettlesAtHalf)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        LofiPath path;
        prepareAt (path, rate);
        const auto out = runPath (path, std::vector<float> (400, 0.5f), 0, 1.0f, 128);

        for (size_t i = 100; i < out.size(); ++i)
            ASSERT_NEAR (out[i], 0.5f, 1.0e-6f) << "rate " << rate << ", sample " << i;
    }
}

TEST (LofiPath, ChannelsAreIndependent)
{
    const auto ramp = makeRamp (512);
    const auto expected = runModel (44100.0, ramp);

    // The signal goes on each side in turn, so leakage is looked for in both directions.
    for (int signalChannel : { 0, 1 })
    {
        LofiPath path;
        prepareAt (path, 44100.0);

        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        buffer.copyFrom (signalChannel, 0, ramp.data(), 512);
        path.setAmount (1.0f);
        path.process (juce::dsp::AudioBlock<float> (buffer));

        const auto* silentSide = buffer.getReadPointer (1 - signalChannel);
        const auto* signalSide = buffer.getReadPointer (signalChannel);

        for (int i = 0; i < 512; ++i)
        {
            // Exact zero is demanded: silence quantises to zero, and a hold or filter state shared
            // with the other channel would show here.
            ASSERT_EQ (silentSide[i], 0.0f) << "signal on " << signalChannel << ", sample " << i;
            ASSERT_NEAR (signalSide[i], expected[(size_t) i], 1.0e-6f) << "signal on " << signalChannel << ", sample " << i;
        }
    }
}

// Blend: buffer (1 - A) + degraded A. At 0 the clean signal passes bit-exact.
TEST (LofiPath, BlendsCleanAndDegradedByAmount)
{
    const auto ramp = makeRamp (256);
    const auto degraded = runModel (44100.0, ramp);

    for (float amount : { 0.0f, 0.25f, 1.0f })
    {
        LofiPath path;
        prepareAt (path, 44100.0);
        const auto out = runPath (path, ramp, 0, amount, 64);

        // With an amount of 0.25 a sample is three quarters ramp and one quarter model output. At
        // 0 the comparison is exact, so even a rounding error in the blend would fail.
        for (size_t i = 0; i < out.size(); ++i)
        {
            if (amount == 0.0f)
                ASSERT_EQ (out[i], ramp[i]) << i;
            else
                ASSERT_NEAR (out[i], ramp[i] * (1.0f - amount) + degraded[i] * amount, 1.0e-6f) << "amount " << amount << ", sample " << i;
        }
    }
}

// The path runs at A = 0 too, so switching it on later carries on from the signal.
TEST (LofiPath, StateFollowsTheSignalWhileBlendedOut)
{
    const auto ramp = makeRamp (256);
    const auto expected = runModel (44100.0, ramp);

    LofiPath path;
    prepareAt (path, 44100.0);
    // The split at 100 falls inside a hold: sample 96 is the last one taken and stands until 103.
    // A path that stood still at amount 0 would take a new sample at 100 and leave the model's
    // staircase.
    const std::vector<float> firstHalf (ramp.begin(), ramp.begin() + 100);
    const std::vector<float> secondHalf (ramp.begin() + 100, ramp.end());
    // The output is dropped; this run is only there to move the hold count and the filter state
    // along.
    runPath (path, firstHalf, 0, 0.0f, 100);
    const auto out = runPath (path, secondHalf, 0, 1.0f, 156);

    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR (out[i], expected[i + 100], 1.0e-6f) << i;
}

TEST (LofiPath, PrepareClearsHoldAndFilter)
{
    const auto ramp = makeRamp (256);
    const auto expected = runModel (48000.0, ramp);

    LofiPath path;
    prepareAt (path, 44100.0);
    // 37 samples are four holds and five samples of the next, so the path is left in the middle of
    // a hold with its filter charged to about 0.8. If prepare kept any of that, the ramp would
    // start wrong.
    runPath (path, std::vector<float> (37, 0.8f), 0, 1.0f, 37);
    prepareAt (path, 48000.0);
    const auto out = runPath (path, ramp, 0, 1.0f, 256);

    // The model starts from zero at 48 kHz, so a match also shows that the second prepare replaced
    // the 44.1 kHz coefficients.
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR (out[i], expected[i], 1.0e-6f) << i;
}
} // namespace
