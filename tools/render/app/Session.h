#pragma once

#include "HostedParameters.h"

namespace brakvel::render
{
// A loaded plug-in and its parameters as the host sees them.
struct Session
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<host::HostedParameters> parameters;

    // by the plug-in's ID; the ID must be one of its parameters
    void setValue (const juce::String& id, float plain) const;
};

// Loads the bundle; throws RenderError when it cannot. Message thread.
Session openSession (const juce::File& bundle, double sampleRate, int blockSize);
} // namespace brakvel::render
