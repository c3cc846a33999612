#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brakvel::render
{
// Empty when NAME names a factory preset (any case, '_' for ' ', or its file
// name), else the one-line reason.
juce::String checkPresetName (const juce::String& name);

// Restores the factory preset's state block in the plug-in, as a host restores a
// saved state. The name has passed checkPresetName.
void applyPreset (juce::AudioPluginInstance& instance, const juce::String& name);

// --list-presets: name, space and purpose of every factory preset.
void listPresets();
} // namespace brakvel::render
