/*
 * Checks how impulse responses are cut, normalised and prepared, using synthetic buffers for exact
 * sample values and catalogue entries for decoding. The cut and the normalisation both change the
 * buffer they are given, so a test that needs the earlier samples keeps a copy. Preparation goes
 * from a space index to an optional buffer, which is empty when the index is outside the
 * catalogue.
 */
#include "spaces/ImpulseResponse.h"
#include "spaces/SpaceCatalogue.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// With every input sample at 1, whatever a cut leaves in the buffer is the fade's gain itself.
juce::AudioBuffer<float> constantResponse (int channels, int frames, float value = 1.0f)
{
    juce::AudioBuffer<float> response (channels, frames);
    for (int channel = 0; channel < channels; ++channel)
        juce::FloatVectorOperations::fill (response.getWritePointer (channel), value, frames);
    return response;
}
} // namespace

TEST (Response, LengthCutKeepsFadesAndDrops)
{
    struct Case
    {
        int frames;
        float fraction;
        int kept;
        int length;
    };
    // The expected length is the kept frames plus up to 2048 faded ones, capped at the original:
    // 2313 at 10 % keeps 231 and ends at 231 + 2048 = 2279.
    const Case cases[] = {
        { 2313, 0.10f, 231, 2279 }, // Tin Can Telephone at 10 %
        { 421596, 0.10f, 42160, 44208 }, // Abandoned Shipyard at 10 %
        { 2313, 0.01f, 231, 2279 }, // below 10 % behaves as 10 %
        { 2313, 0.05f, 231, 2279 },
        { 2313, 1.00f, 2313, 2313 }, // everything, nothing faded
        { 1000, 0.999f, 999, 1000 }, // a one-frame fade
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.frames) + " frames at " + juce::String (c.fraction));
        auto response = constantResponse (2, c.frames);
        brakvel::cutToLength (response, c.fraction);
        // Fatal on mismatch, because the reads below index by the expected length.
        ASSERT_EQ (response.getNumSamples(), c.length);

        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_EQ (response.getSample (channel, c.kept - 1), 1.0f);
            if (c.length > c.kept)
            {
                // The gain falls in steps of 1/fade without reaching zero: over 2048 samples it
                // ends at 1/2048, and a one-frame fade stays at 1.
                const int fade = c.length - c.kept;
                EXPECT_EQ (response.getSample (channel, c.kept), 1.0f); // the first faded sample keeps its value
                EXPECT_FLOAT_EQ (response.getSample (channel, c.length - 1), 1.0f / (float) fade);
            }
        }
    }
}

TEST (Response, FullLengthLeavesTheResponseUntouchedAndNormalisesThePeak)
{
    const auto decoded = brakvel::decodeSpace (27);
    ASSERT_TRUE (decoded.has_value());
    auto cut = *decoded;
    brakvel::cutToLength (cut, 1.0f);
    ASSERT_EQ (cut.getNumSamples(), decoded->getNumSamples());
    for (int i = 0; i < cut.getNumSamples(); ++i)
        ASSERT_EQ (cut.getSample (1, i), decoded->getSample (1, i));

    const auto prepared = brakvel::prepareResponse (27, 1.0f);
    ASSERT_TRUE (prepared.has_value());
    // The peak is taken across all channels together, so a quieter channel may stay below 1.
    float peak = 0.0f;
    for (int channel = 0; channel < prepared->getNumChannels(); ++channel)
        peak = juce::jmax (peak, prepared->getMagnitude (channel, 0, prepared->getNumSamples()));
    EXPECT_FLOAT_EQ (peak, 1.0f);

    // No gain can bring silence to full scale, so zeros must stay zeros.
    auto silent = constantResponse (1, 10, 0.0f);
    brakvel::normalisePeak (silent);
    EXPECT_EQ (silent.getMagnitude (0, 10), 0.0f);
}

TEST (Response, NormalisationReachesFullScaleFromAnyFinitePeak)
{
    // down to the smallest subnormal, whose inverse a float cannot hold
    for (const float peak : { std::numeric_limits<float>::denorm_min(), 9.18355e-41f, std::numeric_limits<float>::min(),
                              1.0e-20f, 0.5f, 1.0f, 1.0e30f })
    {
        SCOPED_TRACE (peak);
        auto response = constantResponse (2, 4, 0.0f);
        response.setSample (0, 1, peak);
        response.setSample (1, 2, -peak);
        brakvel::normalisePeak (response);

        // The inverse of the smallest subnormal, 2^149, overflows to infinity, and infinity times
        // the zero samples would be NaN.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 4; ++i)
                ASSERT_TRUE (std::isfinite (response.getSample (channel, i)));

        EXPECT_FLOAT_EQ (response.getSample (0, 1), 1.0f);
        EXPECT_FLOAT_EQ (response.getSample (1, 2), -1.0f);
        EXPECT_EQ (response.getSample (0, 0), 0.0f);
    }
}

TEST (Response, MonoAndSixteenBitSpacesDecode)
{
    for (int index : { 4, 12, 22, 28 })
        EXPECT_TRUE (brakvel::prepareResponse (index, 0.5f).has_value()) << index;

    // The nearest invalid index at each end.
    EXPECT_FALSE (brakvel::prepareResponse (-1, 1.0f).has_value());
    EXPECT_FALSE (brakvel::prepareResponse (brakvel::numSpaces, 1.0f).has_value());
}
