#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace brakvel
{
// The pre-delay of the reverb path, its length wobbling like worn tape.
// The input gain ramps as samples enter the line.
class PreDelay
{
public:
    // Half a second of line, rounded to the nearest sample, and an input gain
    // ramp of two maximum blocks. Clears the line and settles the gain on its
    // target; the flutter phase goes on where it was.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears the line and settles the input gain on its target; keeps the flutter phase.
    void reset() noexcept;

    // The linear input gain the following samples ramp to.
    void setInputGain (float gain) noexcept { inputGain.setTargetValue (gain); }

    // Replaces every channel of the block (up to two) by the delayed signal.
    // predelayMs is the base delay, flutter the depth/rate amount 0..1. Before
    // preparation (no rate yet) it leaves the block as it is.
    void process (const juce::dsp::AudioBlock<float>& block, float predelayMs, float flutter) noexcept;

    float getFlutterPhase() const noexcept { return flutterPhase; }
    int getMaximumDelayInSamples() const noexcept { return predelayLine.getMaximumDelayInSamples(); }
    // Samples the input gain takes to reach a new target.
    int getInputRampLength() const noexcept { return inputRampLength; }

    // A linear-interpolating delay line for up to two channels that computes what
    // juce::dsp::DelayLine<float, Linear> computes, to the bit, when every sample
    // is read (popSample) and then written (pushSample); without its per-sample
    // calls and divisions.
    class Line
    {
    public:
        // Clears the line.
        void setMaximumDelayInSamples (int maximumDelay);
        int getMaximumDelayInSamples() const noexcept { return totalSize - 1; }
        void reset() noexcept;

        // The delay for the next sample, clamped to the line as the framework clamps it.
        void setDelay (float delayInSamples) noexcept
        {
            const float delay = juce::jlimit (0.0f, (float) (totalSize - 1), delayInSamples);
            delayInt = static_cast<int> (delay); // the floor: the delay is never negative (nor NaN)
            delayFrac = delay - (float) delayInt;
        }

        // Reads the delayed sample of a channel, then writes the new one.
        float popThenPush (int channel, float sample) noexcept
        {
            auto* line = samples[(size_t) channel].data();
            int index1 = position + delayInt;
            int index2 = index1 + 1;

            if (index2 >= totalSize)
            {
                index1 %= totalSize;
                index2 %= totalSize;
            }

            const float value1 = line[index1];
            const float value2 = line[index2];
            line[position] = sample;
            return value1 + delayFrac * (value2 - value1);
        }

        // After every channel has had its sample: the line moves on by one.
        void advance() noexcept { position = position == 0 ? totalSize - 1 : position - 1; }

    private:
        std::array<std::vector<float>, 2> samples;
        int totalSize = 4, position = 0, delayInt = 0;
        float delayFrac = 0.0f;
    };

private:
    Line predelayLine;
    double sampleRate = 0.0;
    juce::SmoothedValue<float> inputGain { 1.0f };
    int inputRampLength = 0;
    float flutterPhase = 0.0f; // radians, 0 .. 2 pi; survives preparation
};
} // namespace brakvel
