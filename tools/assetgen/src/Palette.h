// Colour arithmetic of the pictures: mixing, luminance and colour difference of sRGB colours
// given as 0..255 channels.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

namespace brakvel
{
struct Rgb
{
    float r, g, b;
};

inline Rgb toRgb (std::uint32_t argb)
{
    return { (float) ((argb >> 16) & 0xff), (float) ((argb >> 8) & 0xff), (float) (argb & 0xff) };
}

inline Rgb mix (Rgb a, Rgb b, float t) { return { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t }; }

inline juce::Colour colourOf (std::uint32_t argb, float alpha = 1.0f) { return juce::Colour (argb).withAlpha (alpha); }

/** Relative luminance (sRGB, as in the WCAG contrast ratio). */
double luminance (Rgb c);

/** CIE L*a*b* (D65) of an sRGB colour. */
std::array<double, 3> toLab (Rgb c);

/** CIE76 colour difference. */
double deltaE (Rgb a, Rgb b);
} // namespace brakvel
