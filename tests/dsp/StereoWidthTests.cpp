/*
 * Checks the stereo width stage on hand-worked samples, on random noise and on a mono buffer. Each
 * test fills a buffer, passes it to one helper that runs a fresh stage in place over its first
 * samples, and reads the result from the same buffer. Only the width is set before processing; the
 * stage is not prepared.
 */
#include "StereoBuffer.h"

#include <dsp/StereoWidth.h>

#include <gtest/gtest.h>

namespace
{
using brakvel::test::stereo;

// The stage over the first numSamples of every channel.
void applyWidth (juce::AudioBuffer<float>& buffer, int numSamples, float width)
{
    brakvel::StereoWidth stage;
    stage.setWidth (width);
    stage.process (juce::dsp::AudioBlock<float> (buffer).getSubBlock (0, (size_t) numSamples));
}

struct WidthCase
{
    float width, left, right, expectedLeft, expectedRight;
};

TEST (StereoWidth, ScalesTheSideSignal)
{
    // Expected values keep the mid, (left + right) / 2, and scale the side, (left - right) / 2, by
    // the width. In the last case the mid is 0.5 and the side -0.5 * 0.25 = -0.125, which gives
    // 0.375 on the left and 0.625 on the right.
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

TEST (StereoWidth, ZeroWidthMakesBothSidesIdentical)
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

TEST (StereoWidth, LeavesAMonoBufferAlone)
{
    juce::AudioBuffer<float> buffer (1, 4);
    buffer.clear();
    buffer.setSample (0, 1, 0.5f);
    // Zero width is the setting that changes a stereo signal most, so a mono channel that was
    // touched would show it.
    applyWidth (buffer, 4, 0.0f);
    EXPECT_EQ (buffer.getSample (0, 1), 0.5f);
}
} // namespace
