// Minimal recursive filters used by the synthesiser and the analysis.
#pragma once

#include "DetMath.h"

namespace brakvel
{
/** Direct-form-I biquad with RBJ-cookbook designs. */
struct Biquad
{
    // The defaults pass the signal through unchanged. The coefficients are already divided by a0,
    // which is why process() has no such term.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    double process (double x) noexcept
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older sample must move before the newer one overwrites it.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    // Clears the history only; the coefficients stay, so the same filter can start on another
    // signal.
    void reset() noexcept { x1 = x2 = y1 = y2 = 0; }

    static Biquad lowPass (double sampleRate, double freq, double q = 0.70710678118654752)
    {
        return design (sampleRate, freq, q, 0);
    }
    static Biquad highPass (double sampleRate, double freq, double q = 0.70710678118654752)
    {
        return design (sampleRate, freq, q, 1);
    }
    /** Constant 0 dB peak gain band-pass. */
    static Biquad bandPass (double sampleRate, double freq, double q) { return design (sampleRate, freq, q, 2); }

private:
    static Biquad design (double sampleRate, double freq, double q, int kind)
    {
        // Keeps w0 below pi, where sw and so alpha are still positive; at 44100 Hz the limit is
        // 21609 Hz.
        const double limited = freq < sampleRate * 0.49 ? freq : sampleRate * 0.49;
        const double w0 = dm::twoPi * limited / sampleRate;
        const double cw = dm::cos (w0), sw = dm::sin (w0);
        const double alpha = sw / (2.0 * q);
        const double a0 = 1.0 + alpha;
        Biquad f;
        if (kind == 0)
        {
            // The b terms sum to 2 (1 - cw), as do a0, a1 and a2, so a constant input passes at
            // gain 1.
            f.b0 = (1.0 - cw) * 0.5;
            f.b1 = 1.0 - cw;
            f.b2 = (1.0 - cw) * 0.5;
        }
        else if (kind == 1)
        {
            f.b0 = (1.0 + cw) * 0.5;
            f.b1 = -(1.0 + cw);
            f.b2 = (1.0 + cw) * 0.5;
        }
        else
        {
            f.b0 = alpha;
            f.b1 = 0.0;
            f.b2 = -alpha;
        }
        f.a1 = -2.0 * cw;
        f.a2 = 1.0 - alpha;
        f.b0 /= a0;
        f.b1 /= a0;
        f.b2 /= a0;
        f.a1 /= a0;
        f.a2 /= a0;
        return f;
    }
};

/** One-pole low-pass y += a (x - y). */
struct OnePole
{
    double a = 1.0, y = 0.0;

    static OnePole withCutoff (double sampleRate, double freq)
    {
        OnePole p;
        // At or above half the sample rate a is 1 and the input passes untouched. For 1000 Hz at
        // 44100 Hz, a = 1 - exp(-0.1425) = 0.133.
        p.a = freq >= sampleRate * 0.5 ? 1.0 : 1.0 - dm::exp (-dm::twoPi * freq / sampleRate);
        return p;
    }

    double process (double x) noexcept
    {
        // y is both the output and the only memory, so each channel needs its own instance.
        y += a * (x - y);
        return y;
    }
};
} // namespace brakvel
