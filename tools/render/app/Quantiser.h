#pragma once

#include <juce_core/juce_core.h>

namespace brakvel::render
{
// Float samples to `bits`-bit integers, placed in the top bits of 32 as the
// framework's writers take them. Each sample is rounded to the nearest step
// after adding triangular (TPDF) dither of ±1 step unless dither is off, so the
// error has no mean and does not follow the signal; beyond full scale it clips.
// The dither sequence starts from the same seed every time: the same render
// writes the same file.
class Quantiser
{
public:
    Quantiser (int bits, bool dither);

    juce::int32 quantise (float sample) noexcept;

    // `bits`-bit steps per unit of full scale: 2^(bits - 1).
    double steps() const noexcept { return scale; }

private:
    double nextUniform() noexcept;

    double scale;
    double lowest, highest;
    int shift;
    bool dithered;
    juce::uint64 state = 0x9e3779b97f4a7c15ull;
};
} // namespace brakvel::render
