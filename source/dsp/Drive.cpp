#include "Drive.h"

#include <cmath>

namespace brakvel
{
void Drive::process (const juce::dsp::AudioBlock<float>& block, float preampDb) const noexcept
{
    if (preampDb <= 0.01f)
        return;

    // half the setting in dB drives the tanh: 24 dB gives a gain of about 3.98
    const float gain = juce::Decibels::decibelsToGain (preampDb * 0.5f);
    const int numSamples = (int) block.getNumSamples();

    for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
    {
        auto* samples = block.getChannelPointer (channel);

        for (int i = 0; i < numSamples; ++i)
            samples[i] = tanhOf (gain * samples[i]);
    }
}
} // namespace brakvel
