#include "Drive.h"

#include "RunLength.h"

#include <cmath>

namespace brakvel
{
void Drive::process (const juce::dsp::AudioBlock<float>& block) const noexcept
{
    if (preampDb <= offAtOrBelowDb)
        return;

    // half the setting in dB drives the tanh: 24 dB gives a gain of about 3.98
    const float gain = juce::Decibels::decibelsToGain (preampDb * 0.5f);
    const int numSamples = (int) block.getNumSamples();

    // A run of samples at a time, each loop over it several samples at once: a
    // run that stays near zero (as quiet passages do) needs only the polynomial,
    // any other (a NaN too) takes the whole tanh. Either way each sample comes out
    // as tanhOf would give it.
    for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
    {
        auto* channelSamples = block.getChannelPointer (channel);

        for (int start = 0; start < numSamples; start += runLength)
        {
            auto* samples = channelSamples + start;
            const int length = juce::jmin (runLength, numSamples - start);
            int beyondNearZero = 0;

            for (int i = 0; i < length; ++i)
            {
                samples[i] *= gain;
                beyondNearZero |= std::abs (samples[i]) < nearZeroLimit ? 0 : 1;
            }

            if (beyondNearZero == 0)
            {
                for (int i = 0; i < length; ++i)
                    samples[i] = tanhNearZero (samples[i]);
            }
            else
            {
                for (int i = 0; i < length; ++i)
                    samples[i] = tanhOf (samples[i]);
            }
        }
    }
}
} // namespace brakvel
