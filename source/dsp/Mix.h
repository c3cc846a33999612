#pragma once

#include <juce_dsp/juce_dsp.h>

namespace brakvel
{
// Non-finite samples (NaN, infinity) become 0, so one bad sample from upstream
// cannot poison the delay line, the filters and the convolution history.
void zeroNonFinite (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

// Mid/side width of a stereo signal: 1 leaves it as it is, 0 makes it mono.
// Holds no state; prepare and reset are there for the shape every stage shares.
class StereoWidth
{
public:
    void prepare (const juce::dsp::ProcessSpec&) noexcept {}
    void reset() noexcept {}

    // Only a block of exactly two channels is touched.
    void process (const juce::dsp::AudioBlock<float>& block, float width) const noexcept;
};

// The wet and the dry signal blended: wet = wet * mix + dry * (1 - mix), channel
// by channel over the channels both blocks have. dry is scaled in place. Holds no state.
class DryWetMix
{
public:
    void prepare (const juce::dsp::ProcessSpec&) noexcept {}
    void reset() noexcept {}

    void process (const juce::dsp::AudioBlock<float>& wet, const juce::dsp::AudioBlock<float>& dry, float mix) const noexcept;
};
} // namespace brakvel
