#pragma once

#include <juce_dsp/juce_dsp.h>

namespace brakvel
{
// Mid/side width of a stereo signal: 1 leaves it as it is, 0 makes it mono.
// Holds no state; prepare and reset are there for the shape every stage shares.
class StereoWidth
{
public:
    void prepare (const juce::dsp::ProcessSpec&) noexcept {}
    void reset() noexcept {}

    // The width the following blocks get, 0..1.
    void setWidth (float newWidth) noexcept { width = newWidth; }

    // Only a block of exactly two channels is touched.
    void process (const juce::dsp::AudioBlock<float>& block) const noexcept;

private:
    float width = 1.0f;
};
} // namespace brakvel
