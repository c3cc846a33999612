#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brakvel::host
{
// The Brakvel.vst3 bundle to load: the one $BRAKVEL_VST3_BUNDLE names, else
// PREFIX/lib/vst3/Brakvel.vst3 for a program installed in PREFIX/bin, else the
// one of the build tree this program was built in.
juce::File defaultBundle();

// Loads the bundle through JUCE's VST3 hosting, as a DAW does (message thread).
// Null with a one-line reason in `error` when it cannot.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle,
                                                       double sampleRate,
                                                       int blockSize,
                                                       juce::String& error);

// The Brakvel.lv2 bundle, found the same way ($BRAKVEL_LV2_BUNDLE,
// PREFIX/lib/lv2/Brakvel.lv2, the build tree's).
juce::File defaultLv2Bundle();

// Loads an LV2 bundle through JUCE's LV2 hosting: the bundle's folder is
// searched and the plug-in with this URI instantiated. JUCE's LV2 hosting
// reads ~/.lv2 and the system folders first: lilv keeps the first bundle it
// meets for a URI, so a copy installed there wins over `bundle`.
std::unique_ptr<juce::AudioPluginInstance> loadLv2Plugin (const juce::File& bundle,
                                                          const juce::String& uri,
                                                          double sampleRate,
                                                          int blockSize,
                                                          juce::String& error);

// Mono in / stereo out for one input channel, stereo / stereo for two.
// False when the plug-in declines the layout.
bool setInputChannels (juce::AudioPluginInstance& instance, int numInputChannels);

// Offline bounce set-up (message thread): non-realtime, then prepared. Call it
// after restoring state and setting parameters: the plug-in then builds the
// chosen space while preparing, and the render starts in it.
void prepareForOfflineRender (juce::AudioPluginInstance& instance, double sampleRate, int blockSize);
} // namespace brakvel::host
