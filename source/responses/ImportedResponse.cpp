/*
 * Turns an audio file or a kept lossless block into an ImportedResponse, or into a one-line reason
 * for refusal. A new file is decoded and checked, encoded losslessly, and then goes through
 * importEmbedded like a block that was kept earlier, so both paths build the response from the
 * same kind of data. Decoding and checking happen in decodeUnguarded, and the wrappers around it
 * turn exceptions into error texts. Callers should look at `error` first: the response is set only
 * when that is empty.
 */
#include "ImportedResponse.h"

#include "AudioReader.h"
#include "LosslessBlock.h"

#include <cmath>
#include <vector>

namespace brakvel
{
namespace
{
// The decoded first two channels of a stream, checked; or why not.
struct Decoded
{
    // At most two channels, however many the file has; `fileChannels` keeps the original count for
    // the remark to the user. When `error` is set, the rest is not to be used.
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    int fileChannels = 0;
    juce::String error;
};

juce::String readerMessage (const juce::String& message)
{
    // the reader speaks of the tool's "input"; here it is the user's file
    return message.startsWith ("input ") ? "the file " + message.substring (6) : message;
}

Decoded decodeUnguarded (std::unique_ptr<juce::InputStream> stream, const juce::String& name)
{
    Decoded result;
    AudioReader reader;

    if (const auto error = reader.open (std::move (stream), name); error.isNotEmpty())
    {
        result.error = readerMessage (error);
        return result;
    }

    const double rate = reader.sampleRate();

    // Written as a negated range so that a NaN rate, for which every comparison is false, is
    // refused as well. It has to come before the length limit, which is computed from the rate.
    if (! (rate >= lowestImportRate && rate <= highestImportRate))
    {
        result.error = name + " runs at " + juce::String (rate, 0) + " Hz; responses from " + juce::String ((int) (lowestImportRate / 1000.0))
                       + " kHz to " + juce::String ((int) (highestImportRate / 1000.0)) + " kHz are taken";
        return result;
    }

    if (reader.channels() < 1)
    {
        result.error = name + " has no channels";
        return result;
    }

    const int kept = juce::jmin (2, reader.channels());
    const auto longest = (juce::int64) std::floor (longestImportSeconds * rate);
    std::vector<std::vector<float>> channels ((size_t) kept);

    // The expected length may be no more than a header's claim, so it is clamped to the longest
    // import before memory is set aside. It only saves reallocation; the vectors grow by what is
    // really read.
    for (auto& channel : channels)
        channel.reserve ((size_t) juce::jlimit ((juce::int64) 0, longest, reader.expectedLength()));

    // a file of many channels is read in shorter blocks: the same memory for any count
    const int blockLength = juce::jmax (16, 131072 / juce::jmax (2, reader.channels()));
    juce::AudioBuffer<float> block (juce::jmax (2, reader.channels()), blockLength);

    for (;;)
    {
        const int frames = reader.read (block, blockLength);

        if (frames < 0)
        {
            result.error = name + " is damaged: its audio cannot be read to the end";
            return result;
        }

        // Tested before the samples are stored, so the vectors never grow past the limit even if
        // the header stated a shorter length.
        if (reader.delivered() > longest)
        {
            const juce::String seconds ((int) longestImportSeconds);
            result.error = name + " is longer than " + seconds + " s; responses of up to " + seconds + " s are taken";
            return result;
        }

        for (int channel = 0; channel < kept; ++channel)
            channels[(size_t) channel].insert (channels[(size_t) channel].end(), block.getReadPointer (channel), block.getReadPointer (channel) + frames);

        // A short block marks the end. When the length is an exact multiple of the block, one more
        // read returns 0 frames and ends the loop here.
        if (frames < blockLength)
            break;
    }

    // Asked only after the loop, because FLAC's notes depend on having read to the end. Any note
    // refuses the import, and the first one is shown.
    if (const auto notes = reader.notes(); ! notes.isEmpty())
    {
        // a header that disagrees with its data: truncated, or lying about its length
        result.error = readerMessage (notes[0]);
        return result;
    }

    const auto length = (int) channels[0].size();

    if (length == 0)
    {
        result.error = name + " holds no audio";
        return result;
    }

    result.audio.setSize (kept, length);
    float peak = 0.0f;

    for (int channel = 0; channel < kept; ++channel)
    {
        const auto& samples = channels[(size_t) channel];

        for (const float sample : samples)
        {
            // Float files can carry such values. They are refused before they reach `peak`, where
            // a NaN would make the comparison unreliable.
            if (! std::isfinite (sample))
            {
                result.error = name + " holds samples that are not numbers (NaN or infinite)";
                return result;
            }

            peak = juce::jmax (peak, std::abs (sample));
        }

        result.audio.copyFrom (channel, 0, samples.data(), length);
    }

    // The peak covers all kept channels, so a file with one silent channel still passes.
    if (peak <= 0.0f)
    {
        result.error = name + " is silent: there is nothing to play";
        return result;
    }

    result.rate = rate;
    result.fileChannels = reader.channels();
    return result;
}

// A failure to allocate (memory exhausted) is a refusal like any other: it must
// not leave the importer's thread, nor the host's thread restoring a state.
Decoded decodeChecked (std::unique_ptr<juce::InputStream> stream, const juce::String& name)
{
    try
    {
        return decodeUnguarded (std::move (stream), name);
    }
    catch (const std::exception&)
    {
        Decoded failed;
        failed.error = name + " could not be read: not enough memory";
        return failed;
    }
}

// Runs over the encoded bytes, not the samples, so identical blocks get the same hash whatever
// their name or direction.
juce::uint64 hashOf (const juce::MemoryBlock& block) noexcept
{
    // FNV-1a, 64 bits
    juce::uint64 hash = 14695981039346656037ull;

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    for (size_t i = 0; i < block.getSize(); ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;

    return hash;
}

ImportResult keepDecoded (const juce::MemoryBlock& embedded, const juce::String& name, double statedRate, bool reversed)
{
    ImportResult result;
    // `false` makes the stream read from `embedded` without copying it; the block outlives the
    // stream, which is gone when the decoding returns.
    auto decoded = decodeChecked (std::make_unique<juce::MemoryInputStream> (embedded, false), name);

    if (decoded.error.isNotEmpty())
    {
        result.error = decoded.error;
        return result;
    }

    auto response = std::make_shared<ImportedResponse>();
    response->name = name;
    // the file's own rate, which a container may have rounded
    response->sampleRate = statedRate >= lowestImportRate && statedRate <= highestImportRate ? statedRate : decoded.rate;
    // This is the block's own count, two at most; importResponse replaces it with the source
    // file's.
    response->fileChannels = decoded.audio.getNumChannels();
    response->reversed = reversed;
    response->audio = std::make_shared<const juce::AudioBuffer<float>> (std::move (decoded.audio));
    response->embedded = std::make_shared<const juce::MemoryBlock> (embedded);
    response->contentHash = hashOf (embedded);
    result.response = std::move (response);
    return result;
}

} // namespace

// The samples are not turned round: the copy shares audio and block with the original and differs
// only in the flag, so switching direction is cheap and leaves holders of the original
// undisturbed.
std::shared_ptr<const ImportedResponse> ImportedResponse::withReversed (bool reverse) const
{
    auto copy = std::make_shared<ImportedResponse> (*this);
    copy->reversed = reverse;
    return copy;
}

ImportResult importEmbedded (const juce::MemoryBlock& embedded, const juce::String& name, double statedRate, bool reversed)
{
    ImportResult result;

    // decodeChecked guards only the decoding. Building the response and copying the block allocate
    // too, so they need a guard of their own.
    try
    {
        result = keepDecoded (embedded, name, statedRate, reversed);
    }
    catch (const std::exception&)
    {
        result = {};
        result.error = name + " could not be read: not enough memory";
    }

    return result;
}

ImportResult importResponse (std::unique_ptr<juce::InputStream> stream, const juce::String& name, bool reversed)
{
    ImportResult result;
    auto decoded = decodeChecked (std::move (stream), name);

    if (decoded.error.isNotEmpty())
    {
        result.error = decoded.error;
        return result;
    }

    // What plays is what the project keeps: the audio read back from its lossless block.
    juce::MemoryBlock embedded;

    try
    {
        embedded = encodeLossless (decoded.audio, decoded.rate);
    }
    catch (const std::exception&)
    {
        embedded.reset(); // memory exhausted: refused below
    }

    // An empty block stands for both a failed encoding and the exception caught above, so the two
    // share one message.
    if (embedded.isEmpty())
    {
        result.error = name + " could not be kept: encoding failed";
        return result;
    }

    // The decoded rate is passed along because the block's container may hold a rounded one.
    result = importEmbedded (embedded, name, decoded.rate, reversed);

    if (result.response != nullptr)
    {
        // Casting away const is allowed here because the object was created non-const in
        // keepDecoded and nobody else holds it yet. Its channel count came from the block, so a
        // 6-channel file would otherwise be recorded as having two.
        auto response = std::const_pointer_cast<ImportedResponse> (result.response);
        response->fileChannels = decoded.fileChannels;

        if (decoded.fileChannels > 2)
            result.remark = name + " has " + juce::String (decoded.fileChannels) + " channels: its first two are used";
    }

    return result;
}

// Only the file's name, without its folder, goes into messages and into the response.
ImportResult importResponseFile (const juce::File& file, bool reversed)
{
    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (! stream->openedOk())
    {
        ImportResult result;
        result.error = file.getFileName() + " cannot be opened";
        return result;
    }

    return importResponse (std::move (stream), file.getFileName(), reversed);
}

} // namespace brakvel
