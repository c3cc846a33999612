#pragma once

#include "Automation.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace brakvel::host
{
struct RenderSettings
{
    int blockSize = 512;
    std::optional<double> tailSeconds; // else the tail the plug-in reports
    std::vector<AutomationLane> automation;
    // where the input's first sample lies on the host's timeline (samples), as a
    // DAW that bounces a region later in its session tells the plug-in
    juce::int64 startPosition = 0;
};

struct RenderResult
{
    juce::AudioBuffer<float> output; // stereo: the input's length plus the tail
    double tailSeconds = 0.0;
    double wallSeconds = 0.0;
};

// The render's input and output, a block at a time (called on the render thread).
struct RenderStream
{
    juce::int64 inputLength = 0; // samples
    int inputChannels = 2; // one or two

    // fills channels [0, inputChannels) of `block` with the next `length` input samples
    std::function<bool (juce::AudioBuffer<float>& block, int length)> read;

    // takes the next `length` stereo output samples
    std::function<bool (const juce::AudioBuffer<float>& block, int length)> write;
};

struct StreamResult
{
    juce::int64 outputLength = 0; // samples written
    double tailSeconds = 0.0;
    double wallSeconds = 0.0;
    bool completed = false; // false when `read` or `write` returned false
};

// Renders a stream the way renderOffline renders a buffer, holding only a block
// of it at a time: memory stays the same whatever the length.
StreamResult renderOfflineStream (juce::AudioPluginInstance& instance,
                                  const RenderStream& stream,
                                  double sampleRate,
                                  const RenderSettings& settings,
                                  const std::function<void (float)>& progress = {});

// Renders `input` (one or two channels) through a prepared instance the way a
// DAW bounces: blocks on a render thread, automation written between blocks
// through the host's parameter path, while this thread (the message thread) keeps
// the plug-in's message loop turning. The instance must be fresh from
// prepareForOfflineRender (and any set-up done on the message thread).
// `progress` (0..1) is called on the message thread.
RenderResult renderOffline (juce::AudioPluginInstance& instance,
                            const juce::AudioBuffer<float>& input,
                            double sampleRate,
                            const RenderSettings& settings,
                            const std::function<void (float)>& progress = {});

// Sets every lane's value at time 0 (message thread), before rendering starts:
// the set-up a DAW does before it starts playback.
void applyAutomationStart (const std::vector<AutomationLane>& automation);
} // namespace brakvel::host
