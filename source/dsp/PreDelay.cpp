#include "PreDelay.h"

namespace brakvel
{
void PreDelay::Line::setMaximumDelayInSamples (int maximumDelay)
{
    totalSize = juce::jmax (4, maximumDelay + 1);

    for (auto& channel : samples)
        channel.assign ((size_t) totalSize, 0.0f);

    reset();
}

void PreDelay::Line::reset() noexcept
{
    for (auto& channel : samples)
        std::fill (channel.begin(), channel.end(), 0.0f);

    position = 0;
}

void PreDelay::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    predelayLine.setMaximumDelayInSamples ((int) (0.5 * sampleRate + 0.5));

    if (sampleRate > 0.0)
    {
        // the framework floors seconds x rate, which can fall one step short of
        // two blocks (959 for 480-sample blocks at 44.1 kHz)
        const double rampSeconds = 2.0 * (int) spec.maximumBlockSize / sampleRate;
        inputGain.reset (sampleRate, rampSeconds);
        inputRampLength = (int) std::floor (rampSeconds * sampleRate);
    }

    // a preparation starts a bounce: the oscillator starts over, so that two runs
    // from the same preparation turn alike even without a timeline
    flutterPhase = 0.0f;
    following = false;
    transport = {};
}

void PreDelay::reset() noexcept
{
    predelayLine.reset();
    inputGain.setCurrentAndTargetValue (inputGain.getTargetValue());
    following = false;
}

void PreDelay::takeTransport (float rateHz) noexcept
{
    if (transport.known)
    {
        if (! transport.playing)
        {
            following = false;
        }
        else
        {
            // a start or a jump: the phase becomes the position's own
            if (! following || transport.samplePosition != nextPosition)
            {
                following = true;
                anchorPosition = 0;
                anchorCycles = 0.0;
                anchorRate = rateHz;
            }

            nextPosition = transport.samplePosition;
        }
    }

    transport = {};

    if (following && rateHz != anchorRate)
    {
        const double cycles = anchorCycles + (double) anchorRate / sampleRate * (double) (nextPosition - anchorPosition);
        anchorCycles = cycles - std::floor (cycles);
        anchorPosition = nextPosition;
        anchorRate = rateHz;
    }
}

float PreDelay::phaseAt (juce::int64 position) const noexcept
{
    const double cycles = anchorCycles + (double) anchorRate / sampleRate * (double) (position - anchorPosition);
    return (float) ((cycles - std::floor (cycles)) * juce::MathConstants<double>::twoPi);
}

void PreDelay::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    // without a rate there is no delay to compute, and an infinite phase step would
    // leave the oscillator at NaN
    if (! (sampleRate > 0.0))
        return;

    // the parameter's range, whatever arrives (NaN as none)
    const float flutter = flutterAmount > 0.0f ? juce::jmin (flutterAmount, 1.0f) : 0.0f;

    constexpr float twoPi = 6.2831855f;
    const auto fs = (float) sampleRate;
    const float rateHz = flutterRateSpanHz * flutter + flutterLowestRateHz;
    const float increment = rateHz * twoPi / fs;
    const float depthSeconds = flutterDepthSeconds * flutter;
    const float baseSeconds = predelayMs * 0.001f;
    const int numSamples = (int) block.getNumSamples();
    const int numChannels = juce::jmin ((int) block.getNumChannels(), 2);

    float gains[runLength], phases[runLength], seconds[runLength];
    Line::Delay delays[runLength];

    takeTransport (rateHz);

    for (int start = 0; start < numSamples; start += runLength)
    {
        const int length = juce::jmin (runLength, numSamples - start);

        for (int i = 0; i < length; ++i)
            gains[i] = inputGain.getNextValue();

        if (following)
        {
            for (int i = 0; i < length; ++i)
                phases[i] = phaseAt (nextPosition + start + i);
        }
        else
        {
            // a running sum
            for (int i = 0; i < length; ++i)
            {
                phases[i] = flutterPhase;
                flutterPhase += increment;
                if (flutterPhase > twoPi)
                    flutterPhase -= twoPi;
            }
        }

        // the modulation only ever lengthens the delay: 0 .. depth on top of the base
        // (exactly nothing without flutter, where the sine need not be computed)
        if (depthSeconds > 0.0f)
        {
            // std::sin of each phase, not a recurrence: the delay is rounded to a
            // float, so a sine off by one unit now and then moves the read position
            // by up to a thousandth of a sample, far above -120 dB on a loud signal;
            // and the library's sine costs less per sample here than a vectorised
            // double-precision polynomial that falls back on it where rounding is in doubt
            for (int i = 0; i < length; ++i)
                seconds[i] = std::sin (phases[i]);

            for (int i = 0; i < length; ++i)
                seconds[i] = baseSeconds + (seconds[i] * 0.5f + 0.5f) * depthSeconds;
        }
        else
        {
            std::fill (seconds, seconds + length, baseSeconds + 0.0f);
        }

        for (int i = 0; i < length; ++i)
        {
            const auto delaySamples = (float) ((double) seconds[i] * sampleRate);
            // the line clamps to its length but not a NaN, which would index far outside it
            delays[i] = predelayLine.split (delaySamples >= 0.0f ? delaySamples : 0.0f);
        }

        for (int channel = 0; channel < numChannels; ++channel)
            predelayLine.process (channel, block.getChannelPointer ((size_t) channel) + start, gains, delays, length);

        predelayLine.advance (length);
    }

    if (following)
    {
        nextPosition += numSamples;
        // where a free run would go on from, should the timeline stop
        flutterPhase = phaseAt (nextPosition);
    }

    if (! std::isfinite (flutterPhase))
        flutterPhase = 0.0f;
}
} // namespace brakvel
