/*
 * Splits each stereo pair into mid and side, scales the side and recombines the two in place, so
 * left plus right stays the same at any width.
 */
#include "StereoWidth.h"

namespace brakvel
{
void StereoWidth::process (const juce::dsp::AudioBlock<float>& block) const noexcept
{
    if (block.getNumChannels() != 2)
        return;

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    const int numSamples = (int) block.getNumSamples();
    const float sideGain = width; // a local: the loop's writes cannot change it

    for (int i = 0; i < numSamples; ++i)
    {
        const float mid = (left[i] + right[i]) * 0.5f;
        // At width 0.5, left 1 and right 0 give mid 0.5 and side 0.25, so 0.75 and 0.25 come out.
        const float side = (left[i] - right[i]) * 0.5f * sideGain;
        left[i] = mid + side;
        right[i] = mid - side;
    }
}
} // namespace brakvel
