#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <vector>

// Response files made in code for the import tests: the samples a file holds
// (as floats the test knows exactly) and the file's bytes.
namespace brakvel::test
{
enum class Container
{
    wav,
    aiff,
    flac,
    ogg
};

struct FileSpec
{
    Container container = Container::wav;
    int bits = 16; // 32 with isFloat: IEEE float
    bool isFloat = false;
    double rate = 44100.0;
    int channels = 2;
    double seconds = 0.1;
};

// Whether two buffers hold the same channels, frames and bits.
inline bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

// A decaying noise, different in each channel, peaking below full scale.
inline juce::AudioBuffer<float> decayingNoise (double rate, int channels, int frames, int seed = 7)
{
    juce::AudioBuffer<float> audio (channels, frames);
    juce::Random random (seed);

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < frames; ++i)
            audio.setSample (channel, i, 0.9f * (random.nextFloat() * 2.0f - 1.0f) * (float) std::exp (-(double) i / (0.15 * rate)));

    return audio;
}

// The integer sample of `bits` bits nearest to a float, and that integer as a float.
inline int toInteger (float sample, int bits)
{
    const double full = std::ldexp (1.0, bits - 1);
    return (int) juce::jlimit (-full, full - 1.0, std::round ((double) sample * full));
}

inline float fromInteger (int value, int bits) { return (float) ((double) value / std::ldexp (1.0, bits - 1)); }

// A WAV file written byte by byte: PCM of 8..32 bits, or 32-bit float. The data
// chunk may be declared with another size than it has (a lying header).
inline juce::MemoryBlock writeWav (const juce::AudioBuffer<float>& audio, double rate, int bits, bool isFloat,
                                   juce::int64 declaredDataBytes = -1)
{
    juce::MemoryOutputStream out;
    const int channels = audio.getNumChannels();
    const int bytes = bits / 8;
    const auto dataBytes = (juce::uint32) (audio.getNumSamples() * channels * bytes);
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort ((short) (isFloat ? 3 : 1));
    out.writeShort ((short) channels);
    out.writeInt ((int) rate);
    out.writeInt ((int) rate * channels * bytes);
    out.writeShort ((short) (channels * bytes));
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt ((int) (declaredDataBytes >= 0 ? declaredDataBytes : (juce::int64) dataBytes));

    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int channel = 0; channel < channels; ++channel)
        {
            const float sample = audio.getSample (channel, i);

            if (isFloat)
                out.writeFloat (sample);
            else if (bits == 8)
                out.writeByte ((char) (juce::uint8) (toInteger (sample, 8) + 128));
            else
            {
                const int value = toInteger (sample, bits);
                for (int b = 0; b < bytes; ++b)
                    out.writeByte ((char) ((value >> (8 * b)) & 0xff));
            }
        }

    return out.getMemoryBlock();
}

// A file through the framework's writers (AIFF, FLAC: integer samples; Ogg Vorbis).
inline juce::MemoryBlock writeWithFramework (const juce::AudioBuffer<float>& audio, double rate, const FileSpec& spec)
{
    std::unique_ptr<juce::AudioFormat> format;

    if (spec.container == Container::aiff)
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (spec.container == Container::flac)
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::OggVorbisAudioFormat>();

    juce::MemoryBlock block;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (new juce::MemoryOutputStream (block, false), rate,
                                                                                  (unsigned) audio.getNumChannels(),
                                                                                  spec.container == Container::ogg ? 16 : spec.bits, {},
                                                                                  spec.container == Container::ogg ? 8 : 5));
        if (writer == nullptr)
            return {};

        if (spec.container == Container::ogg)
        {
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }
        else
        {
            // integers left-justified in 32 bits, as the framework's writers take them
            std::vector<std::vector<int>> columns ((size_t) audio.getNumChannels());
            std::vector<const int*> pointers;

            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            {
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    columns[(size_t) channel].push_back ((int) ((juce::uint32) toInteger (audio.getSample (channel, i), spec.bits) << (32 - spec.bits)));
                pointers.push_back (columns[(size_t) channel].data());
            }

            pointers.push_back (nullptr);
            writer->write (pointers.data(), audio.getNumSamples());
        }
    }
    return block;
}

// The file for a spec, and the samples it holds as the test knows them (Ogg:
// decoded by the framework's reader).
struct MadeFile
{
    juce::MemoryBlock bytes;
    juce::AudioBuffer<float> holds;
};

inline MadeFile makeFile (const FileSpec& spec, int seed = 7)
{
    const int frames = juce::jmax (1, (int) std::lround (spec.seconds * spec.rate));
    auto audio = decayingNoise (spec.rate, spec.channels, frames, seed);
    MadeFile made;

    if (! spec.isFloat)
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            for (int i = 0; i < frames; ++i)
                audio.setSample (channel, i, fromInteger (toInteger (audio.getSample (channel, i), spec.bits), spec.bits));

    if (spec.container == Container::wav)
        made.bytes = writeWav (audio, spec.rate, spec.bits, spec.isFloat);
    else
        made.bytes = writeWithFramework (audio, spec.rate, spec);

    if (spec.container == Container::ogg)
    {
        juce::OggVorbisAudioFormat ogg;
        std::unique_ptr<juce::AudioFormatReader> reader (ogg.createReaderFor (new juce::MemoryInputStream (made.bytes, false), true));
        made.holds.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&made.holds, 0, made.holds.getNumSamples(), 0, true, true);
    }
    else
    {
        made.holds = audio;
    }

    return made;
}
} // namespace brakvel::test
