#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace brakvel::host
{
// What a plot needs of a signal, gathered a block at a time so that a file of
// any length is plotted in the same memory: per column the extremes of each
// channel, and a short mono frame around the column's centre for the spectrogram.
class PlotSignal
{
public:
    static constexpr int columns = 720;
    static constexpr int frameLength = 2048;

    // `span`: the samples the plot's width stands for (tracks shown together share it)
    PlotSignal (juce::int64 span, int numChannels);

    // The next `length` samples of the signal, in order.
    void add (const juce::AudioBuffer<float>& block, int length);

    static PlotSignal fromBuffer (const juce::AudioBuffer<float>& samples, juce::int64 span);

    juce::int64 span, length = 0;
    int channels;
    float peak = 0.0f;
    std::vector<juce::Range<float>> extremes[2]; // per column; empty until a sample lands in it
    std::vector<bool> reached; // per column: the signal reaches it
    std::vector<std::vector<float>> frames; // per column, frameLength mono samples

private:
    juce::int64 centreOf (int column) const { return (juce::int64) column * span / columns; }
    int firstOpenFrame = 0;
};

struct PlotTrack
{
    juce::String title;
    const PlotSignal* signal;
};

// Input and output side by side, each a waveform above a spectrogram.
juce::Image plotInputOutput (const PlotTrack& input, const PlotTrack& output, double sampleRate);

// One row per track (waveform left, spectrogram right), stacked top to bottom.
juce::Image plotStack (const std::vector<PlotTrack>& tracks, double sampleRate);

// The image as PNG; false when it cannot be encoded.
bool encodePng (const juce::Image& image, juce::MemoryBlock& png);

// Encodes and writes the image under a temporary name, every write checked,
// then renames it into place. Empty result on success, else the reason.
juce::String writePng (const juce::Image& image, const juce::File& file);
} // namespace brakvel::host
