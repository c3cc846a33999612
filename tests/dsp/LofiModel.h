#pragma once

#include <cmath>

namespace brakvel::test
{
// The 8 kHz Butterworth low-pass worked out by hand (bilinear transform, Q = 1/sqrt 2),
// independently of the framework's designer: b0, b1, b2, a1, a2 over a0.
struct LowPassCoefficients
{
    double b0, b1, b2, a1, a2;

    static LowPassCoefficients design (double sampleRate, double frequency)
    {
        const double k = std::tan (3.14159265358979323846 * frequency / sampleRate);
        const double norm = 1.0 / (1.0 + std::sqrt (2.0) * k + k * k);
        const double b0 = k * k * norm;
        return { b0, 2.0 * b0, b0, 2.0 * (k * k - 1.0) * norm, (1.0 - std::sqrt (2.0) * k + k * k) * norm };
    }
};

// One channel of the lo-fi path, sample by sample: hold every eighth sample,
// quantise to steps of 1/128, then the biquad in transposed direct form II with
// the framework's snap of tiny outputs to zero.
class LofiChannelModel
{
public:
    // holdPeriod 8 is the product; 1 is the same chain without the sample-and-hold.
    explicit LofiChannelModel (const LowPassCoefficients& c, int holdPeriodInSamples = 8)
        : b0 ((float) c.b0), b1 ((float) c.b1), b2 ((float) c.b2), a1 ((float) c.a1), a2 ((float) c.a2),
          holdPeriod (holdPeriodInSamples)
    {
    }

    float process (float x) noexcept
    {
        if (counter >= 2)
        {
            --counter;
        }
        else
        {
            held = x;
            counter = holdPeriod;
        }

        const float q = std::round (128.0f * held) / 128.0f;
        float out = b0 * q + z1;

        if (! (out < -1.0e-8f || out > 1.0e-8f))
            out = 0.0f;

        z1 = b1 * q - a1 * out + z2;
        z2 = b2 * q - a2 * out;
        return out;
    }

private:
    float b0, b1, b2, a1, a2;
    int holdPeriod;
    float z1 = 0.0f, z2 = 0.0f, held = 0.0f;
    int counter = 0;
};
} // namespace brakvel::test
