#pragma once

#include "AudioOutput.h"
#include "responses/AudioReader.h"

namespace brakvel::render
{
// The input file, read a block at a time through AudioReader: a regular file
// by its path; standard input, a FIFO or a process substitution copied first
// to a temporary file (the plot reads the input twice), up to a size limit.
// Message thread opens it; the render thread reads it.
class AudioInput
{
public:
    AudioInput();
    ~AudioInput();

    // Empty on success, else the one-line reason.
    juce::String open (const juce::File& file, bool standardInput);

    // The next frames, at most `length`, into channels [0, channels()) of
    // `block`; fewer at the end of the data, -1 when it cannot be read.
    int readNext (juce::AudioBuffer<float>& block, int length);

    // The length the headers give, which the data may not bear out (for the
    // progress and a streamed header); delivered() is what was read.
    juce::int64 expectedLength() const { return reader.expectedLength(); }
    juce::int64 delivered() const { return reader.delivered(); }
    int channels() const { return reader.channels(); }
    double sampleRate() const { return reader.sampleRate(); }
    int bitsPerSample() const { return reader.bitsPerSample(); }
    juce::String formatName() const { return reader.formatName(); }
    juce::String name() const { return displayName; }

    // Where headers and data disagree, one line each (complete once read to the end).
    juce::StringArray notes() const { return reader.notes(); }

    // The file the samples come from (the temporary copy for a stream).
    juce::File source() const { return sourceFile; }

    // The most a stream may hold: its copy must not fill the temporary folder.
    static constexpr juce::int64 largestStream = (juce::int64) 16 << 30;

private:
    juce::String spool (int descriptor);

    AudioReader reader;
    std::unique_ptr<juce::TemporaryFile> spooled;
    std::unique_ptr<InterruptCleanup> spooledCleanup;
    juce::File sourceFile;
    juce::String displayName;
};
} // namespace brakvel::render
