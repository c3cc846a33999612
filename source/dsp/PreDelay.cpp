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
}

void PreDelay::reset() noexcept
{
    predelayLine.reset();
    inputGain.setCurrentAndTargetValue (inputGain.getTargetValue());
}

void PreDelay::process (const juce::dsp::AudioBlock<float>& block, float predelayMs, float flutter) noexcept
{
    // without a rate there is no delay to compute, and an infinite phase step would
    // leave the oscillator at NaN for good (its phase survives preparation)
    if (! (sampleRate > 0.0))
        return;

    constexpr float twoPi = 6.2831855f;
    const auto fs = (float) sampleRate;
    const float rateHz = 3.4f * flutter + 0.1f;
    const float increment = rateHz * twoPi / fs;
    const float depthSeconds = 0.02f * flutter;
    const float baseSeconds = predelayMs * 0.001f;
    const int numSamples = (int) block.getNumSamples();
    const int numChannels = juce::jmin ((int) block.getNumChannels(), 2);
    float* channels[2] = { numChannels > 0 ? block.getChannelPointer (0) : nullptr,
                           numChannels > 1 ? block.getChannelPointer (1) : nullptr };

    for (int i = 0; i < numSamples; ++i)
    {
        const float gain = inputGain.getNextValue();
        // the modulation only ever lengthens the delay: 0 .. depth on top of the base
        // (exactly nothing without flutter, where the sine need not be computed)
        const float modulation = depthSeconds > 0.0f ? (std::sin (flutterPhase) * 0.5f + 0.5f) * depthSeconds : 0.0f;

        flutterPhase += increment;
        if (flutterPhase > twoPi)
            flutterPhase -= twoPi;

        auto delaySamples = (float) ((double) (baseSeconds + modulation) * sampleRate);

        // the line clamps to its length but not a NaN, which would index far outside it
        if (! (delaySamples >= 0.0f))
            delaySamples = 0.0f;

        predelayLine.setDelay (delaySamples);

        for (int channel = 0; channel < numChannels; ++channel)
            channels[channel][i] = predelayLine.popThenPush (channel, channels[channel][i] * gain);

        predelayLine.advance();
    }
}
} // namespace brakvel
