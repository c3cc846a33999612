#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace brakvel::host
{
// One of the plug-in's parameters as the host sees it, in plain units.
struct HostedParameter
{
    juce::String id; // the plug-in's parameter ID ("reverb", ...)
    juce::String name; // the name the host shows ("Reverb", ...)
    float minimum = 0.0f, maximum = 1.0f, defaultValue = 0.0f;
    juce::String unit;
    juce::StringArray choices; // the items of a choice parameter, else empty
    juce::AudioProcessorParameter* parameter = nullptr;

    bool isChoice() const { return ! choices.isEmpty(); }
    float toNormalised (float plain) const;
    float toPlain (float normalised) const;
    juce::String formatPlain (float plain) const;
};

// The hosted plug-in's parameters, keyed by the plug-in's IDs. Everything is
// learnt through the plug-in boundary (VST3 or LV2): IDs from the host-side
// parameter IDs, ranges from the value texts. Build it on the message thread.
class HostedParameters
{
public:
    explicit HostedParameters (juce::AudioPluginInstance& instance);

    const std::vector<HostedParameter>& all() const noexcept { return parameters; }
    // by ID, in any case ("Reverb" finds reverb)
    const HostedParameter* find (const juce::String& id) const;
    juce::StringArray ids() const;

    // The space names, in catalogue order.
    juce::StringArray spaceNames() const;

    // A space by name (any case, '_' for ' ') or index; -1 if there is none.
    int findSpace (const juce::String& nameOrIndex) const;

    // Reads a plain value given on the command line for a parameter: a number,
    // with or without its unit ("50", "50%", "40 ms"), or for `space` a name or
    // index. Empty result on success, else the reason.
    juce::String parseValue (const HostedParameter& parameter, const juce::String& text, float& plain) const;

    // Sets a plain value through the host's parameter path.
    static void set (const HostedParameter& parameter, float plain);

private:
    std::vector<HostedParameter> parameters;
};

// The VST3 parameter ID JUCE's client derives from a parameter ID string.
juce::uint32 vst3ParameterIdFor (const juce::String& parameterId);
} // namespace brakvel::host
