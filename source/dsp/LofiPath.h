#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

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

    void prepare (double sampleRate);

    // Degrades a copy in lofiBuffer and blends: buffer = buffer (1 - amount) + copy amount.
    // Runs whatever the amount, so its state always follows the signal.
    void process (juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>& lofiBuffer, int numSamples, float amount) noexcept;

    const juce::IIRCoefficients& getCoefficients() const noexcept { return coefficients; }

private:
    std::array<juce::IIRFilter, 2> lofiFilters;
    juce::IIRCoefficients coefficients;
    float holdValue[2] = { 0.0f, 0.0f };
    int holdCounter[2] = { 0, 0 };
};
} // namespace brakvel
