/*
 * Both measures first turn the sRGB channels into linear light, since the weighted sums only hold
 * there. luminance stops at that sum, while toLab goes on to Lab coordinates, and deltaE is the
 * straight-line distance between two of them.
 */
#include "Palette.h"

#include "DetMath.h"

#include <cmath>

namespace brakvel
{
double luminance (Rgb c)
{
    const auto linear = [] (float v)
    {
        const double x = v / 255.0;
        return x <= 0.04045 ? x / 12.92 : dm::pow ((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.r) + 0.7152 * linear (c.g) + 0.0722 * linear (c.b);
}

std::array<double, 3> toLab (Rgb c)
{
    const auto linear = [] (float v)
    {
        const double x = v / 255.0;
        return x <= 0.04045 ? x / 12.92 : dm::pow ((x + 0.055) / 1.055, 2.4);
    };
    const double r = linear (c.r), g = linear (c.g), b = linear (c.b);
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    // The straight piece near zero avoids the cube root's endless slope there; black gives 16/116,
    // so its lightness comes out as 0.
    const auto f = [] (double t)
    { return t > 0.008856 ? dm::pow (t, 1.0 / 3.0) : 7.787 * t + 16.0 / 116.0; };
    return { 116.0 * f (y) - 16.0, 500.0 * (f (x) - f (y)), 200.0 * (f (y) - f (z)) };
}

double deltaE (Rgb a, Rgb b)
{
    const auto p = toLab (a), q = toLab (b);
    return std::sqrt ((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}
} // namespace brakvel
