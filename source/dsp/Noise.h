#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace brakvel
{
// White noise added to the final mix. Both generators share one seed and
// advance together, so the noise sits in the centre of the image.
class NoiseSource
{
public:
    void reseed (juce::int64 seed) noexcept;

    // amount 0..1; adds nothing at 0.0001 or less.
    void process (juce::AudioBuffer<float>& buffer, int numSamples, float amount) noexcept;

private:
    juce::Random noiseRandomLeft, noiseRandomRight;
};
} // namespace brakvel
