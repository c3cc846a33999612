// Deterministic elementary functions.
//
// Everything that ends up in a generated file is computed with these instead of <cmath>'s
// exp/log/sin/cos, whose last bits may differ between C library versions. They only use
// +, -, *, /, sqrt and exact scaling by powers of two, which IEEE 754 defines bit-exactly.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace brakvel::dm
{
constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 6.28318530717958647692;
constexpr double ln2 = 0.69314718055994530942;
constexpr double ln10 = 2.30258509299404568402;

inline double roundToNearest (double x) noexcept
{
    // Round half away from zero, with plain arithmetic.
    return x >= 0.0 ? std::floor (x + 0.5) : -std::floor (-x + 0.5);
}

inline double exp (double x) noexcept
{
    // NaN must leave first: it fails both range tests below and would otherwise reach the
    // conversion of k to int, which is undefined for it.
    if (x != x)
        return x;
    // Together with the upper limit this keeps k between about -1075 and 1023, so the int
    // conversion below holds and ldexp cannot overflow.
    if (x < -745.0)
        return 0.0;
    if (x > 709.0)
        return std::numeric_limits<double>::infinity();

    // ln 2 is split so that k * ln2Hi is exact (ln2Hi ends in zero bits) and the subtraction loses
    // nothing; ln2Lo then supplies the missing digits. Merging the two would cost accuracy for
    // large k.
    constexpr double ln2Hi = 6.93147180369123816490e-01;
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    // exp(x) = 2^k * exp(r). For x = 1, x / ln2 is 1.44, so k = 1 and r = 0.307; the series gives
    // 1.359 and doubling it gives 2.718.
    const double k = roundToNearest (x / ln2);
    const double r = (x - k * ln2Hi) - k * ln2Lo; // |r| <= ~0.347

    // Taylor series, Horner form, to r^14.
    double p = 1.0 / 87178291200.0;
    p = p * r + 1.0 / 6227020800.0;
    p = p * r + 1.0 / 479001600.0;
    p = p * r + 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;
    return std::ldexp (p, (int) k);
}

inline double log (double x) noexcept
{
    // Written as a negated test so that NaN is caught too: zero gives minus infinity, negative
    // input and NaN give NaN.
    if (! (x > 0.0))
        return x == 0.0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
    if (x == std::numeric_limits<double>::infinity())
        return x;

    int e = 0;
    double m = std::frexp (x, &e); // m in [0.5, 1)
    // Moves m to [0.707, 1.414), centred on 1, which keeps s small enough for the short series.
    // For x = 8, frexp gives m = 0.5 and e = 4; this turns them into 1 and 3, so s = 0 and the
    // result is exactly 3 * ln2.
    if (m < 0.70710678118654752440)
    {
        m *= 2.0;
        --e;
    }

    // Uses log(m) = 2 (s + s^3/3 + s^5/5 + ...); the loop sums the bracket divided by s, up to
    // s^22.
    const double s = (m - 1.0) / (m + 1.0); // |s| <= 0.1716
    const double s2 = s * s;
    double p = 1.0 / 23.0;
    for (int k = 21; k >= 1; k -= 2)
        p = p * s2 + 1.0 / (double) k;
    return (double) e * ln2 + 2.0 * s * p;
}

// Needs a positive base: a negative one gives NaN even for whole exponents, and 0 to the power 0
// is NaN as well. Zero with a positive exponent gives 0.
inline double pow (double base, double expo) noexcept { return exp (expo * log (base)); }
inline double log10 (double x) noexcept { return log (x) / ln10; }
// Amplitude gain, not power: 20 dB is a factor of 10, -100 dB is 0.00001.
inline double dbToGain (double db) noexcept { return exp (db * (ln10 / 20.0)); }

namespace detail
{
inline double sinPoly (double r) noexcept // |r| <= pi/4
{
    const double r2 = r * r;
    double p = -1.0 / 1307674368000.0;
    p = p * r2 + 1.0 / 6227020800.0;
    p = p * r2 - 1.0 / 39916800.0;
    p = p * r2 + 1.0 / 362880.0;
    p = p * r2 - 1.0 / 5040.0;
    p = p * r2 + 1.0 / 120.0;
    p = p * r2 - 1.0 / 6.0;
    // r is added last, so the rounding errors of the small correction barely touch the result.
    return r + r * r2 * p;
}

inline double cosPoly (double r) noexcept // |r| <= pi/4
{
    const double r2 = r * r;
    double p = 1.0 / 20922789888000.0;
    p = p * r2 - 1.0 / 87178291200.0;
    p = p * r2 + 1.0 / 479001600.0;
    p = p * r2 - 1.0 / 3628800.0;
    p = p * r2 + 1.0 / 40320.0;
    p = p * r2 - 1.0 / 720.0;
    p = p * r2 + 1.0 / 24.0;
    p = p * r2 - 0.5;
    return 1.0 + r2 * p;
}

// Returns the quadrant (0..3) and writes the reduced argument.
inline int reduce (double x, double& r) noexcept
{
    // pi/2 in two parts, for the same reason as ln 2 in exp(); the product with the high part
    // stays exact while k is below about a million.
    constexpr double pio2Hi = 1.57079632673412561417e+00;
    constexpr double pio2Lo = 6.07710050650619224932e-11;
    // For x = 3, k = 2 and r = -0.1416; quadrant 2 makes sin() return -sinPoly(r) = 0.1411.
    const double k = roundToNearest (x * (2.0 / pi));
    r = (x - k * pio2Hi) - k * pio2Lo;
    const auto ki = (std::int64_t) k;
    // % keeps the sign of a negative k, so 4 is added before the second %: k = -1 becomes quadrant
    // 3.
    return (int) (((ki % 4) + 4) % 4);
}
} // namespace detail

inline double sin (double x) noexcept
{
    double r = 0.0;
    switch (detail::reduce (x, r))
    {
        case 0: return detail::sinPoly (r);
        case 1: return detail::cosPoly (r);
        case 2: return -detail::sinPoly (r);
        default: return -detail::cosPoly (r);
    }
}

inline double cos (double x) noexcept
{
    double r = 0.0;
    switch (detail::reduce (x, r))
    {
        case 0: return detail::cosPoly (r);
        case 1: return -detail::sinPoly (r);
        case 2: return -detail::cosPoly (r);
        default: return detail::sinPoly (r);
    }
}

inline double atan (double x) noexcept
{
    // Argument reduction to |x| <= tan(pi/12), then a series.
    bool negate = x < 0.0;
    if (negate)
        x = -x;
    // The order matters: invert first, then shift, and undo them below in reverse. For x = 2,
    // inverting gives 0.5 and shifting gives -0.060; adding pi/6 gives 0.4636, and pi/2 minus that
    // is 1.1071.
    bool invert = x > 1.0;
    if (invert)
        x = 1.0 / x;
    bool shift = x > 0.26794919243112270;
    constexpr double sqrt3 = 1.73205080756887729;
    if (shift)
        x = (sqrt3 * x - 1.0) / (sqrt3 + x);

    const double x2 = x * x;
    double p = 0.0;
    for (int k = 41; k >= 1; k -= 2)
        p = p * x2 + ((((k - 1) / 2) % 2 == 0) ? 1.0 : -1.0) / (double) k;
    double result = x * p;
    if (shift)
        result += pi / 6.0;
    if (invert)
        result = pi / 2.0 - result;
    return negate ? -result : result;
}

inline double atan2 (double y, double x) noexcept
{
    if (x > 0.0)
        return atan (y / x);
    // atan() alone cannot tell opposite quadrants apart, so half a turn is added or taken away by
    // the sign of y: y = 1, x = -1 gives -pi/4 + pi = 3pi/4. y = 0 lands on +pi.
    if (x < 0.0)
        return y >= 0.0 ? atan (y / x) + pi : atan (y / x) - pi;
    if (y > 0.0)
        return pi / 2.0;
    if (y < 0.0)
        return -pi / 2.0;
    return 0.0;
}
} // namespace brakvel::dm
