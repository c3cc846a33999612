#pragma once

#include <juce_dsp/juce_dsp.h>

namespace brakvel
{
// The pre-delay of the reverb path, its length wobbling like worn tape.
// The input gain ramp is applied as samples enter the line.
class PreDelay
{
public:
    // Half a second of line, rounded to the nearest sample; clears the line.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Replaces the first numSamples of every channel (up to two) by the delayed
    // signal. predelayMs is the base delay, flutter the depth/rate amount 0..1.
    void process (juce::AudioBuffer<float>& buffer,
                  int numSamples,
                  double sampleRate,
                  float predelayMs,
                  float flutter,
                  juce::SmoothedValue<float>& inputGain) noexcept;

    float getFlutterPhase() const noexcept { return flutterPhase; }
    int getMaximumDelayInSamples() const noexcept { return predelayLine.getMaximumDelayInSamples(); }

private:
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> predelayLine { 96000 };
    float flutterPhase = 0.0f; // radians, 0 .. 2 pi; survives preparation
};
} // namespace brakvel
