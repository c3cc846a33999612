#pragma once

#include "Quantiser.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace brakvel::render
{
enum class OutputType
{
    wav,
    flac
};

// Checks a path the run will write (`kind`: "output", "plot", ...) before
// anything is rendered: only a regular file, or a new one in a folder we can
// write, will do; an existing one is refused under `noClobber`. `target` gets
// where the bytes go (a symbolic link's target, so the link stays).
// Empty, or the one-line reason.
juce::String checkOutputPath (const juce::File& file, const juce::String& kind, bool noClobber, juce::File& target);

// Installs handlers that remove the files still under temporary names when the
// run is interrupted (SIGINT, SIGTERM, SIGHUP), then let the signal end it.
void removeTemporaryFilesOnInterrupt();

// A temporary file the interrupt handlers remove; registered for its lifetime.
class InterruptCleanup
{
public:
    explicit InterruptCleanup (const juce::File& file);
    ~InterruptCleanup();

private:
    int slot = -1;
};

// A finished file is written next to its target under a temporary name and
// renamed over it on commit(), so an interrupted run leaves the old file whole.
// The replaced file's permissions carry over.
class PendingFile
{
public:
    explicit PendingFile (const juce::File& target);

    juce::File temporary() const { return file.getFile(); }
    juce::File target() const { return file.getTargetFile(); }
    juce::String commit();

private:
    juce::TemporaryFile file;
    InterruptCleanup cleanup { file.getFile() };
};

// The rendered audio, written a block at a time: a WAV or FLAC file, or WAV on
// standard output. Integer output goes through a Quantiser (rounded, dithered
// unless `dither` is false); float output is written as it is. WAVs of more
// than 16 bits carry the extensible format chunk. Counts what an integer
// format clips.
class AudioOutput
{
public:
    AudioOutput();
    ~AudioOutput();

    juce::String openFile (const juce::File& target, OutputType kind, int bits, double sampleRate, bool dither);

    // `expectedLength`: the samples the header announces, since a pipe cannot be
    // sought back to fix it; none for a length not known beforehand.
    juce::String openStandardOutput (int bits, double sampleRate, std::optional<juce::int64> expectedLength, bool dither);

    bool write (const juce::AudioBuffer<float>& block, int length);

    // Completes the stream; empty or the reason. `note` gets a warning, if any.
    juce::String finish (juce::String& note);

    // The finished file under its temporary name (files only), and the rename.
    juce::File temporary() const;
    juce::String commit();

    juce::String writeError() const { return error; }
    juce::int64 clippedSamples() const { return clipped; }
    float peak() const { return loudest; }
    bool isInteger() const { return bits < 32; }

private:
    class StandardOutputWav;

    juce::String streamFailure; // the file's first write error: outlives the writer, whose stream sets it
    std::unique_ptr<PendingFile> pending;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::unique_ptr<StandardOutputWav> standardOutput;
    std::unique_ptr<Quantiser> quantiser;
    std::vector<juce::int32> integers[2];
    OutputType type = OutputType::wav;
    juce::String error;
    int bits = 24;
    juce::int64 clipped = 0;
    float loudest = 0.0f;
};
} // namespace brakvel::render
