#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brakvel::render
{
// Imports a response file with the plug-in's own import code and hands it to
// the hosted instance inside its state block, as a project that holds it
// would: the plug-in decodes it from there. Empty, or the one-line reason the
// file is refused (the instance then holds what it held).
juce::String applyResponse (juce::AudioPluginInstance& instance, const juce::File& file, bool reverse);
} // namespace brakvel::render
