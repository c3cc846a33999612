#include "PreDelay.h"

namespace brakvel
{
void PreDelay::prepare (const juce::dsp::ProcessSpec& spec)
{
    predelayLine.reset();
    predelayLine.setMaximumDelayInSamples ((int) (0.5 * spec.sampleRate + 0.5));
    predelayLine.prepare (spec);
}

void PreDelay::process (juce::AudioBuffer<float>& buffer,
                        int numSamples,
                        double sampleRate,
                        float predelayMs,
                        float flutter,
                        juce::SmoothedValue<float>& inputGain) noexcept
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
    const int numChannels = juce::jmin (buffer.getNumChannels(), 2);

    for (int i = 0; i < numSamples; ++i)
    {
        const float gain = inputGain.getNextValue();
        // the modulation only ever lengthens the delay: 0 .. depth on top of the base
        const float modulation = (std::sin (flutterPhase) * 0.5f + 0.5f) * depthSeconds;

        flutterPhase += increment;
        if (flutterPhase > twoPi)
            flutterPhase -= twoPi;

        auto delaySamples = (float) ((double) (baseSeconds + modulation) * sampleRate);

        // the line clamps to its length but not a NaN, which would index far outside it
        if (! (delaySamples >= 0.0f))
            delaySamples = 0.0f;

        predelayLine.setDelay (delaySamples);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);
            const float delayed = predelayLine.popSample (channel);
            predelayLine.pushSample (channel, samples[i] * gain);
            samples[i] = delayed;
        }
    }
}
} // namespace brakvel
