#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace brakvel
{
// The rates a file may have, and the longest response taken (at the file's own rate).
inline constexpr double lowestImportRate = 8000.0;
inline constexpr double highestImportRate = 384000.0;
inline constexpr double longestImportSeconds = 30.0;

// A response the user imported, as the project keeps it: the file's first two
// channels at the file's own rate, and the same audio as the lossless block the
// state embeds. What plays is decoded from that block, so an instance that
// restores the state plays exactly what the one that imported it played.
// Immutable once made: instances and threads share it by shared_ptr.
struct ImportedResponse
{
    juce::String name; // the file's name, as the editor lists it
    double sampleRate = 0.0; // the file's rate
    int fileChannels = 0; // the channels the file had (only the first two are kept)
    bool reversed = false; // played backwards
    // one or two channels at sampleRate, and the same as a FLAC (integer
    // sources) or float WAV file; shared by the reversed and unreversed copies
    std::shared_ptr<const juce::AudioBuffer<float>> audio;
    std::shared_ptr<const juce::MemoryBlock> embedded;
    juce::uint64 contentHash = 0; // of the embedded block, so equal imports share their spectra

    // The same response played the given way round (shares the audio).
    std::shared_ptr<const ImportedResponse> withReversed (bool reverse) const;
};

// What an import gave: the response, or the one-line reason it was refused;
// and a remark worth showing even on success (channels left out).
struct ImportResult
{
    std::shared_ptr<const ImportedResponse> response;
    juce::String error;
    juce::String remark;
};

// Decodes, checks and keeps a file the user picked or dropped (never on the
// audio thread; it takes as long as decoding and encoding the file). Refused:
// anything that is not WAV, AIFF, FLAC or Ogg Vorbis, a header that disagrees
// with its data (truncated or lying), no frames, a rate outside 8 kHz .. 384 kHz,
// more than 30 s, a sample that is not finite, or silence.
ImportResult importResponse (std::unique_ptr<juce::InputStream> stream, const juce::String& name, bool reversed);
ImportResult importResponseFile (const juce::File& file, bool reversed);

// The response from a block a state embedded (the same checks).
ImportResult importEmbedded (const juce::MemoryBlock& embedded, const juce::String& name, double statedRate, bool reversed);

} // namespace brakvel
