// libFuzzer target: any bytes as brakvel-render's input file and as its state
// file, through the tool's own readers: the audio decoded to its end (its
// length from the data), the state read by the plug-in's parser and, when it is
// taken, wrapped again for the host. A crash, a sanitizer report, a hang, more
// uncompressed samples than the bytes hold, or a wrapped state that does not
// give back the plug-in's block is a finding; libFuzzer keeps the input.

#include "responses/AudioReader.h"
#include "StateReading.h"

#include <cstdint>

namespace
{
void readAudio (const std::uint8_t* data, std::size_t size)
{
    brakvel::AudioReader reader;

    if (reader.open (std::make_unique<juce::MemoryInputStream> (data, size, false), "fuzz").isNotEmpty())
        return;

    constexpr int blockLength = 4096;
    juce::AudioBuffer<float> block (2, blockLength);

    for (;;)
    {
        const int frames = reader.read (block, blockLength);

        if (frames < 0)
            break;

        if (frames > blockLength)
            __builtin_trap();

        if (frames < blockLength)
            break;
    }

    // uncompressed audio never comes out longer than the bytes that hold it
    // (FLAC can make thousands of samples from a few bytes of a constant frame)
    const bool uncompressed = reader.formatName().contains ("WAV") || reader.formatName().startsWith ("AIFF");
    const auto frameBytes = (juce::int64) reader.channels() * (reader.bitsPerSample() / 8);

    if (uncompressed && reader.delivered() * frameBytes > (juce::int64) size)
        __builtin_trap();

    reader.notes();
}

void readState (const std::uint8_t* data, std::size_t size)
{
    const auto contents = brakvel::host::readState (data, size, "fuzz");

    if (contents.error.isEmpty() && contents.damage.isEmpty())
    {
        const auto hosted = brakvel::host::hostedStateFor (contents);

        // what we hand the host must read back as the same plug-in block
        if (brakvel::host::pluginBlockOf (hosted) != contents.pluginBlock)
            __builtin_trap();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    readAudio (data, size);
    readState (data, size);
    return 0;
}
