#pragma once

#include <juce_dsp/juce_dsp.h>

namespace brakvel
{
// The output level of the chain, ramped over two maximum blocks, as the
// pre-delay's input gain is.
class OutputGain
{
public:
    // Sets the ramp length and settles the gain on its target.
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;
    // Settles the gain on its target.
    void reset() noexcept;

    // The linear gain the following samples ramp to.
    void setGain (float gain) noexcept { level.setTargetValue (gain); }

    // Scales every channel of the block.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

private:
    juce::SmoothedValue<float> level { 1.0f };
};
} // namespace brakvel
