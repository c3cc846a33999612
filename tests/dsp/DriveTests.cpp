#include <dsp/Drive.h>

#include <gtest/gtest.h>

namespace
{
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

TEST (Drive, AtOrBelowTheThresholdLeavesTheSignalBitExact)
{
    const auto original = makeSine (441, 1000.0, 44100.0);

    for (float preampDb : { 0.0f, 0.005f, 0.01f })
    {
        auto buffer = original;
        brakvel::applyDrive (buffer, buffer.getNumSamples(), preampDb);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (channel, i), original.getSample (channel, i)) << preampDb << " dB, sample " << i;
    }
}

// 24 dB drives tanh with 10^(24/40), about 3.98: a full-scale sine flattens to
// nearly a square wave whose peaks stay just below 1.
TEST (Drive, At24dBAFullScaleSineBecomesNearlySquare)
{
    const auto original = makeSine (4410, 1000.0, 44100.0);
    auto buffer = original;
    brakvel::applyDrive (buffer, buffer.getNumSamples(), 24.0f);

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

    brakvel::applyDrive (buffer, 4, 12.0f);

    EXPECT_NE (buffer.getSample (1, 3), 0.5f);
    EXPECT_EQ (buffer.getSample (1, 4), 0.5f);
}
} // namespace
