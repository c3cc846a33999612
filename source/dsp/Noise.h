#pragma once

#include <juce_dsp/juce_dsp.h>

namespace brakvel
{
// White noise added to the final mix. Both generators share one seed and
// advance together, so the noise sits in the centre of the image.
class NoiseSource
{
public:
    // Seeds afresh from the system's generator: every start sounds its own noise.
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;

    // Back to the seed of the last preparation (or reseed): the sequence starts over.
    void reset() noexcept;

    void reseed (juce::int64 seed) noexcept;

    // amount 0..1; adds nothing at 0.0001 or less. Adds to the first two channels.
    void process (const juce::dsp::AudioBlock<float>& block, float amount) noexcept;

private:
    juce::Random noiseRandomLeft, noiseRandomRight;
    juce::int64 seed = 0;
};
} // namespace brakvel
