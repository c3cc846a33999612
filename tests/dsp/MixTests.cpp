/*
 * Tests three steps that work on a buffer in place: replacing NaN and infinity with zero, scaling
 * the stereo width, and mixing dry into wet. Small buffers with known values go in, and the
 * results are compared with values worked out by hand or from the formula. Several tests put an
 * extra sample behind the processed range to show that a stage stops where it is told to.
 */
#include <dsp/Mix.h>

#include <gtest/gtest.h>

#include <limits>

namespace
{
// The length comes from left alone, so right needs the same number of values: more would run past
// the end of the buffer, fewer would leave samples unset.
juce::AudioBuffer<float> stereo (std::initializer_list<float> left, std::initializer_list<float> right)
{
    juce::AudioBuffer<float> buffer (2, (int) left.size());
    int i = 0;
    for (auto x : left)
        buffer.setSample (0, i++, x);
    i = 0;
    for (auto x : right)
        buffer.setSample (1, i++, x);
    return buffer;
}

// The stages over the first numSamples of every channel.
void applyWidth (juce::AudioBuffer<float>& buffer, int numSamples, float width)
{
    brakvel::StereoWidth().process (juce::dsp::AudioBlock<float> (buffer).getSubBlock (0, (size_t) numSamples), width);
}

// wet is input and output at once; the result replaces its samples.
void mixDryWet (juce::AudioBuffer<float>& wet, juce::AudioBuffer<float>& dry, int numSamples, float mix)
{
    brakvel::DryWetMix().process (juce::dsp::AudioBlock<float> (wet).getSubBlock (0, (size_t) numSamples),
                                  juce::dsp::AudioBlock<float> (dry).getSubBlock (0, (size_t) numSamples),
                                  mix);
}

TEST (ZeroNonFinite, ZeroesOnlyNaNAndInfinity)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The smallest denormal and the largest float are both finite, so they must pass unchanged.
    const float denormal = std::numeric_limits<float>::denorm_min();
    const float biggest = std::numeric_limits<float>::max();

    auto buffer = stereo ({ nan, inf, -inf, -nan, 1.0f, biggest, denormal, -0.0f, nan },
                          { 0.5f, -biggest, std::numeric_limits<float>::signaling_NaN(), -1.0f, nan, inf, 0.0f, 2.0f, inf });

    // the last sample lies outside the block and must stay as it is
    brakvel::zeroNonFinite (buffer, 8);

    const float expectedLeft[] = { 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, biggest, denormal, -0.0f };
    const float expectedRight[] = { 0.5f, -biggest, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 2.0f };

    for (int i = 0; i < 8; ++i)
    {
        // A NaN left in the block fails here, because NaN compares unequal to everything.
        EXPECT_EQ (buffer.getSample (0, i), expectedLeft[i]) << i;
        EXPECT_EQ (buffer.getSample (1, i), expectedRight[i]) << i;
    }

    // For the same reason the untouched ninth sample is tested with isnan and not by comparison.
    EXPECT_TRUE (std::isnan (buffer.getSample (0, 8)));
    EXPECT_TRUE (std::isinf (buffer.getSample (1, 8)));
}

struct WidthCase
{
    float width, left, right, expectedLeft, expectedRight;
};

TEST (ApplyWidth, ScalesTheSideSignal)
{
    // The middle (left + right) / 2 stays and the side (left - right) / 2 is multiplied by the
    // width. For 0.75 and -0.25 the middle is 0.25 and the side 0.5; width 0.5 halves the side to
    // 0.25, which gives 0.5 and 0.
    const WidthCase cases[] = {
        { 1.0f, 0.75f, -0.25f, 0.75f, -0.25f },
        { 0.0f, 0.75f, -0.25f, 0.25f, 0.25f },
        { 0.5f, 0.75f, -0.25f, 0.5f, 0.0f },
        { 0.0f, 1.0f, 0.0f, 0.5f, 0.5f },
        { 0.25f, 0.0f, 1.0f, 0.375f, 0.625f },
    };

    for (const auto& c : cases)
    {
        auto buffer = stereo ({ c.left, 9.0f }, { c.right, 9.0f });
        applyWidth (buffer, 1, c.width);

        EXPECT_FLOAT_EQ (buffer.getSample (0, 0), c.expectedLeft) << "width " << c.width;
        EXPECT_FLOAT_EQ (buffer.getSample (1, 0), c.expectedRight) << "width " << c.width;
        EXPECT_EQ (buffer.getSample (0, 1), 9.0f); // outside the block
    }
}

// Without a side signal both channels are the middle alone, so they must agree exactly, not just
// closely.
TEST (ApplyWidth, ZeroWidthMakesBothSidesIdentical)
{
    juce::Random random (3);
    juce::AudioBuffer<float> buffer (2, 256);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

    applyWidth (buffer, 256, 0.0f);

    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i)) << i;
}

// One channel has no side signal to scale. Width 0 is the strictest case: averaging with a silent
// right channel would turn 0.5 into 0.25.
TEST (ApplyWidth, LeavesAMonoBufferAlone)
{
    juce::AudioBuffer<float> buffer (1, 4);
    buffer.clear();
    buffer.setSample (0, 1, 0.5f);
    applyWidth (buffer, 4, 0.0f);
    EXPECT_EQ (buffer.getSample (0, 1), 0.5f);
}

TEST (MixDryWet, WeighsWetByMixAndDryByTheRest)
{
    for (float mix : { 0.0f, 0.25f, 0.5f, 1.0f })
    {
        auto wet = stereo ({ 0.8f, -0.4f, 0.1f }, { 0.2f, 0.6f, -1.0f });
        auto dry = stereo ({ -0.5f, 0.3f, 0.9f }, { 0.7f, -0.2f, 0.4f });
        const auto wetIn = wet;
        const auto dryIn = dry;

        mixDryWet (wet, dry, 3, mix);

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < 3; ++i)
            {
                // With mix 0.5 the last right sample is -1.0 * 0.5 + 0.4 * 0.5 = -0.3.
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
