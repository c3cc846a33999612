#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace brakvel::host
{
struct AudioFile
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
};

// Reads a WAV file; empty result on success, else the reason.
juce::String readWav (const juce::File& file, AudioFile& audio);

// Writes a WAV file into a temporary file next to `target` and renames it only
// once it is complete, so a failed run leaves nothing behind.
juce::String writeWavAtomically (const juce::File& target, const juce::AudioBuffer<float>& samples,
                                 double sampleRate, int bitsPerSample);

// True when both paths name the same file (symbolic links and "." resolved).
bool isSameFile (const juce::File& a, const juce::File& b);
} // namespace brakvel::host
