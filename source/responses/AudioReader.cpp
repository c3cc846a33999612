/*
 * Turns a WAV, AIFF, FLAC or Ogg Vorbis stream into float frames delivered in order. open() looks
 * at the first twelve bytes, then either has a chunk parser fill a PcmLayout for PcmDecoder or
 * hands the stream to libFLAC or the framework's Ogg reader; on success the chosen Decoder holds
 * the stream from then on. read() pulls frames from that decoder and keeps the running count, and
 * notes() passes the count back so that FLAC's stated total can be compared with what came out. A
 * successful open() must therefore come before any read().
 */
#include "AudioReader.h"

#include <FLAC/stream_decoder.h>

#include <cmath>
#include <deque>
#include <vector>

namespace brakvel
{
namespace
{
// How the samples of a PCM container are stored.
enum class Encoding
{
    unsigned8, // WAV's 8-bit
    // AIFF stores even 8-bit samples signed, so they come under the signed values; with a single
    // byte the order makes no difference.
    signedLittle,
    signedBig,
    floatLittle,
    floatBig
};

// What a chunk parser learns and PcmDecoder needs. `dataStart` is a byte offset from the start of
// the stream, `frames` counts whole frames the file really holds, and `note` is a disagreement
// that does not stop the reading; a parser returns its fatal reasons instead.
struct PcmLayout
{
    juce::String format;
    int channels = 0, bits = 0;
    double rate = 0.0;
    Encoding encoding = Encoding::signedLittle;
    juce::int64 dataStart = 0, frames = 0;
    juce::String note;
};

bool readId (juce::InputStream& in, char (&id)[4])
{
    return in.read (id, 4) == 4;
}

bool isId (const char (&id)[4], const char* text)
{
    return std::memcmp (id, text, 4) == 0;
}

// Chunk IDs are four letters, digits or spaces ("LIST", "id3 ", "cue ").
bool looksLikeId (const char (&id)[4])
{
    for (const char c : id)
        if (! (juce::CharacterFunctions::isLetterOrDigit (c) || c == ' ' || c == '_'))
            return false;

    return true;
}

// Puts a chunk ID into a one-line message even when its bytes are garbage: anything outside
// printable ASCII becomes '?', so 'a', 0x00, 'b', 'c' reads as "a?bc".
juce::String printable (const char (&id)[4])
{
    juce::String text;

    for (const char c : id)
        text << (c >= 0x20 && c < 0x7f ? juce::String::charToString (c) : juce::String ("?"));

    return text;
}

// The cast to unsigned matters: a size of 0x80000000 or more would otherwise turn negative when
// widened to 64 bits, and would slip past the comparisons with the file's length.
juce::uint32 readSize (juce::InputStream& in, bool bigEndian)
{
    return (juce::uint32) (bigEndian ? in.readIntBigEndian() : in.readInt());
}

// A header may give a rate of 0, so the divisor is held at 1 or more. 66150 frames at 44100 Hz
// give "1.500 s".
juce::String seconds (juce::int64 frames, double rate)
{
    return juce::String ((double) frames / juce::jmax (1.0, rate), 3) + " s";
}

// Where the audio really ends, given where it starts and what its chunk declares.
// A declared size within the file holds when a chunk follows it (or nothing
// does); when audio bytes follow instead, the header understates and the data
// runs to the end of the file. A size past the end is a truncated file or a
// stream's placeholder: the data is what the file holds.
juce::int64 audioBytes (juce::InputStream& in, juce::int64 dataStart, juce::int64 declared, bool bigEndian, juce::String& afterNote)
{
    // `dataStart` can lie past the end when a header is cut off or gives a large offset; the clamp
    // turns that into zero bytes rather than a negative length.
    const auto available = juce::jmax ((juce::int64) 0, in.getTotalLength() - dataStart);

    if (declared > available)
        return available;

    // Chunks begin on even offsets, so an odd size is followed by a pad byte that it does not
    // count. Data at 44 with 101 declared bytes puts the next chunk at 44 + 101 + 1 = 146.
    const auto end = dataStart + declared + (declared & 1);

    // A chunk header takes 8 bytes, so with less than that left there is nothing to test and the
    // declared size stands.
    if (end + 8 > in.getTotalLength())
        return declared; // nothing, a pad byte or a few stray bytes after it

    char id[4];
    // This moves the stream. PcmDecoder seeks to `dataStart` itself, so the parsers need not put
    // the position back.
    in.setPosition (end);

    // Four bytes that cannot be a chunk ID are taken for more audio, which makes the declared size
    // too small. This is also how a declared size of 0 with samples behind it ends up reading the
    // whole file.
    if (! readId (in, id) || ! looksLikeId (id))
        return available;

    // The audio's own size is already confirmed by the ID that follows it, so an impossible size
    // in that later chunk only earns a remark and does not change the length returned.
    const auto size = readSize (in, bigEndian);

    if ((juce::int64) size > in.getTotalLength() - end - 8)
        afterNote = "its '" + printable (id) + "' chunk after the audio claims " + juce::String ((juce::int64) size)
                    + " bytes, more than the file holds (ignored)";

    return declared;
}

// Returns an empty string when both counts agree. Otherwise the placeholder case is tested first,
// because a streamed file's huge declared size would look like a truncation. For example, 48000
// declared and 24000 held at 48 kHz is reported as truncated, "0.500 s fewer"; with the counts
// swapped it says "0.500 s more".
juce::String lengthNote (const juce::String& name, juce::int64 declaredFrames, juce::int64 frames, double rate, bool placeholder)
{
    if (declaredFrames == frames)
        return {};

    if (placeholder)
        return "the header of " + name + " gives no real length (a stream's placeholder): read " + juce::String (frames) + " samples ("
               + seconds (frames, rate) + ") to the end of its data";

    if (declaredFrames > frames)
        return "the input is truncated: its header promises " + juce::String (declaredFrames) + " samples, the data holds "
               + juce::String (frames) + " (" + seconds (declaredFrames - frames, rate) + " fewer; nothing is padded): " + name;

    return "the header of " + name + " states " + juce::String (declaredFrames) + " samples, the data holds " + juce::String (frames)
           + " (" + seconds (frames - declaredFrames, rate) + " more): all of them are read";
}

juce::String wavTagName (int tag, int bits)
{
    switch (tag)
    {
        case 1: return juce::String (bits) + "-bit PCM";
        case 2: return "Microsoft ADPCM";
        case 3: return juce::String (bits) + "-bit float";
        case 6: return "A-law";
        // These two bytes are the micro sign in UTF-8; fromUTF8 is needed because a plain string
        // literal is taken as ASCII.
        case 7: return juce::String::fromUTF8 ("\xc2\xb5-law");
        case 0x11: return "IMA ADPCM";
        case 0x31: return "GSM 6.10";
        case 0x50: return "MPEG audio";
        case 0x55: return "MP3";
        default: return "format tag 0x" + juce::String::toHexString (tag);
    }
}

// Meant for chunks met before the audio: a size past the end leaves no way to find the next chunk,
// so the search for audio cannot go on.
juce::String damagedChunk (const char (&id)[4], juce::uint32 size, const juce::String& name)
{
    return "the input is damaged: its '" + printable (id) + "' chunk claims " + juce::String ((juce::int64) size)
           + " bytes, more than the file holds, before any audio: " + name;
}

// What writers put in a 32-bit size they cannot come back to fix: 0, or a value
// near the top of the signed or unsigned range.
bool isPlaceholder (juce::int64 declared)
{
    // Taking a 64-bit value lets the signed and unsigned limits be compared without wrapping.
    // 0x7ffff024 counts as a placeholder, while 0x7fffefff is taken as a real size.
    return declared == 0 || (declared >= 0x7ffff000 && declared <= 0x7fffffff) || (declared >= 0xfffff000 && declared <= 0xffffffff);
}

// Walks the chunks until it meets 'data', and returns there, so the format chunk (and ds64 in an
// RF64 file) has to come first. Returns an empty string with `layout` filled, or the reason for
// refusal; `layout` may be partly filled in that case and must not be used.
juce::String parseWav (juce::InputStream& in, bool rf64, const juce::String& name, PcmLayout& layout)
{
    const auto fileSize = in.getTotalLength();
    // The walk starts at 12, past the container ID, its size and the form type. -1 in
    // `ds64DataSize` means no 64-bit size has been seen, which keeps it apart from a real size of
    // 0.
    juce::int64 position = 12, ds64DataSize = -1;
    int tag = 0, blockAlign = 0;
    bool haveFormat = false;

    while (position + 8 <= fileSize)
    {
        char id[4];
        in.setPosition (position);
        readId (in, id);
        const auto size = readSize (in, false);
        const auto body = position + 8;

        if (isId (id, "ds64") && size >= 24)
        {
            in.readInt64(); // the RIFF size
            ds64DataSize = in.readInt64();
        }
        else if (isId (id, "fmt "))
        {
            // Both tests are needed: the chunk must claim the 16 bytes read below, and the file
            // must really contain them.
            if (size < 16 || body + 16 > fileSize)
                return "the input is damaged: its format chunk is cut short: " + name;

            tag = (juce::uint16) in.readShort();
            layout.channels = (juce::uint16) in.readShort();
            layout.rate = (double) (juce::uint32) in.readInt();
            in.readInt(); // bytes per second
            in.readShort(); // block align: computed below from the channels and bits
            layout.bits = (juce::uint16) in.readShort();

            // 0xfffe marks the extensible format, whose real tag sits further in: 16 bytes already
            // read, 8 skipped and 2 for the tag make the 26 that must be present. A 24-bit PCM
            // file written this way thus ends up with tag 1, like a plain one.
            if (tag == 0xfffe && size >= 40 && body + 26 <= fileSize)
            {
                in.skipNextBytes (8); // extension size, valid bits, channel mask
                tag = (juce::uint16) in.readShort(); // the sub-format GUID starts with the tag
            }

            haveFormat = true;
        }
        else if (isId (id, "data"))
        {
            if (! haveFormat)
                return "the input is damaged: its audio comes before its format chunk: " + name;

            // Depth and tag are judged together, so the block size computed below is a whole
            // number of bytes per sample and, with at least one channel, cannot be zero when it
            // divides.
            const bool integer = tag == 1 && (layout.bits == 8 || layout.bits == 16 || layout.bits == 24 || layout.bits == 32);
            const bool floating = tag == 3 && layout.bits == 32;

            if (! integer && ! floating)
                return "input is a WAV file in " + wavTagName (tag, layout.bits)
                       + ", which Brakvel cannot read (PCM 8-32 bit or 32-bit float): " + name;

            if (layout.channels < 1)
                return "the input is damaged: its format chunk gives no channels: " + name;

            layout.encoding = floating ? Encoding::floatLittle : layout.bits == 8 ? Encoding::unsigned8
                                                                                  : Encoding::signedLittle;
            blockAlign = layout.channels * layout.bits / 8;
            layout.dataStart = body;

            // An RF64 file sets the 32-bit size to 0xffffffff and keeps the true one in ds64.
            // Without a ds64 the value stays 0xffffffff and is handled like any other size: larger
            // than what is left, it gives way to the bytes available.
            const juce::int64 declared = rf64 && size == 0xffffffff && ds64DataSize >= 0 ? ds64DataSize : (juce::int64) size;
            juce::String afterNote;
            // The division drops a partial frame at the end: 1003 bytes of 16-bit stereo, 4 bytes
            // a frame, are 250 frames. The declared size is rounded the same way below, so a few
            // odd bytes alone raise no note.
            layout.frames = audioBytes (in, body, declared, false, afterNote) / blockAlign;
            layout.note = lengthNote (name, declared / blockAlign, layout.frames, layout.rate, isPlaceholder (declared));

            // One note at most is kept, and a wrong length takes precedence over a bad chunk
            // behind the audio.
            if (layout.note.isEmpty() && afterNote.isNotEmpty())
                layout.note = afterNote + ": " + name;

            layout.format = rf64 ? "RF64 WAV" : "WAV";
            return {};
        }
        else if ((juce::int64) size > fileSize - body)
        {
            return damagedChunk (id, size, name);
        }

        // `body` is 64 bits wide, so adding a size near 4 GB cannot wrap round and send the walk
        // backwards. Every pass advances by at least the 8-byte header, so the loop ends even on
        // chunks of size 0.
        position = body + size + (size & 1);
    }

    return "the input holds no audio (no 'data' chunk): " + name;
}

// The 80-bit extended float AIFF gives its sample rate in.
double readExtended (juce::InputStream& in)
{
    juce::uint8 bytes[10] = {};
    in.read (bytes, 10);
    const int exponent = ((bytes[0] & 0x7f) << 8) | bytes[1];
    juce::uint64 mantissa = 0;

    for (int i = 2; i < 10; ++i)
        mantissa = (mantissa << 8) | bytes[i];

    const double value = std::ldexp ((double) mantissa, exponent - 16383 - 63);
    return (bytes[0] & 0x80) != 0 ? -value : value;
}

// Unlike the WAV walk this one goes on after the audio chunk, since COMM may follow SSND, and it
// checks the format only once both have been looked for. The return value works as in parseWav.
juce::String parseAiff (juce::InputStream& in, bool compressedKind, const juce::String& name, PcmLayout& layout)
{
    const auto fileSize = in.getTotalLength();
    juce::int64 position = 12, commonFrames = -1, ssndStart = -1, ssndDeclared = 0;
    // A plain AIFF has no compression field, so this default stands and selects big-endian
    // integers.
    char compression[4] = { 'N', 'O', 'N', 'E' };

    while (position + 8 <= fileSize)
    {
        char id[4];
        in.setPosition (position);
        readId (in, id);
        const auto size = readSize (in, true);
        const auto body = position + 8;

        if (isId (id, "COMM"))
        {
            if (size < 18 || body + 18 > fileSize)
                return "the input is damaged: its COMM chunk is cut short: " + name;

            layout.channels = (juce::uint16) in.readShortBigEndian();
            // Passing through uint32 keeps counts of 2^31 and more positive, which leaves -1 free
            // to mean that no COMM chunk was found.
            commonFrames = (juce::uint32) in.readIntBigEndian();
            layout.bits = (juce::uint16) in.readShortBigEndian();
            layout.rate = readExtended (in);

            if (compressedKind && size >= 22)
                readId (in, compression);
        }
        else if (isId (id, "SSND"))
        {
            const auto offset = (juce::uint32) in.readIntBigEndian();
            in.readIntBigEndian(); // block size
            // The chunk opens with two 4-byte fields, offset and block size, before any samples.
            // With the body at 54, a size of 4008 and an offset of 0, the audio starts at 62 and
            // 4000 bytes are declared; an offset larger than the chunk gives 0 declared bytes, not
            // a negative number.
            ssndStart = body + 8 + offset;
            ssndDeclared = juce::jmax ((juce::int64) 0, (juce::int64) size - 8 - offset);

            if ((juce::int64) size > fileSize - body)
                break; // a stream's placeholder or a truncated file: the audio runs to the end
        }
        else if ((juce::int64) size > fileSize - body)
        {
            // Once the audio has been located, a broken chunk merely ends the walk; before that it
            // leaves no way to reach the audio.
            if (ssndStart < 0)
                return damagedChunk (id, size, name);

            break;
        }

        position = body + size + (size & 1);
    }

    if (commonFrames < 0)
        return "the input is damaged: it has no COMM chunk: " + name;

    if (ssndStart < 0)
        return "the input holds no audio (no 'SSND' chunk): " + name;

    const bool plain = isId (compression, "NONE") || isId (compression, "twos");
    const bool swapped = isId (compression, "sowt");
    const bool floating = isId (compression, "fl32") || isId (compression, "FL32");

    if (! plain && ! swapped && ! floating)
        return "input is an AIFF-C file compressed as '" + printable (compression) + "', which Brakvel cannot read: " + name;

    // Only 32 bits fit the float kinds, while the integer kinds take 8 to 32 in whole bytes. This
    // keeps `blockAlign` below exact.
    if (floating ? layout.bits != 32 : (layout.bits != 8 && layout.bits != 16 && layout.bits != 24 && layout.bits != 32))
        return "input is an AIFF file of " + juce::String (layout.bits) + "-bit samples, which Brakvel cannot read: " + name;

    if (layout.channels < 1)
        return "the input is damaged: its COMM chunk gives no channels: " + name;

    layout.encoding = floating ? Encoding::floatBig : swapped ? Encoding::signedLittle
                                                              : Encoding::signedBig;
    const int blockAlign = layout.channels * layout.bits / 8;
    layout.dataStart = ssndStart;

    juce::String afterNote;
    layout.frames = audioBytes (in, ssndStart, ssndDeclared, true, afterNote) / blockAlign;
    // The frame count compared here is COMM's, not the audio chunk's. The 8 taken off earlier is
    // added back so that the placeholder test sees the chunk size as written: with no offset,
    // 0xffffffff is recognised again.
    layout.note = lengthNote (name, commonFrames, layout.frames, layout.rate, isPlaceholder (ssndDeclared + 8));

    if (layout.note.isEmpty() && afterNote.isNotEmpty())
        layout.note = afterNote + ": " + name;

    layout.format = compressedKind ? "AIFF-C" : "AIFF";
    return {};
}
} // namespace

class AudioReader::Decoder
{
public:
    virtual ~Decoder() = default;
    // Fills at most `count` frames from the start of `block` and returns how many; a short count
    // means the end, and -1 means failure. Each call continues where the last one stopped.
    virtual int read (juce::AudioBuffer<float>& block, int count) = 0;
    virtual juce::StringArray notesAtEnd (juce::int64 /*delivered*/) const { return {}; }
};

// Samples straight from the container's data, converted as the framework's
// readers convert them (integers to the top of 32 bits, then scaled), so a
// render reads the same floats either way.
class AudioReader::PcmDecoder : public Decoder
{
public:
    // Takes over the stream and copies the layout, so the parser's own can go. `bytesPerSample` is
    // initialised from the member `layout`, which must therefore stay declared before it.
    PcmDecoder (std::unique_ptr<juce::InputStream> source, const PcmLayout& pcmLayout)
        : in (std::move (source)), layout (pcmLayout), bytesPerSample (layout.bits / 8)
    {
        in->setPosition (layout.dataStart);
    }

    int read (juce::AudioBuffer<float>& block, int count) override
    {
        // At the end of the audio this is 0, so chunks that follow the samples are never read as
        // sound.
        const int wanted = (int) juce::jmin ((juce::int64) count, layout.frames - done);
        const int frameBytes = bytesPerSample * layout.channels;
        bytes.resize ((size_t) juce::jmax (0, wanted * frameBytes));
        const int got = wanted > 0 ? in->read (bytes.data(), wanted * frameBytes) : 0;

        if (got < 0)
            return -1;

        // Dividing also drops a frame that was only partly read. `integers` keeps at least one
        // element so that its data pointer can be passed on even for zero frames.
        const int frames = got / frameBytes; // a file that shrinks under us ends early
        integers.resize ((size_t) juce::jmax (1, frames));

        // Channels past the second are stepped over, not converted, and `block` keeps whatever it
        // had there. In a 6-channel, 24-bit file a frame takes 18 bytes, so frame 2 of channel 1
        // starts at 2 * 18 + 3 = 39.
        for (int channel = 0; channel < juce::jmin (2, layout.channels); ++channel)
        {
            auto* destination = block.getWritePointer (channel);

            for (int i = 0; i < frames; ++i)
            {
                const auto* sample = bytes.data() + (size_t) (i * frameBytes + channel * bytesPerSample);

                if (layout.encoding == Encoding::floatLittle || layout.encoding == Encoding::floatBig)
                {
                    // The byte order is settled on the integer and the bits are then copied
                    // unchanged, so float samples are neither scaled nor clipped and a NaN in the
                    // file comes through as one.
                    auto word = layout.encoding == Encoding::floatLittle ? juce::ByteOrder::littleEndianInt (sample)
                                                                         : juce::ByteOrder::bigEndianInt (sample);
                    std::memcpy (destination + i, &word, 4);
                }
                else
                {
                    integers[(size_t) i] = toTopOf32Bits (sample);
                }
            }

            // 0x7fffffff rounds to 2^31 as a float, so the factor is 2^-31: a 16-bit 16384, held
            // as 0x40000000, becomes 0.5 and the lowest value becomes -1.
            if (layout.encoding != Encoding::floatLittle && layout.encoding != Encoding::floatBig)
                juce::FloatVectorOperations::convertFixedToFloat (destination, integers.data(), 1.0f / (float) 0x7fffffff, frames);
        }

        done += frames;
        return frames;
    }

private:
    // Left-aligns a sample so that one scale factor serves all depths and the sign bit lands in
    // bit 31 without a separate sign extension. The 16-bit little-endian bytes 0x34, 0x12 become
    // 0x12340000.
    juce::int32 toTopOf32Bits (const char* sample) const
    {
        const auto* b = reinterpret_cast<const juce::uint8*> (sample);
        juce::uint32 value = 0;

        // Unsigned samples rest at 0x80; flipping the top bit makes them signed. 0x80 becomes 0,
        // 0xff becomes 0x7f000000 and 0x00 becomes the lowest value.
        if (layout.encoding == Encoding::unsigned8)
            return (juce::int32) ((juce::uint32) (b[0] ^ 0x80) << 24);

        for (int i = 0; i < bytesPerSample; ++i)
        {
            const auto byte = layout.encoding == Encoding::signedLittle ? b[bytesPerSample - 1 - i] : b[i];
            value |= (juce::uint32) byte << (24 - 8 * i);
        }

        return (juce::int32) value;
    }

    std::unique_ptr<juce::InputStream> in;
    PcmLayout layout;
    int bytesPerSample;
    juce::int64 done = 0;
    std::vector<char> bytes;
    std::vector<juce::int32> integers;
};

// FLAC through libFLAC without seeking, a frame at a time: the length is what
// the frames hold. A damaged frame is left out (libFLAC finds the next one)
// and counted.
class AudioReader::FlacDecoder : public Decoder
{
public:
    explicit FlacDecoder (std::unique_ptr<juce::InputStream> source) : in (std::move (source)) {}

    // Runs before the members are destroyed, so the stream still exists while libFLAC shuts down.
    // The null test covers a decoder that was never opened or could not be allocated.
    ~FlacDecoder() override
    {
        if (decoder != nullptr)
        {
            FLAC__stream_decoder_finish (decoder);
            FLAC__stream_decoder_delete (decoder);
        }
    }

    juce::String open (const juce::String& inputName)
    {
        decoder = FLAC__stream_decoder_new();

        // The null callbacks are seek, tell and length, which libFLAC does without when it only
        // decodes forwards. Metadata is processed here so that channels, depth and rate are known
        // before the first read(); a stream that brings no STREAMINFO is refused.
        if (decoder == nullptr
            || FLAC__stream_decoder_init_stream (decoder, readBytes, nullptr, nullptr, nullptr, atEnd, takeFrame, takeMetadata, noteError, this)
                   != FLAC__STREAM_DECODER_INIT_STATUS_OK
            || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder) || ! haveInfo)
            return "input is not a readable FLAC file: " + inputName;

        if (channels < 1 || channels > 8 || bits < 4 || bits > 32)
            return "input is a FLAC file of " + juce::String (bits) + "-bit samples, which Brakvel cannot read: " + inputName;

        fileName = inputName;
        return {};
    }

    // libFLAC delivers frames of its own size through takeFrame, so they are queued and handed out
    // in the caller's size. With frames of 4096 and a `count` of 10000, three are decoded and 2288
    // samples per channel wait for the next call.
    int read (juce::AudioBuffer<float>& block, int count) override
    {
        while ((int) pending[0].size() < count && ! ended)
        {
            if (! FLAC__stream_decoder_process_single (decoder))
                ended = true;

            const auto state = FLAC__stream_decoder_get_state (decoder);

            // Reaching the end is not an error to process_single, which still returns true there;
            // without this test the loop would never stop on a short last block.
            if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED)
                ended = true;
        }

        if (failed)
            return -1;

        const int frames = juce::jmin (count, (int) pending[0].size());
        integers.resize ((size_t) juce::jmax (1, frames));

        for (int channel = 0; channel < juce::jmin (2, channels); ++channel)
        {
            auto& queue = pending[(size_t) channel];
            std::copy (queue.begin(), queue.begin() + frames, integers.begin());
            queue.erase (queue.begin(), queue.begin() + frames);
            juce::FloatVectorOperations::convertFixedToFloat (block.getWritePointer (channel), integers.data(), 1.0f / (float) 0x7fffffff, frames);
        }

        return frames;
    }

    // Compares the stated total with the frames handed out so far, so it gives a true answer only
    // after read() has reached the end; before that an intact file would look truncated. A stated
    // total of 0 means unknown and raises no length note.
    juce::StringArray notesAtEnd (juce::int64 delivered) const override
    {
        juce::StringArray notes;

        if (stated > 0 && stated != delivered)
            notes.add (lengthNote (fileName, stated, delivered, rate, false));

        if (damagedFrames > 0)
            notes.add ("the FLAC data of " + fileName + " is damaged: " + juce::String (damagedFrames)
                       + " decoding error(s); what could not be decoded is left out");

        return notes;
    }

    int channels = 0, bits = 0;
    double rate = 0.0;
    juce::int64 stated = 0; // STREAMINFO's total; 0: not known

private:
    static FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* self)
    {
        auto& me = *static_cast<FlacDecoder*> (self);
        // The cap of 1 MiB keeps the request within an int. libFLAC asks again for whatever it
        // still needs, so a smaller read loses nothing.
        const int got = me.in->read (buffer, (int) juce::jmin (*bytes, (size_t) 1 << 20));

        if (got <= 0)
        {
            *bytes = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }

        *bytes = (size_t) got;
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__bool atEnd (const FLAC__StreamDecoder*, void* self)
    {
        return static_cast<FlacDecoder*> (self)->in->isExhausted();
    }

    // Called from within process_single. libFLAC's buffers are valid only during the call, so the
    // samples are copied into the queues, aligned to the top of 32 bits by the frame's own depth.
    static FLAC__StreamDecoderWriteStatus takeFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[], void* self)
    {
        auto& me = *static_cast<FlacDecoder*> (self);
        const auto frameBits = (int) frame->header.bits_per_sample;

        // a frame that disagrees with the stream's own description is not audio we can place
        if ((int) frame->header.channels != me.channels || frameBits < 4 || frameBits > 32)
        {
            ++me.damagedFrames;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }

        for (int channel = 0; channel < juce::jmin (2, me.channels); ++channel)
        {
            auto& queue = me.pending[(size_t) channel];

            // The shift is done unsigned because shifting a negative value left is not portable: a
            // 16-bit -1 becomes 0xffff0000, which is -65536 once read as signed.
            for (unsigned i = 0; i < frame->header.blocksize; ++i)
                queue.push_back ((juce::int32) ((juce::uint32) buffer[channel][i] << (32 - frameBits)));
        }

        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void takeMetadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self)
    {
        auto& me = *static_cast<FlacDecoder*> (self);

        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;

        me.haveInfo = true;
        me.channels = (int) metadata->data.stream_info.channels;
        me.bits = (int) metadata->data.stream_info.bits_per_sample;
        me.rate = (double) metadata->data.stream_info.sample_rate;
        me.stated = (juce::int64) metadata->data.stream_info.total_samples;
    }

    static void noteError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self)
    {
        ++static_cast<FlacDecoder*> (self)->damagedFrames;
    }

    std::unique_ptr<juce::InputStream> in;
    FLAC__StreamDecoder* decoder = nullptr;
    // Decoded samples not yet handed out, one queue for each of the first two channels. They grow
    // and shrink together; for a mono file the second stays empty, which is why read() measures
    // the first.
    std::deque<juce::int32> pending[2];
    std::vector<juce::int32> integers;
    juce::String fileName;
    // Counts error reports from libFLAC together with frames refused by takeFrame, so it is a
    // number of errors and not a length of lost audio.
    int damagedFrames = 0;
    bool haveInfo = false, ended = false, failed = false;
};

// Ogg Vorbis through the framework's reader: its length is the last page's
// position, which a cut file moves with it.
class AudioReader::FrameworkDecoder : public Decoder
{
public:
    explicit FrameworkDecoder (std::unique_ptr<juce::AudioFormatReader> formatReader) : reader (std::move (formatReader)) {}

    int read (juce::AudioBuffer<float>& block, int count) override
    {
        // The framework's reader is addressed by absolute position, so `done` is what makes
        // successive calls continue. At the end `frames` is 0 and the reader is not called.
        const int frames = (int) juce::jmin ((juce::int64) count, reader->lengthInSamples - done);

        if (frames > 0 && ! reader->read (&block, 0, frames, done, true, reader->numChannels > 1))
            return -1;

        done += frames;
        return frames;
    }

    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 done = 0;
};

// Defined here and not in the header because destroying the unique_ptr needs the full Decoder
// class, which only this file has.
AudioReader::AudioReader() = default;
AudioReader::~AudioReader() = default;

juce::String AudioReader::open (std::unique_ptr<juce::InputStream> stream, const juce::String& inputName)
{
    name = inputName;
    char magic[12] = {};

    if (stream == nullptr)
        return "input not readable: " + name;

    stream->setPosition (0);
    const int got = stream->read (magic, 12);
    stream->setPosition (0);

    // Comparing against `got` keeps a file shorter than twelve bytes from matching on bytes that
    // were never read.
    auto starts = [&] (const char* text, int offset = 0)
    {
        const auto length = (int) std::strlen (text);
        return got >= offset + length && std::memcmp (magic + offset, text, (size_t) length) == 0;
    };

    PcmLayout layout;
    juce::String error;
    bool pcm = false;

    if ((starts ("RIFF") || starts ("RF64") || starts ("BW64")) && starts ("WAVE", 8))
    {
        // RF64 and BW64 are walked as RIFF is; the flag only allows the 64-bit size from ds64 to
        // be used and changes the format's name.
        error = parseWav (*stream, ! starts ("RIFF"), name, layout);
        pcm = true;
    }
    else if (starts ("FORM") && (starts ("AIFF", 8) || starts ("AIFC", 8)))
    {
        error = parseAiff (*stream, starts ("AIFC", 8), name, layout);
        pcm = true;
    }
    else if (starts ("fLaC") || starts ("ID3"))
    {
        const bool tagged = starts ("ID3"); // an ID3 tag may stand before a FLAC stream, or before an MP3
        auto flac = std::make_unique<FlacDecoder> (std::move (stream));
        error = flac->open (name);

        // With a tag in front, the failure may just as well be an MP3, so the message names the
        // supported kinds instead of calling it a bad FLAC file.
        if (error.isNotEmpty())
            return tagged ? "input is not a readable audio file (WAV, AIFF, FLAC or Ogg Vorbis): " + name : error;

        numChannels = flac->channels;
        bits = flac->bits;
        rate = flac->rate;
        expected = flac->stated;
        // The total is the header's claim; the real one is known only when the frames have been
        // decoded.
        exact = false;
        format = "FLAC";
        decoder = std::move (flac);
        return {};
    }
    else if (starts ("OggS"))
    {
        juce::OggVorbisAudioFormat ogg;
        // release() gives up ownership: the framework's reader takes the stream, and `true` has it
        // deleted if no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (ogg.createReaderFor (stream.release(), true));

        if (reader == nullptr)
            return "input is an Ogg file Brakvel cannot read (Ogg Vorbis only): " + name;

        numChannels = (int) reader->numChannels;
        bits = (int) reader->bitsPerSample;
        rate = reader->sampleRate;
        expected = reader->lengthInSamples;
        format = "Ogg Vorbis";
        decoder = std::make_unique<FrameworkDecoder> (std::move (reader));
        return {};
    }

    if (! pcm)
        return "input is not a readable audio file (WAV, AIFF, FLAC or Ogg Vorbis): " + name;

    if (error.isNotEmpty())
        return error;

    numChannels = layout.channels;
    bits = layout.bits;
    rate = layout.rate;
    expected = layout.frames;
    format = layout.format;

    if (layout.note.isNotEmpty())
        headerNotes.add (layout.note);

    decoder = std::make_unique<PcmDecoder> (std::move (stream), layout);
    return {};
}

// Needs a successful open(), as there is no decoder before it. A -1 is passed on without touching
// the count, so delivered() still tells how far the reading came.
int AudioReader::read (juce::AudioBuffer<float>& block, int count)
{
    const int frames = decoder->read (block, count);

    if (frames > 0)
        position += frames;

    return frames;
}

// Works on a copy, so asking repeatedly does not pile up the decoder's notes in `headerNotes`.
juce::StringArray AudioReader::notes() const
{
    auto all = headerNotes;

    if (decoder != nullptr)
        all.addArray (decoder->notesAtEnd (position));

    return all;
}
} // namespace brakvel
