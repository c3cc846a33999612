#include "Drive.h"

#include <cmath>

namespace brakvel
{
void applyDrive (juce::AudioBuffer<float>& buffer, int numSamples, float preampDb) noexcept
{
    if (preampDb <= 0.01f)
        return;

    // half the setting in dB drives the tanh: 24 dB gives a gain of about 3.98
    const float gain = juce::Decibels::decibelsToGain (preampDb * 0.5f);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
            samples[i] = tanhOf (gain * samples[i]);
    }
}
} // namespace brakvel
