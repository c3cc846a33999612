/*
 * Checks that NaN and infinity become zero while finite values, even the largest and the smallest,
 * stay as they were. One nine-sample buffer holds all the cases and is processed over its first
 * eight samples.
 */
#include "StereoBuffer.h"

#include <dsp/ZeroNonFinite.h>

#include <gtest/gtest.h>

#include <limits>

using brakvel::test::stereo;

TEST (ZeroNonFinite, ZeroesOnlyNaNAndInfinity)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float denormal = std::numeric_limits<float>::denorm_min();
    const float biggest = std::numeric_limits<float>::max();

    auto buffer = stereo ({ nan, inf, -inf, -nan, 1.0f, biggest, denormal, -0.0f, nan },
                          { 0.5f, -biggest, std::numeric_limits<float>::signaling_NaN(), -1.0f, nan, inf, 0.0f, 2.0f, inf });

    // the last sample lies outside the block and must stay as it is
    brakvel::zeroNonFinite (buffer, 8);

    // Each channel is judged by itself: at index 4 the left 1.0 stays although the right sample
    // there is NaN.
    const float expectedLeft[] = { 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, biggest, denormal, -0.0f };
    const float expectedRight[] = { 0.5f, -biggest, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 2.0f };

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (buffer.getSample (0, i), expectedLeft[i]) << i;
        EXPECT_EQ (buffer.getSample (1, i), expectedRight[i]) << i;
    }

    // NaN is unequal even to itself, so it needs isnan rather than a comparison.
    EXPECT_TRUE (std::isnan (buffer.getSample (0, 8)));
    EXPECT_TRUE (std::isinf (buffer.getSample (1, 8)));
}
