#pragma once

#include <juce_core/juce_core.h>

namespace brakvel::host
{
// The most a state file may hold. Ours are a few kilobytes, or up to about 170 MB
// with an imported response (30 s of stereo float at 384 kHz, in base 64 twice);
// anything beyond this is not one of them, and is refused before it is parsed.
inline constexpr juce::int64 largestStateFile = (juce::int64) 1 << 28;

// What a state file holds, read through the plug-in's own state parser (expat,
// with its limits): never through the framework's XML parser.
struct StateContents
{
    juce::String error; // refused (not a state, hostile, not Brakvel's): the one-line reason
    juce::String damage; // its frame is whole, its text is not: the plug-in would ignore it
    juce::MemoryBlock pluginBlock; // the plug-in's own block (inside a host's wrapper, or the file itself)
    juce::MemoryBlock controllerText; // the wrapper's controller state, base64 as written, if any
    juce::StringPairArray values; // the plug-in's parameters as written: ID -> value text
};

// Reads the bytes of a state file called `name` (for the messages): either the
// block a host saves around the plug-in's, or a bare plug-in block.
StateContents readState (const void* data, size_t size, const juce::String& name);

// The block a host hands back to the plug-in, written by us from what readState
// found (so that the host's own parser only ever sees a document we wrote).
juce::MemoryBlock hostedStateFor (const StateContents& contents);

// The plug-in's own block inside a hosted state, or empty.
juce::MemoryBlock pluginBlockOf (const juce::MemoryBlock& hostedState);

// The parameters in one of the plug-in's own blocks (ID -> value text); false
// when the block does not parse.
bool parametersOf (const juce::MemoryBlock& pluginBlock, juce::StringPairArray& values);
} // namespace brakvel::host
