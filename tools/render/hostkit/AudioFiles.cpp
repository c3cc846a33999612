/*
 * Reads whole WAV files into memory, writes them by way of a temporary file, and compares paths by
 * what they resolve to. Reading and writing report failure as a text, with empty for success.
 */
#include "AudioFiles.h"

#include <climits>
#include <cstdlib>

namespace brakvel::host
{
namespace
{
// The canonical path; a file that does not exist yet is resolved through its folder.
juce::String canonicalPath (const juce::File& file)
{
    char resolved[PATH_MAX];

    // realpath fails for a file that does not exist yet, so its folder is resolved instead: with
    // "link" pointing to /data, "link/out.wav" becomes "/data/out.wav".
    if (realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr)
        return juce::String::fromUTF8 (resolved);

    const auto parent = file.getParentDirectory();

    // The root is its own parent, so there is nothing more to try for it.
    if (parent != file && realpath (parent.getFullPathName().toRawUTF8(), resolved) != nullptr)
        return juce::File (juce::String::fromUTF8 (resolved)).getChildFile (file.getFileName()).getFullPathName();

    return file.getFullPathName();
}
} // namespace

juce::String readWav (const juce::File& file, AudioFile& audio)
{
    if (! file.existsAsFile())
        return "input not found: " + file.getFullPathName();

    if (! file.hasReadAccess())
        return "input not readable: " + file.getFullPathName();

    juce::WavAudioFormat wav;
    // The reader owns the released stream; true has it deleted even when the data is not a WAV.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return "input is not a readable WAV file: " + file.getFullPathName();

    if (reader->numChannels < 1 || reader->numChannels > 2)
        return "input has " + juce::String (reader->numChannels) + " channels; Brakvel takes mono or stereo: "
               + file.getFullPathName();

    // Lengths are cast to int below, so anything above 1073741823 frames is refused first.
    if (reader->lengthInSamples > std::numeric_limits<int>::max() / 2)
        return "input is too long: " + file.getFullPathName();

    audio.sampleRate = reader->sampleRate;
    audio.bitsPerSample = (int) reader->bitsPerSample;
    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);

    if (! reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true))
        return "input could not be read to the end: " + file.getFullPathName();

    return {};
}

juce::String writeWavAtomically (const juce::File& target, const juce::AudioBuffer<float>& samples,
                                 double sampleRate, int bitsPerSample)
{
    if (! target.getParentDirectory().createDirectory())
        return "cannot create the folder of " + target.getFullPathName();

    // Deletes its file when it goes out of scope, which cleans up after each early return below.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::putNumbersInBrackets);

    {
        // The scope closes the writer and its stream before the rename, so the file is complete
        // when it is moved.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (temporary.getFile().createOutputStream().release());

        if (stream == nullptr)
            return "cannot write next to " + target.getFullPathName();

        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) samples.getNumChannels(), bitsPerSample, {}, 0));

        // On failure the stream still belongs to the unique_ptr, which closes it.
        if (writer == nullptr)
            return "cannot write a " + juce::String (bitsPerSample) + "-bit WAV at " + juce::String (sampleRate) + " Hz";

        stream.release(); // the writer owns it now

        if (! writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()))
            return "writing " + target.getFullPathName() + " failed (disk full?)";
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return "cannot move the finished output to " + target.getFullPathName();

    return {};
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    return canonicalPath (a) == canonicalPath (b);
}
} // namespace brakvel::host
