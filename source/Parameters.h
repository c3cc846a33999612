#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brakvel
{
// The parameter IDs. Hosts store automation and projects under these names:
// they never change.
namespace ID
{
inline constexpr const char* reverb = "reverb";
inline constexpr const char* lofi = "lofi";
inline constexpr const char* input = "input";
inline constexpr const char* predelay = "predelay";
inline constexpr const char* length = "length";
inline constexpr const char* width = "width";
inline constexpr const char* preamp = "preamp";
inline constexpr const char* noise = "noise";
inline constexpr const char* flutter = "flutter";
inline constexpr const char* space = "space";
inline constexpr const char* output = "output";
} // namespace ID

// Host order.
inline constexpr std::array<const char*, 11> parameterOrder { ID::reverb, ID::lofi, ID::input, ID::predelay,
                                                              ID::length, ID::width, ID::preamp, ID::noise,
                                                              ID::flutter, ID::space, ID::output };

constexpr int parameterVersion = 1;

// spaceChoices: the names of the thirty spaces, the items of `space`.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const juce::StringArray& spaceChoices);

// The plain values of one block, read once at its start.
struct ParameterValues
{
    float reverb, lofi, input, predelay, length, width, preamp, noise, flutter, space, output;
};

// Pointers to the tree's atomics, looked up once at construction.
class ParameterReader
{
public:
    explicit ParameterReader (juce::AudioProcessorValueTreeState& tree);
    ParameterValues read() const noexcept;

private:
    std::atomic<float>*reverb, *lofi, *input, *predelay, *length, *width, *preamp, *noise, *flutter, *space, *output;
};
} // namespace brakvel
