#include <dsp/Drive.h>
#include <dsp/RunLength.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// The stage over the first numSamples of every channel.
void applyDrive (juce::AudioBuffer<float>& buffer, int numSamples, float preampDb)
{
    brakvel::Drive drive;
    drive.prepare ({ 44100.0, (juce::uint32) buffer.getNumSamples(), (juce::uint32) buffer.getNumChannels() });
    drive.setPreamp (preampDb);
    drive.process (juce::dsp::AudioBlock<float> (buffer).getSubBlock (0, (size_t) numSamples));
}

juce::AudioBuffer<float> makeSine (int length, double frequency, double sampleRate)
{
    juce::AudioBuffer<float> sine (2, length);
    for (int i = 0; i < length; ++i)
    {
        const auto value = (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
        sine.setSample (0, i, value);
        sine.setSample (1, i, -value);
    }
    return sine;
}

// 0.01 dB and less leaves the signal as it is; just above it the stage saturates.
TEST (Drive, AtOrBelowTheThresholdLeavesTheSignalBitExactAndDrivesJustAbove)
{
    const auto original = makeSine (441, 1000.0, 44100.0);

    for (float preampDb : { 0.0f, 0.005f, 0.01f, 0.0101f })
    {
        const bool drives = preampDb > 0.01f;
        auto buffer = original;
        applyDrive (buffer, buffer.getNumSamples(), preampDb);
        int changed = 0;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                changed += buffer.getSample (channel, i) != original.getSample (channel, i) ? 1 : 0;

        EXPECT_EQ (changed > 0, drives) << preampDb << " dB: " << changed << " samples changed";
    }
}

// 24 dB drives tanh with 10^(24/40), about 3.98: a full-scale sine flattens to
// nearly a square wave whose peaks stay just below 1.
TEST (Drive, At24dBAFullScaleSineBecomesNearlySquare)
{
    const auto original = makeSine (4410, 1000.0, 44100.0);
    auto buffer = original;
    applyDrive (buffer, buffer.getNumSamples(), 24.0f);

    const float gain = std::pow (10.0f, 24.0f / 40.0f);
    int nearRail = 0;

    for (int channel = 0; channel < 2; ++channel)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float x = original.getSample (channel, i);
            const float y = buffer.getSample (channel, i);

            ASSERT_NEAR (y, std::tanh (gain * x), 1.0e-6f) << i;
            ASSERT_LT (std::abs (y), 1.0f) << i;

            if (std::abs (y) > 0.9f)
                ++nearRail;
        }
    }

    EXPECT_NEAR (buffer.getMagnitude (0, buffer.getNumSamples()), std::tanh (gain), 1.0e-4f);
    EXPECT_GT (buffer.getMagnitude (0, buffer.getNumSamples()), 0.999f);
    // a sine spends about a quarter of its time above 0.9 of its peak; this one three quarters
    EXPECT_GT (nearRail, (int) (0.7 * 2 * buffer.getNumSamples()));
}

TEST (Drive, ProcessesOnlyTheGivenSamples)
{
    juce::AudioBuffer<float> buffer (2, 8);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 8; ++i)
            buffer.setSample (channel, i, 0.5f);

    applyDrive (buffer, 4, 12.0f);

    EXPECT_NE (buffer.getSample (1, 3), 0.5f);
    EXPECT_EQ (buffer.getSample (1, 4), 0.5f);
}
} // namespace

namespace
{
// Distance in units in the last place between two floats of the same sign.
int ulpsBetween (float a, float b)
{
    std::int32_t ia, ib;
    std::memcpy (&ia, &a, sizeof (a));
    std::memcpy (&ib, &b, sizeof (b));
    return std::abs (ia - ib);
}
} // namespace

// Every float from 1e-6 to 12 (a dense sweep) and the edges: the stage's tanh
// is the correctly rounded one within two units in the last place, odd, and
// saturates to exactly 1.
TEST (Drive, TanhIsWithinTwoUlpsEverywhere)
{
    int worst = 0;
    float worstAt = 0.0f;

    for (float x = 1.0e-6f; x < 12.0f; x = std::nextafter (x, 100.0f) * 1.0000005f)
    {
        for (const float signedX : { x, -x })
        {
            const auto expected = (float) std::tanh ((double) signedX);
            const auto actual = brakvel::tanhOf (signedX);
            ASSERT_EQ (std::signbit (actual), std::signbit (expected)) << signedX;
            const int ulps = ulpsBetween (actual, expected);
            if (ulps > worst)
            {
                worst = ulps;
                worstAt = signedX;
            }
        }
    }

    EXPECT_LE (worst, 2) << "at " << worstAt;

    for (const auto& [x, expected] : { std::pair { 0.0f, 0.0f }, std::pair { 9.5f, 1.0f }, std::pair { -10.0f, -1.0f },
                                       std::pair { 1.0e30f, 1.0f }, std::pair { -1.0e30f, -1.0f },
                                       std::pair { std::numeric_limits<float>::infinity(), 1.0f },
                                       std::pair { 1.0e-30f, 1.0e-30f } })
        EXPECT_EQ (brakvel::tanhOf (x), expected) << x;

    // a NaN saturates rather than reaching the exponent's integer step
    EXPECT_EQ (std::abs (brakvel::tanhOf (std::numeric_limits<float>::quiet_NaN())), 1.0f);
}

// The stage's loop runs several samples at once (it is compiled apart from this
// test, which calls tanhOf one sample at a time): every sample of a block comes
// out as the scalar tanhOf of the driven sample, to the bit, in the vector body
// and in the samples left over at the end, for values that take either branch,
// the edges between them, zeros of both signs, subnormals, infinities and NaNs.
TEST (Drive, TheBlockLoopComputesTheScalarTanhToTheBit)
{
    constexpr float preampDb = 12.0f;
    const float gain = juce::Decibels::decibelsToGain (preampDb * 0.5f);

    constexpr float nearZero = brakvel::nearZeroLimit;
    std::vector<float> values { 0.0f, -0.0f, 1.0e-40f, -1.0e-40f, nearZero / gain, -nearZero / gain,
                                std::nextafter (nearZero / gain, 0.0f), 9.5f / gain, 12.0f,
                                std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN() };
    for (int i = 0; i < 4000; ++i)
        values.push_back ((float) std::sinh ((i - 2000) * 0.0037) * 0.37f);

    for (int length : { 1, 3, 4, 7, brakvel::runLength, brakvel::runLength + 1, 1021, (int) values.size() })
    {
        juce::AudioBuffer<float> buffer (2, length);
        for (int i = 0; i < length; ++i)
        {
            buffer.setSample (0, i, values[(size_t) i]);
            buffer.setSample (1, i, values[values.size() - 1 - (size_t) i]);
        }

        applyDrive (buffer, length, preampDb);

        for (int i = 0; i < length; ++i)
        {
            for (const auto& [channel, input] : { std::pair { 0, values[(size_t) i] }, std::pair { 1, values[values.size() - 1 - (size_t) i] } })
            {
                const float expected = brakvel::tanhOf (gain * input);
                const float actual = buffer.getSample (channel, i);
                ASSERT_EQ (std::memcmp (&actual, &expected, sizeof (float)), 0)
                    << "length " << length << ", channel " << channel << ", sample " << i << ": " << input << " gave " << actual << ", not " << expected;
            }
        }
    }
}
