#pragma once

#include "AudioOutput.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace brakvel::render
{
// An audio file read a block at a time: WAV, AIFF, FLAC or Ogg Vorbis, from a
// file or from standard input ("-", copied to a temporary file first, since the
// readers seek). Message thread opens it; the render thread reads it.
class AudioInput
{
public:
    AudioInput();
    ~AudioInput();

    // Empty on success, else the one-line reason.
    juce::String open (const juce::File& file, bool standardInput);

    // The next `length` samples into channels [0, channels()) of `block`.
    bool readNext (juce::AudioBuffer<float>& block, int length);

    juce::int64 length() const { return reader->lengthInSamples; }
    int channels() const { return (int) reader->numChannels; }
    double sampleRate() const { return reader->sampleRate; }
    int bitsPerSample() const { return (int) reader->bitsPerSample; }
    juce::String formatName() const { return reader->getFormatName(); }
    juce::String name() const { return displayName; }

    // The file the samples come from (the temporary copy for standard input).
    juce::File source() const { return sourceFile; }

    // Samples the header promised that the file does not hold (read as silence).
    juce::int64 missingSamples() const;

private:
    class CountingStream;

    juce::AudioFormatManager formats;
    std::unique_ptr<juce::TemporaryFile> spooled;
    std::unique_ptr<InterruptCleanup> spooledCleanup;
    std::unique_ptr<juce::AudioFormatReader> reader;
    CountingStream* counting = nullptr; // owned by the reader
    juce::File sourceFile;
    juce::String displayName;
    juce::int64 position = 0;
};

// Why a WAV file's encoding cannot be read ("64-bit float", "µ-law", ...), or
// empty when the file is not a WAV file or its encoding is one we read.
juce::String unsupportedWavEncoding (const juce::File& file);
} // namespace brakvel::render
