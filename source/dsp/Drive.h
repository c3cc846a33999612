#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace brakvel
{
// tanh saturation of the reverb path. At offAtOrBelowDb or less the stage is off
// altogether, so the default setting leaves the signal bit-exact. It holds no
// state: prepare and reset are there for the shape every stage shares.
class Drive
{
public:
    // At this setting or below the stage leaves the signal as it is.
    static constexpr float offAtOrBelowDb = 0.01f;

    void prepare (const juce::dsp::ProcessSpec&) noexcept {}
    void reset() noexcept {}

    // The setting the following blocks get, 0..24 dB.
    void setPreamp (float newPreampDb) noexcept { preampDb = newPreampDb; }

    // Saturates every channel of the block.
    void process (const juce::dsp::AudioBlock<float>& block) const noexcept;

private:
    float preampDb = 0.0f;
};

// Below this magnitude tanhNearZero is the whole of tanhOf.
inline constexpr float nearZeroLimit = 0.625f;

// tanh near zero, |x| < nearZeroLimit: x + x^3 p(x^2), a minimax fit on [0, 0.625].
inline float tanhNearZero (float x) noexcept
{
    const float z = x * x;
    return ((((-5.70498872745e-3f * z + 2.06390887954e-2f) * z - 5.37397155531e-2f) * z
             + 1.33314422036e-1f)
                * z
            - 3.33332819422e-1f)
               * z * x
           + x;
}

// The hyperbolic tangent the stage uses: std::tanh to within two units in the
// last place, at a fraction of its cost. Odd, and exactly +-1 from |x| = 9.5 on
// (and for a NaN).
inline float tanhOf (float x) noexcept
{
    // Written without branches or calls, so that a loop over a block runs
    // several samples at once; within two units in the last place of the
    // correctly rounded tanh (see the tests).
    // tanh is 1 in float from 9.02 on; a NaN takes the limit too (this order of
    // arguments returns the first for a NaN), so no NaN reaches the integer step below
    const float magnitude = std::min (9.5f, std::abs (x));

    const float small = tanhNearZero (x);

    // elsewhere: 1 - 2 / (e^(2|x|) + 1), e^y as 2^n e^r with |r| <= ln(2) / 2
    const float y = 2.0f * magnitude;
    // rounded to the nearest integer by adding and taking away 1.5 * 2^23
    constexpr float roundingShift = 12582912.0f;
    const float n = (y * 1.44269504088896341f + roundingShift) - roundingShift;
    const float r = (y - n * 0.693359375f) + n * 2.12194440e-4f;
    const float r2 = r * r;
    const float er = (((((1.9875691500e-4f * r + 1.3981999507e-3f) * r + 8.3334519073e-3f) * r + 4.1665795894e-2f) * r
                       + 1.6666665459e-1f)
                          * r
                      + 5.0000001201e-1f)
                         * r2
                     + r + 1.0f;
    const auto exponentBits = (std::uint32_t) ((int) n + 127) << 23;
    float twoToN;
    std::memcpy (&twoToN, &exponentBits, sizeof (twoToN));
    const float large = std::copysign (1.0f - 2.0f / (er * twoToN + 1.0f), x);

    return magnitude < nearZeroLimit ? small : large;
}

} // namespace brakvel
