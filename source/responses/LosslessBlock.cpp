/*
 * Turns float audio into a compact file in memory that a reader decodes to the same floats.
 * encodeLossless first asks asIntegers for a 24-bit integer per sample, and the answer picks the
 * format: a full set goes to encodeFlac, an empty one sends the original floats to encodeFloatWav.
 * The choice covers the whole response, so a single sample without an exact integer moves every
 * channel to WAV. Both encoders write into a MemoryBlock and report failure by returning an empty
 * one.
 */
#include "LosslessBlock.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <FLAC/stream_encoder.h>

#include <cmath>
#include <vector>

namespace brakvel
{
namespace
{
// The reader puts integers at the top of 32 bits and scales by this.
const float readerScale = 1.0f / (float) 0x7fffffff;
// The limits and the factors 8388608 and 256 in asIntegers assume this width, so they must change
// together.
constexpr int flacBits = 24;

// The 24-bit integers whose reading gives back every sample exactly; empty when some sample has none.
std::vector<std::vector<FLAC__int32>> asIntegers (const juce::AudioBuffer<float>& audio)
{
    std::vector<std::vector<FLAC__int32>> integers ((size_t) audio.getNumChannels());

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        const auto* samples = audio.getReadPointer (channel);
        auto& column = integers[(size_t) channel];
        column.resize ((size_t) audio.getNumSamples());

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            // The product is taken in double so the rounding sees the exact value. The upper limit
            // is one step below full scale: a sample of 1.0 becomes 8388607, fails the comparison
            // below and sends the response to float WAV.
            const auto value = (FLAC__int32) juce::jlimit (-8388608.0, 8388607.0, std::round ((double) samples[i] * 8388608.0));

            // Repeats the reader's conversion and compares exactly, with no tolerance. Multiplying
            // by 256 moves 24 bits to the top of 32: 0.5 gives 4194304, then 1073741824, which
            // scales back to 0.5 and passes.
            if ((float) (value * 256) * readerScale != samples[i])
                return {};

            column[(size_t) i] = value;
        }
    }

    return integers;
}

// libFLAC hands over encoded bytes piece by piece; destination is the block given to init_stream
// as client data, so it must outlive the encoder.
FLAC__StreamEncoderWriteStatus appendBytes (const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                            unsigned, unsigned, void* destination)
{
    static_cast<juce::MemoryBlock*> (destination)->append (buffer, bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

juce::MemoryBlock encodeFlac (const std::vector<std::vector<FLAC__int32>>& integers, double sampleRate)
{
    juce::MemoryBlock block;
    auto* encoder = FLAC__stream_encoder_new();

    if (encoder == nullptr)
        return {};

    // Reads the first channel, so there must be at least one. The count goes to the encoder before
    // it starts because, with no seek callback, libFLAC cannot go back to fill in the header at
    // the end.
    const auto frames = integers[0].size();
    // rates above 48 kHz are outside FLAC's streamable subset, which a file need not keep to
    bool ok = FLAC__stream_encoder_set_streamable_subset (encoder, false)
              && FLAC__stream_encoder_set_channels (encoder, (unsigned) integers.size())
              && FLAC__stream_encoder_set_bits_per_sample (encoder, flacBits)
              && FLAC__stream_encoder_set_sample_rate (encoder, (unsigned) std::lround (sampleRate))
              && FLAC__stream_encoder_set_compression_level (encoder, 5)
              && FLAC__stream_encoder_set_total_samples_estimate (encoder, frames)
              && FLAC__stream_encoder_init_stream (encoder, appendBytes, nullptr, nullptr, nullptr, &block)
                     == FLAC__STREAM_ENCODER_INIT_STATUS_OK;

    std::vector<const FLAC__int32*> columns (integers.size());
    // Feeds the encoder in bounded pieces: 100000 frames go in as 65536, then 34464.
    constexpr size_t chunk = 65536;

    for (size_t start = 0; ok && start < frames; start += chunk)
    {
        for (size_t channel = 0; channel < integers.size(); ++channel)
            columns[channel] = integers[channel].data() + start;

        ok = FLAC__stream_encoder_process (encoder, columns.data(), (unsigned) juce::jmin (chunk, frames - start));
    }

    // finish stands first in the expression so that it runs even after a failed step. It also
    // flushes the last frames, so its own failure counts.
    ok = FLAC__stream_encoder_finish (encoder) && ok;
    FLAC__stream_encoder_delete (encoder);
    return ok ? block : juce::MemoryBlock();
}

// The writer owns the stream that fills block, and the stream settles the block's size when
// destroyed. The block is therefore complete only once the writer is gone.
juce::MemoryBlock encodeFloatWav (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    juce::MemoryBlock block;
    juce::WavAudioFormat wav;
    // the writer writes 32-bit samples as IEEE floats
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (block, false),
                                                                          (double) std::lround (sampleRate),
                                                                          (unsigned) audio.getNumChannels(), 32, {}, 0));

    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        return {};

    writer.reset(); // writes the header's final sizes
    return block;
}
} // namespace

juce::MemoryBlock encodeLossless (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // Leaves an empty result from asIntegers with one meaning, a sample that does not fit, and
    // lets encodeFlac read its first channel.
    if (audio.getNumChannels() < 1 || audio.getNumSamples() < 1)
        return {};

    const auto integers = asIntegers (audio);
    return integers.empty() ? encodeFloatWav (audio, sampleRate) : encodeFlac (integers, sampleRate);
}
} // namespace brakvel
