#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace brakvel
{
// Sample-and-hold at an eighth of the rate, 1/128 quantiser and an 8 kHz
// low-pass, blended with the clean signal.
class LofiPath
{
public:
    // Steps of 1/128, halves away from zero, no clipping.
    static float bitCrusher (float x) noexcept { return roundHalfAway (128.0f * x) / 128.0f; }

    // std::round, without the library call: to the nearest integer, halves away from zero.
    static float roundHalfAway (float y) noexcept
    {
        const float magnitude = std::abs (y);
        const bool isWhole = ! (magnitude < 8388608.0f); // 2^23 and up (and NaN) have no fraction
        const float truncated = (float) (int) (isWhole ? 0.0f : magnitude);
        const float rounded = truncated + (magnitude - truncated >= 0.5f ? 1.0f : 0.0f);
        return std::copysign (isWhole ? magnitude : rounded, y);
    }

    // The low-pass frequency at a rate: 8 kHz, kept just below Nyquist at low rates.
    static double filterFrequency (double sampleRate) noexcept;

    // Designs the low-pass for the rate and clears the hold and the filters.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears the hold and the filters.
    void reset() noexcept;

    // The share of the degraded signal the following blocks get, 0..1.
    void setAmount (float newAmount) noexcept { amount = newAmount; }

    // Degrades a copy of the first two channels and blends: block = block (1 - amount)
    // + copy amount. Runs whatever the amount, so its state always follows the
    // signal. Before preparation it leaves the block as it is.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    const juce::IIRCoefficients& getCoefficients() const noexcept { return coefficients; }

private:
    // The framework's IIRFilter, step for step (processSingleSampleRaw), without
    // a call per sample.
    struct LowPass
    {
        float v1 = 0.0f, v2 = 0.0f;

        float process (const float* c, float in) noexcept
        {
            auto out = c[0] * in + v1;
            JUCE_SNAP_TO_ZERO (out);
            v1 = c[1] * in - c[3] * out + v2;
            v2 = c[2] * in - c[4] * out;
            return out;
        }
    };

    template <int numChannels>
    void processChannels (std::array<float*, (size_t) numChannels> channels, int numSamples, float share) noexcept;

    std::array<LowPass, 2> lofiFilters;
    juce::IIRCoefficients coefficients;
    float heldCrushed[2] = { 0.0f, 0.0f }; // the held sample, quantised
    int holdCounter[2] = { 0, 0 };
    bool prepared = false;
    float amount = 0.0f;
};
} // namespace brakvel
