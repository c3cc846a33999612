#pragma once

#include <juce_dsp/juce_dsp.h>

namespace brakvel
{
// The wet and the dry signal blended: wet = wet * mix + dry * (1 - mix), channel
// by channel over the channels both blocks have. Holds no state; prepare and
// reset are there for the shape every stage shares.
class DryWetMix
{
public:
    void prepare (const juce::dsp::ProcessSpec&) noexcept {}
    void reset() noexcept {}

    // The share of the wet signal the following blocks get, 0..1.
    void setMix (float newMix) noexcept { mix = newMix; }

    // The dry signal of the next block, sample for sample with it. It is scaled
    // in place by the next process, and must outlive it.
    void setDry (const juce::dsp::AudioBlock<float>& newDry) noexcept { dry = newDry; }

    // Blends the dry block into the wet one (without a dry block it does nothing).
    void process (const juce::dsp::AudioBlock<float>& wet) const noexcept;

private:
    float mix = 1.0f;
    juce::dsp::AudioBlock<float> dry;
};
} // namespace brakvel
