/*
 * Holds finished WAV bytes, responses, pictures, palettes and PNG headers against the figures they
 * must meet, and throws std::runtime_error at the first miss. The WAV check reads the same bytes
 * twice, once by walking the chunks and once through JUCE, then compares the two readings sample
 * by sample. The acoustic and palette checks take their figures from measuring helpers and apply
 * the limits here. The checks share no state, so they can run in any order.
 */
#include "Verify.h"

#include "Measure.h"
#include "SpacePicture.h"
#include "WavFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace brakvel
{
namespace
{
// PNG stores integers high byte first, the reverse of readLE32. The casts come before the shifts
// so that a first byte of 0x80 or more does not land in the sign bit of an int. Bytes 00 00 02 00
// give 512.
std::uint32_t readBE32 (const std::uint8_t* p)
{
    return ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 8) | (std::uint32_t) p[3];
}
} // namespace

void verifyWav (const Space& s, const std::vector<std::uint8_t>& bytes)
{
    const auto fail = [&] (const std::string& what)
    { throw std::runtime_error (s.wavFile + ": " + what); };

    if ((std::int64_t) bytes.size() != s.totalBytes)
        fail ("size " + std::to_string (bytes.size()) + " != " + std::to_string (s.totalBytes));

    // Declared outside the try block because fmt and data below point into it. It must not be
    // changed while they are in use.
    std::vector<RiffChunk> chunks;
    try
    {
        chunks = walkRiff (bytes.data(), bytes.size());
    }
    catch (const std::exception& e)
    {
        // fail throws again with the WAV file's name in front, so control never gets past this
        // handler with an empty chunk list.
        fail (e.what());
    }

    const RiffChunk* fmt = nullptr;
    const RiffChunk* data = nullptr;
    for (const auto& c : chunks)
    {
        if (c.id == "fmt ")
            fmt = &c;
        if (c.id == "data")
            data = &c;
    }
    // No null test is needed: walkRiff has thrown unless there is exactly one "fmt " and one
    // "data" chunk, with at least 16 bytes in the first. A chunk's offset points at its header, so
    // 8 is added to reach the payload. The format tag 1 is PCM.
    const std::uint8_t* f = bytes.data() + fmt->offset + 8;
    if (readLE16 (f) != 1 || readLE16 (f + 2) != s.channels || readLE32 (f + 4) != (std::uint32_t) s.sampleRate
        || readLE16 (f + 14) != s.bits)
        fail ("fmt chunk does not match the catalogue");
    if (data->size != (std::uint32_t) s.frames * (std::uint32_t) s.channels * (std::uint32_t) s.bytesPerSample())
        fail ("data chunk size does not match the catalogue");

    // Decode through JUCE, exactly as the plug-in will.
    juce::WavAudioFormat format;
    // The false makes the stream refer to bytes instead of copying them, so bytes must outlive the
    // reader. The reader takes over the stream, and the true passed to createReaderFor has it
    // deleted if opening fails, so it is not deleted here.
    auto* stream = new juce::MemoryInputStream (bytes.data(), bytes.size(), false);
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream, true));
    if (reader == nullptr)
        fail ("JUCE cannot read it");
    if ((int) reader->numChannels != s.channels || reader->lengthInSamples != s.frames
        || (int) reader->sampleRate != s.sampleRate || (int) reader->bitsPerSample != s.bits)
        fail ("JUCE reads " + std::to_string (reader->numChannels) + " ch, " + std::to_string (reader->lengthInSamples)
              + " frames, " + std::to_string ((int) reader->sampleRate) + " Hz, " + std::to_string (reader->bitsPerSample)
              + " bit");

    juce::AudioBuffer<float> buffer (s.channels, s.frames);
    if (! reader->read (&buffer, 0, s.frames, 0, true, true))
        fail ("JUCE failed to decode the samples");

    // Compare every decoded sample with the integers in the data chunk.
    const std::uint8_t* pcm = bytes.data() + data->offset + 8;
    const int bps = s.bytesPerSample();
    // Full scale is 2^(bits - 1): 32768 at 16 bits and 8388608 at 24 bits. This matches the range
    // JUCE maps to -1..1, not the slightly smaller factor that quantise multiplies by.
    const double scale = 1.0 / (double) (1u << (s.bits - 1));
    float peak = 0.0f;
    for (int i = 0; i < s.frames; ++i)
        for (int c = 0; c < s.channels; ++c)
        {
            // Samples are interleaved by frame. In a stereo 24-bit file, frame 10 of channel 1
            // starts at (10 * 2 + 1) * 3 = byte 63 of the payload.
            const std::uint8_t* p = pcm + ((std::size_t) i * (std::size_t) s.channels + (std::size_t) c) * (std::size_t) bps;
            // The three bytes go into the top of a 32-bit word, and the signed shift right by 8
            // then copies the sign bit down. FF FF FF becomes 0xFFFFFF00 and then -1; without this
            // detour it would read as 16777215.
            std::int32_t v = bps == 3 ? (std::int32_t) ((std::uint32_t) p[0] << 8 | (std::uint32_t) p[1] << 16 | (std::uint32_t) p[2] << 24) >> 8
                                      : (std::int32_t) (std::int16_t) readLE16 (p);
            const float decoded = buffer.getSample (c, i);
            if (std::fabs ((double) decoded - v * scale) > 1.0e-6)
                fail ("sample mismatch at frame " + std::to_string (i));
            peak = std::max (peak, std::fabs (decoded));
        }
    // -1 dBFS is about 0.891. The wide band from 0.5 up to, but not including, 0.99 catches
    // silent, far too quiet or clipped output.
    if (peak >= 0.99f || peak < 0.5f)
        fail ("peak " + std::to_string (peak) + " is not about -1 dBFS");
}

void verifyAcoustics (const Space& s, const std::vector<std::vector<double>>& played)
{
    const auto fail = [&] (const char* format, double a, double b)
    {
        char buffer[200];
        std::snprintf (buffer, sizeof (buffer), format, a, b);
        throw std::runtime_error (s.wavFile + " (" + s.name + "): " + buffer);
    };
    const auto balance = spectralBalance (played, s.sampleRate);
    // The limits here are written as a negated pass condition, so a NaN from a measurement fails
    // instead of slipping through.
    if (s.sampleRate > 48000 && ! (balance.above20kShare < 0.02))
        fail ("%.1f %% of the energy above 20 kHz (at most %.0f %%)", 100.0 * balance.above20kShare, 2.0);
    if (! isRoom (s))
        return;

    // The required darkening grows by 1 dB for each tenfold volume: 100 m³ needs 3 dB and 10,000
    // m³ needs 5 dB. Volumes below 1 m³ count as 1, which keeps the logarithm from going negative
    // and the demand at 1 dB or more.
    const double darker = 1.0 + std::log10 (std::max (1.0, s.volume()));
    if (! (balance.lateDb <= balance.onsetDb - darker))
        fail ("late tail only %.1f dB darker than the onset (at least %.1f dB)", balance.onsetDb - balance.lateDb, darker);

    if (s.volume() > 5000.0)
    {
        const auto t30s = measure (played, s.sampleRate);
        // Bands 2 and 6 are the 500 Hz and 8 kHz ones named in the message. If the 500 Hz time is
        // zero, the quotient is infinite or NaN, and both fail the test below.
        const double ratio = t30s.bands[6] / t30s.bands[2];
        if (! (ratio < 0.5))
            fail ("8 kHz T30 is %.2f of the 500 Hz T30 (under %.2f in a room this large)", ratio, 0.5);
    }
}

void verifyPicture (const Space& s, juce::Rectangle<float> marks)
{
    const auto fail = [&] (const std::string& what)
    { throw std::runtime_error (s.pictureFile + ": " + what); };
    const double contrast = outlineContrast (s);
    if (! (contrast >= 4.5))
        fail ("outline contrast " + std::to_string (contrast) + ":1 against the ground (at least 4.5:1)");
    const auto size = (float) s.pictureSide;
    // For a picture 1000 units wide the margin is 40, so marks must lie within 40 to 960 on both
    // axes.
    const float margin = 0.04f * size;
    if (! juce::Rectangle<float> (margin, margin, size - 2 * margin, size - 2 * margin).contains (marks))
        fail ("marks reach " + marks.toString().toStdString() + ", outside the frame's margin");
}

void verifyPalettes (const std::vector<Space>& spaces)
{
    // Starting j at i + 1 compares each pair once and never a space with itself. With fewer than
    // two spaces there is nothing to compare and the check passes.
    for (std::size_t i = 0; i < spaces.size(); ++i)
        for (std::size_t j = i + 1; j < spaces.size(); ++j)
        {
            const double d = paletteDistance (spaces[i], spaces[j]);
            if (! (d >= 15.0))
                throw std::runtime_error ("palettes of " + spaces[i].name + " and " + spaces[j].name + " only "
                                          + std::to_string (d) + " apart (at least 15)");
        }
}

void verifyPng (const std::vector<std::uint8_t>& bytes, int width, int height, const char* what)
{
    static const std::uint8_t signature[8] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    const auto fail = [&] (const std::string& why)
    { throw std::runtime_error (std::string (what) + ": " + why); };
    // 33 bytes are the 8-byte signature plus a whole IHDR chunk: 4 for length, 4 for type, 13 of
    // data and 4 of CRC. The size test must stay first, because it guards the reads at fixed
    // offsets here and below.
    if (bytes.size() < 33 || std::memcmp (bytes.data(), signature, 8) != 0 || std::memcmp (bytes.data() + 12, "IHDR", 4) != 0)
        fail ("not a PNG");
    const std::uint8_t* ihdr = bytes.data() + 16;
    if ((int) readBE32 (ihdr) != width || (int) readBE32 (ihdr + 4) != height)
        fail ("size " + std::to_string (readBE32 (ihdr)) + "x" + std::to_string (readBE32 (ihdr + 4)) + ", expected "
              + std::to_string (width) + "x" + std::to_string (height));
    if (ihdr[8] != 8 || ihdr[9] != 2)
        fail ("bit depth " + std::to_string (ihdr[8]) + " colour type " + std::to_string (ihdr[9]) + ", expected 8-bit RGB (2)");
}
} // namespace brakvel
