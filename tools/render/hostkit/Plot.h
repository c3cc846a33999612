#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace brakvel::host
{
struct PlotTrack
{
    juce::String title;
    const juce::AudioBuffer<float>* samples;
};

// Input and output side by side, each a waveform above a spectrogram.
juce::Image plotInputOutput (const PlotTrack& input, const PlotTrack& output, double sampleRate);

// One row per track (waveform left, spectrogram right), stacked top to bottom.
juce::Image plotStack (const std::vector<PlotTrack>& tracks, double sampleRate);

// Empty result on success, else the reason.
juce::String writePng (const juce::Image& image, const juce::File& file);
} // namespace brakvel::host
