#pragma once

#include "RunLength.h"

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
    // The flutter's oscillator turns at lowest + span x amount (0.1 .. 3.5 Hz) and
    // lengthens the delay by up to depth x amount (20 ms at full flutter).
    static constexpr float flutterLowestRateHz = 0.1f;
    static constexpr float flutterRateSpanHz = 3.4f;
    static constexpr float flutterDepthSeconds = 0.02f;

    // Where a block lies on the host's timeline. `known` is false when the host
    // said nothing for the block (or has no timeline at all).
    struct Transport
    {
        bool known = false;
        bool playing = false;
        juce::int64 samplePosition = 0; // of the block's first sample
    };

    // Half a second of line, rounded to the nearest sample, and an input gain
    // ramp of two maximum blocks. Clears the line, settles the gain on its target
    // and starts the flutter oscillator at phase 0.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears the line and settles the input gain on its target; keeps the flutter
    // phase, and takes the phase from the timeline again at the next playing block.
    void reset() noexcept;

    // The timeline position of the next block. While the host plays, the flutter's
    // phase is a function of the position (so a bounce repeats, and equals playback
    // at the same place); without a position it runs on freely. A block the host
    // says nothing about continues where the last one ended.
    void setTransport (const Transport& next) noexcept { transport = next; }

    // The linear input gain the following samples ramp to.
    void setInputGain (float gain) noexcept { inputGain.setTargetValue (gain); }

    // The base delay of the following blocks, in milliseconds.
    void setPreDelay (float milliseconds) noexcept { predelayMs = milliseconds; }

    // The flutter's depth/rate amount of the following blocks, 0..1 (a value
    // outside counts as the nearest end, NaN as 0).
    void setFlutter (float amount) noexcept { flutterAmount = amount; }

    // Replaces every channel of the block (up to two) by the delayed signal.
    // Before preparation (no rate yet) it leaves the block as it is.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    float getFlutterPhase() const noexcept { return flutterPhase; }
    // Whether the phase is taken from the host's timeline at present.
    bool isFollowingTransport() const noexcept { return following; }
    int getMaximumDelayInSamples() const noexcept { return predelayLine.getMaximumDelayInSamples(); }
    // Samples the input gain takes to reach a new target.
    int getInputRampLength() const noexcept { return inputRampLength; }

    // A linear-interpolating delay line for up to two channels that computes what
    // juce::dsp::DelayLine<float, Linear> computes, to the bit, when every sample
    // is read (popSample) and then written (pushSample); without its per-sample
    // calls and divisions, a channel over a run of samples at a time.
    class Line
    {
    public:
        // A delay split as the framework splits it: whole samples and a fraction.
        struct Delay
        {
            int whole = 0;
            float fraction = 0.0f;
        };

        // Clears the line.
        void setMaximumDelayInSamples (int maximumDelay);
        int getMaximumDelayInSamples() const noexcept { return totalSize - 1; }
        void reset() noexcept;

        // A delay in samples clamped to the line as the framework clamps it.
        Delay split (float delayInSamples) const noexcept
        {
            const float delay = juce::jlimit (0.0f, (float) (totalSize - 1), delayInSamples);
            const int whole = static_cast<int> (delay); // the floor: the delay is never negative (nor NaN)
            return { whole, delay - (float) whole };
        }

        // For each of numSamples samples of one channel, from the line's current
        // position on: reads the sample delays[i] back, writes signal[i] * gains[i]
        // and hands back the sample read in its place. Leaves the position where it
        // was: once every channel has had the run, advance by numSamples.
        void process (int channel, float* signal, const float* gains, const Delay* delays, int numSamples) noexcept
        {
            auto* line = samples[(size_t) channel].data();
            int writeAt = position;

            for (int i = 0; i < numSamples; ++i)
            {
                // both read indices lie below twice the line's length
                int index1 = writeAt + delays[i].whole;
                int index2 = index1 + 1;
                index1 -= index1 >= totalSize ? totalSize : 0;
                index2 -= index2 >= totalSize ? totalSize : 0;

                const float value1 = line[index1];
                const float value2 = line[index2];
                line[writeAt] = signal[i] * gains[i];
                signal[i] = value1 + delays[i].fraction * (value2 - value1);
                writeAt = writeAt == 0 ? totalSize - 1 : writeAt - 1;
            }
        }

        // The line moves on by numSamples.
        void advance (int numSamples) noexcept
        {
            position = (position - numSamples) % totalSize;
            position += position < 0 ? totalSize : 0;
        }

    private:
        std::array<std::vector<float>, 2> samples;
        int totalSize = 4, position = 0;
    };

private:
    // Settles where the block's phases come from: the timeline (following) or the running phase.
    void takeTransport (float rateHz) noexcept;
    // The oscillator's phase at a timeline position, 0 .. 2 pi.
    float phaseAt (juce::int64 position) const noexcept;

    Line predelayLine;
    double sampleRate = 0.0;
    juce::SmoothedValue<float> inputGain { 1.0f };
    int inputRampLength = 0;
    float flutterPhase = 0.0f; // radians, 0 .. 2 pi
    float predelayMs = 0.0f, flutterAmount = 0.0f;

    Transport transport;
    bool following = false;
    // While following: the oscillator has turned anchorCycles at anchorPosition and
    // turns anchorRate times a second from there. A jump on the timeline anchors at
    // position 0 with 0 cycles, so the phase depends on the position alone; a change
    // of rate anchors where it happens, so the phase stays continuous.
    juce::int64 nextPosition = 0, anchorPosition = 0;
    double anchorCycles = 0.0;
    float anchorRate = 0.0f;
};
} // namespace brakvel
