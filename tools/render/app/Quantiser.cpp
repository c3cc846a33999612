/*
 * Turns floats into left-aligned integers; each dithered sample draws two generator values, so the
 * output depends on call order.
 */
#include "Quantiser.h"

#include <cmath>

namespace brakvel::render
{
Quantiser::Quantiser (int bits, bool dither)
    : scale (std::ldexp (1.0, bits - 1)),
      lowest (-scale),
      highest (scale - 1.0),
      shift (32 - bits),
      dithered (dither)
{
}

// splitmix64: fast, and far more than good enough for dither
double Quantiser::nextUniform() noexcept
{
    auto z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return (double) (z >> 11) * 0x1.0p-53;
}

juce::int32 Quantiser::quantise (float sample) noexcept
{
    double value = (double) sample * scale;

    if (dithered)
        value += nextUniform() - nextUniform(); // triangular over (-1, 1) steps

    // The clamp would let NaN through to the integer cast, which is undefined.
    if (std::isnan (value))
        value = 0.0;

    const auto rounded = juce::jlimit (lowest, highest, std::floor (value + 0.5));
    // At 16 bits 1.0 becomes 32768, clips to 32767 and shifts by 16 to 0x7fff0000.
    return (juce::int32) ((juce::uint32) (juce::int32) rounded << shift);
}
} // namespace brakvel::render
