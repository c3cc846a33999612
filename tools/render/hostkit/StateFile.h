#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brakvel::host
{
// The plug-in's state as the host saves it (getStateInformation on the hosted
// instance), written to a file. Message thread. Empty result or the reason.
juce::String saveState (juce::AudioPluginInstance& instance, const juce::File& file);

// Restores a file written by saveState (setStateInformation on the hosted
// instance). A bare plug-in block (its "PARAMS" document) is accepted too and
// handed to the plug-in's component. Message thread. Empty result or the reason.
juce::String loadState (juce::AudioPluginInstance& instance, const juce::File& file);

// The plug-in's own block inside a hosted state (the component's state), or empty.
juce::MemoryBlock componentState (const juce::MemoryBlock& hostedState);
} // namespace brakvel::host
