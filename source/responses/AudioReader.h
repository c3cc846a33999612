#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace brakvel
{
// The audio in a stream, decoded in order, its length taken from the data and
// never from a header alone: WAV (RIFF, RF64) and AIFF/AIFC through their
// chunks (the data runs as far as the file really holds it), FLAC through
// libFLAC frame by frame (what the frames hold, whatever STREAMINFO says), Ogg
// Vorbis through the framework's reader. Nothing is ever padded with silence.
// Where a header disagrees with the data, `notes` says so in one line each.
class AudioReader
{
public:
    AudioReader();
    ~AudioReader();

    // Reads the headers; `name` is how messages call the input. Empty, or the
    // one-line reason the stream cannot be read.
    juce::String open (std::unique_ptr<juce::InputStream> stream, const juce::String& name);

    // The next frames into channels [0, channels()) of `block`, at most `count`.
    // Returns the frames delivered: fewer than `count` only at the end of the
    // data; -1 when the stream cannot be read.
    int read (juce::AudioBuffer<float>& block, int count);

    int channels() const { return numChannels; }
    double sampleRate() const { return rate; }
    int bitsPerSample() const { return bits; }
    juce::String formatName() const { return format; }

    // The frames the data holds when the container tells it (WAV, AIFF, Ogg);
    // for FLAC what its header states, which read() may not bear out.
    juce::int64 expectedLength() const { return expected; }
    bool lengthIsExact() const { return exact; }

    // The frames read() has delivered so far.
    juce::int64 delivered() const { return position; }

    // Disagreements between header and data found so far, one line each; FLAC's
    // are known once read() has met the end.
    juce::StringArray notes() const;

private:
    class Decoder;
    class PcmDecoder;
    class FlacDecoder;
    class FrameworkDecoder;

    std::unique_ptr<Decoder> decoder;
    juce::String name, format;
    int numChannels = 0, bits = 0;
    double rate = 0.0;
    juce::int64 expected = 0, position = 0;
    bool exact = true;
    juce::StringArray headerNotes;
};
} // namespace brakvel
