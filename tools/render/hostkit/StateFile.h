#pragma once

#include "CheckedWrite.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace brakvel::host
{
// The plug-in's state as the host saves it (getStateInformation on the hosted
// instance), written to a file. Message thread. Empty result or the reason.
juce::String saveState (juce::AudioPluginInstance& instance, const juce::File& file);

// Restores a file written by saveState (setStateInformation on the hosted
// instance). A bare plug-in block (its "PARAMS" document) is accepted too and
// handed to the plug-in's component. The file is read by the plug-in's own
// state parser, and the host is handed a block we wrote from what it found.
// Message thread. Empty result, or the reason (a damaged state included).
juce::String loadState (juce::AudioPluginInstance& instance, const juce::File& file);

// Hands the plug-in's own block (its "PARAMS" document, as the plug-in saves it)
// to the hosted VST3's component, as a host restores it. Message thread.
void restorePluginBlock (juce::AudioPluginInstance& instance, const juce::MemoryBlock& block);

// What became of a state file handed to loadState.
struct StateLoad
{
    juce::String error; // the file is not a state file at all (nothing was restored)
    juce::String damage; // its frame is whole but its text is not: what the plug-in ignored
};

// loadState, and then a look at what the plug-in took: a file whose frame is
// valid but whose text is damaged (not XML, or settings the plug-in did not
// restore as written) is reported in `damage`, not refused; a hostile file (too
// large, too deep, processing instructions, entities) or one that names none of
// Brakvel's parameters is refused in `error`.
StateLoad loadStateChecked (juce::AudioPluginInstance& instance, const juce::File& file);

// The plug-in's own block inside a hosted state (the component's state), or empty.
juce::MemoryBlock componentState (const juce::MemoryBlock& hostedState);
} // namespace brakvel::host
