#pragma once

#include "spaces/SpaceFacts.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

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

// The plain values of one block, read once at its start.
struct ParameterValues
{
    float reverb, lofi, input, predelay, length, width, preamp, noise, flutter, space, output;
};

// One parameter: its ID, name, plain range, default, unit and where its value
// goes in ParameterValues. `space` is the choice of the spaces (its range is
// the catalogue's indices) and has no unit. The table below is the one list of
// the parameters: the layout, the block's values, the host order, the LV2 units
// and brakvel-render's options all follow it (docs/adding-a-parameter.md).
struct ParameterSpec
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
    const char* unit;
    float ParameterValues::*value;
};

// Every parameter, in host order.
inline constexpr std::array<ParameterSpec, 11> parameterSpecs { {
    { ID::reverb, "Reverb", 0.0f, 100.0f, 50.0f, "%", &ParameterValues::reverb },
    { ID::lofi, "Lo-Fi", 0.0f, 100.0f, 0.0f, "%", &ParameterValues::lofi },
    { ID::input, "Input", -24.0f, 24.0f, 0.0f, "dB", &ParameterValues::input },
    { ID::predelay, "PreDelay", 1.0f, 200.0f, 20.0f, "ms", &ParameterValues::predelay },
    { ID::length, "Length", 1.0f, 100.0f, 100.0f, "%", &ParameterValues::length },
    { ID::width, "Width", 0.0f, 100.0f, 100.0f, "%", &ParameterValues::width },
    { ID::preamp, "Preamp", 0.0f, 24.0f, 0.0f, "dB", &ParameterValues::preamp },
    { ID::noise, "Noise", 0.0f, 100.0f, 0.0f, "%", &ParameterValues::noise },
    { ID::flutter, "Flutter", 0.0f, 100.0f, 0.0f, "%", &ParameterValues::flutter },
    { ID::space, "Space", 0.0f, (float) (numSpaces - 1), 0.0f, "", &ParameterValues::space },
    { ID::output, "Output", -24.0f, 24.0f, 0.0f, "dB", &ParameterValues::output },
} };

// Host order.
inline constexpr std::array<const char*, parameterSpecs.size()> parameterOrder = []
{
    std::array<const char*, parameterSpecs.size()> ids {};
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = parameterSpecs[i].id;
    return ids;
}();

constexpr int parameterVersion = 1;

// spaceChoices: the names of the thirty spaces, the items of `space`.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const juce::StringArray& spaceChoices);

// Pointers to the tree's atomics, looked up once at construction.
class ParameterReader
{
public:
    explicit ParameterReader (juce::AudioProcessorValueTreeState& tree);
    ParameterValues read() const noexcept;

private:
    std::array<std::atomic<float>*, parameterSpecs.size()> values {};
};

// What the chain reads: every value finite and within its range. Hosts and
// automation curves do send NaN and infinities; such a value keeps the last
// finite one of its parameter (the default before any), so one bad block
// leaves nothing behind.
class FiniteParameterValues
{
public:
    FiniteParameterValues() noexcept;
    ParameterValues apply (const ParameterValues& raw) noexcept;

private:
    ParameterValues lastFinite;
};
} // namespace brakvel
