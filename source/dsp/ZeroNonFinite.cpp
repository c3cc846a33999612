/*
 * Overwrites non-finite samples with zero in place, channel by channel, judging each by its bit
 * pattern.
 */
#include "ZeroNonFinite.h"

#include <cstdint>
#include <cstring>

namespace brakvel
{
void zeroNonFinite (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
        {
            // The integer test holds even under fast-math options, which let a compiler assume
            // that NaN never occurs.
            std::uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof (bits));
            // all exponent bits set: infinity or NaN
            const bool finite = (bits & 0x7f800000u) != 0x7f800000u;
            samples[i] = finite ? samples[i] : 0.0f;
        }
    }
}
} // namespace brakvel
