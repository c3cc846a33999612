/*
 * Turns sample channels into a PCM WAV file of exactly the byte count its Space demands, and reads
 * such files back as a chunk list. buildWav first asks planLayout how to use up the bytes beyond a
 * plain 44-byte-header file. planLayout tries the space's chunk recipe in ever poorer variants,
 * stretching one filler chunk to close the gap, and falls back to a longer format chunk or a
 * single JUNK chunk. buildWav then writes the chunks in order, patches the RIFF size and checks
 * the total. Payloads depend on nothing but the space and its markers, so equal input gives equal
 * bytes.
 */
#include "WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace brakvel
{
namespace
{
// This text goes into the LIST and bext payloads, so changing its length changes their sizes and
// may lead planLayout to another layout.
constexpr const char* softwareName = "brakvel-assetgen";

// WAV integers are little-endian. Bits above the low 16 are dropped without warning, so callers
// must pass values that fit.
void put16 (std::vector<std::uint8_t>& v, std::uint32_t x)
{
    v.push_back ((std::uint8_t) (x & 0xff));
    v.push_back ((std::uint8_t) ((x >> 8) & 0xff));
}

void put32 (std::vector<std::uint8_t>& v, std::uint32_t x)
{
    put16 (v, x & 0xffff);
    put16 (v, x >> 16);
}

// Copies the float's bit pattern through memcpy, since reading it through a cast pointer would be
// undefined behaviour.
void putFloat (std::vector<std::uint8_t>& v, float f)
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &f, sizeof (bits));
    put32 (v, bits);
}

// Reads exactly four characters, so an id must have at least that many; short names carry trailing
// spaces, as in "cue ".
void putId (std::vector<std::uint8_t>& v, const std::string& id)
{
    for (int i = 0; i < 4; ++i)
        v.push_back ((std::uint8_t) id[(std::size_t) i]);
}

// Longer text is cut at width with no terminating zero, and shorter text is filled with zeros.
// Either way the fields after it keep their offsets.
void putFixedText (std::vector<std::uint8_t>& v, const std::string& text, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i)
        v.push_back (i < text.size() ? (std::uint8_t) text[i] : 0);
}

// Two is a minimum width: 7 gives "07", but 100 stays "100".
std::string twoDigits (int index)
{
    char buffer[16];
    std::snprintf (buffer, sizeof (buffer), "%02d", index);
    return buffer;
}

// These are the kinds whose payload tryLayout may size freely to absorb leftover bytes. The others
// have a size fixed by their content.
bool isFillerKind (ChunkKind k)
{
    return k == ChunkKind::junkUpper || k == ChunkKind::junkLower || k == ChunkKind::qmrk || k == ChunkKind::bkvl;
}

std::string chunkId (ChunkKind k)
{
    switch (k)
    {
        case ChunkKind::junkUpper: return "JUNK";
        case ChunkKind::junkLower: return "junk";
        case ChunkKind::cue: return "cue ";
        case ChunkKind::listInfo: return "LIST";
        case ChunkKind::bext: return "bext";
        case ChunkKind::qmrk: return "qmrk";
        case ChunkKind::bkvl: return "bkvl";
    }
    return "JUNK";
}

// Takes the first count markers, so count must not exceed markers.size(). The payload is 4 + 24 *
// count bytes, for example 76 for three markers, and thus never needs padding.
std::vector<std::uint8_t> cuePayload (const std::vector<Marker>& markers, std::size_t count)
{
    std::vector<std::uint8_t> p;
    put32 (p, (std::uint32_t) count);
    for (std::size_t i = 0; i < count; ++i)
    {
        put32 (p, (std::uint32_t) i + 1); // cue point ID
        put32 (p, (std::uint32_t) markers[i].frame); // play-order position
        putId (p, "data"); // chunk holding the cue
        put32 (p, 0); // chunk start
        put32 (p, 0); // block start
        put32 (p, (std::uint32_t) markers[i].frame); // sample offset
    }
    return p;
}

void appendInfo (std::vector<std::uint8_t>& p, const char* id, const std::string& text)
{
    putId (p, id);
    // The size counts the terminating zero but not the pad byte. "abc" is stored as size 4 without
    // padding; "abcd" as size 5 plus one pad byte.
    put32 (p, (std::uint32_t) text.size() + 1);
    for (char ch : text)
        p.push_back ((std::uint8_t) ch);
    p.push_back (0);
    if ((text.size() + 1) & 1)
        p.push_back (0);
}

// Each entry pads itself to an even length, so the payload is even too. Leaving out the comment
// gives planLayout a second, smaller size to try.
std::vector<std::uint8_t> listPayload (const Space& s, bool withComment)
{
    std::vector<std::uint8_t> p;
    putId (p, "INFO");
    appendInfo (p, "INAM", s.name);
    if (withComment)
        appendInfo (p, "ICMT", s.character);
    appendInfo (p, "ISFT", softwareName);
    return p;
}

// The fixed fields add up to 602 bytes, and the coding history follows with a length that depends
// on the format values. The date and time are constants so that repeated runs produce identical
// files.
std::vector<std::uint8_t> bextPayload (const Space& s)
{
    std::vector<std::uint8_t> p;
    putFixedText (p, "Brakvel space " + twoDigits (s.index) + ": " + s.name + " impulse response", 256); // Description
    putFixedText (p, softwareName, 32); // Originator
    putFixedText (p, "BRAKVEL-SPACE-" + twoDigits (s.index), 32); // OriginatorReference
    putFixedText (p, "2024-01-01", 10); // OriginationDate (fixed)
    putFixedText (p, "00:00:00", 8); // OriginationTime (fixed)
    put32 (p, 0); // TimeReference low
    put32 (p, 0); // TimeReference high
    put16 (p, 1); // Version
    putFixedText (p, "", 64); // UMID
    putFixedText (p, "", 190); // Reserved (version 1)
    const std::string history = "A=PCM,F=" + std::to_string (s.sampleRate) + ",W=" + std::to_string (s.bits)
                                + ",M=" + (s.channels == 1 ? "mono" : "stereo") + ",T=" + softwareName + "\r\n";
    for (char ch : history)
        p.push_back ((std::uint8_t) ch);
    return p;
}

// The sum of the fields bkvlPayload writes: 16 bytes of integers, 20 of floats and 4 of flags. It
// must be updated along with them.
constexpr std::size_t bkvlRecordSize = 40;

std::vector<std::uint8_t> bkvlPayload (const Space& s, std::size_t size)
{
    std::vector<std::uint8_t> p;
    put16 (p, 1); // record version
    put16 (p, (std::uint32_t) s.index);
    put32 (p, (std::uint32_t) s.sampleRate);
    put32 (p, (std::uint32_t) s.frames);
    put16 (p, (std::uint32_t) s.channels);
    put16 (p, (std::uint32_t) s.bits);
    putFloat (p, (float) s.t60Mid);
    putFloat (p, (float) s.dims[0]);
    putFloat (p, (float) s.dims[1]);
    putFloat (p, (float) s.dims[2]);
    putFloat (p, (float) s.micSpacing);
    // One bit per feature: 1 for modes, 2 for a spring, 4 for a comb. A space with modes and a
    // comb but no spring stores 5.
    put32 (p, (s.modes.empty() ? 0u : 1u) | (s.spring.stages > 0 ? 2u : 0u) | (s.comb.periodMs > 0 ? 4u : 0u));
    // The record can grow with zeros but is never cut: a size below 40 still yields 40 bytes.
    p.resize (std::max (size, bkvlRecordSize), 0);
    return p;
}

// Without a size the text keeps its natural length. With one it is cut or filled with zeros to
// exactly that many bytes, which lets it act as filler.
std::vector<std::uint8_t> qmrkPayload (const Space& s, std::optional<std::size_t> size)
{
    const std::string text = "QUELLMARK BRAKVEL space " + twoDigits (s.index) + " \"" + s.name + "\"";
    std::vector<std::uint8_t> p (text.begin(), text.end());
    if (size)
        p.resize (*size, 0);
    return p;
}

// One concrete choice for tryLayout to test. The two vectors run in parallel and must have the
// same length.
struct Candidate
{
    std::vector<ChunkPlan> recipe;
    std::vector<int> variants; // per recipe entry: cue point count, or 1/0 for the LIST comment
};

/** Tries one concrete choice; returns the layout if it reaches the exact size. */
std::optional<WavLayout> tryLayout (const Space& s, const std::vector<Marker>& markers, const Candidate& c,
                                    std::int64_t extra)
{
    // The last filler kind in the recipe takes up the slack. Earlier ones are written at a set
    // size, such as 16 zero bytes for junk, and -1 means that the recipe must fit with no slack at
    // all.
    int fillerAt = -1;
    for (int i = 0; i < (int) c.recipe.size(); ++i)
        if (isFillerKind (c.recipe[(std::size_t) i].kind))
            fillerAt = i;

    WavLayout layout;
    std::int64_t used = 0;
    for (int i = 0; i < (int) c.recipe.size(); ++i)
    {
        const auto& plan = c.recipe[(std::size_t) i];
        PlannedChunk chunk;
        chunk.id = chunkId (plan.kind);
        chunk.afterData = plan.afterData;
        // Junk goes ahead of the format chunk just when it is the first recipe entry and not
        // marked to follow the data.
        chunk.beforeFormat = i == 0 && ! plan.afterData
                             && (plan.kind == ChunkKind::junkUpper || plan.kind == ChunkKind::junkLower);
        // The filler is left empty in this pass, since its size is known only once all the other
        // chunks have been added up.
        if (i != fillerAt)
        {
            switch (plan.kind)
            {
                case ChunkKind::cue: chunk.payload = cuePayload (markers, (std::size_t) c.variants[(std::size_t) i]); break;
                case ChunkKind::listInfo: chunk.payload = listPayload (s, c.variants[(std::size_t) i] != 0); break;
                case ChunkKind::bext: chunk.payload = bextPayload (s); break;
                case ChunkKind::qmrk: chunk.payload = qmrkPayload (s, std::nullopt); break;
                case ChunkKind::bkvl: chunk.payload = bkvlPayload (s, bkvlRecordSize); break;
                case ChunkKind::junkUpper:
                case ChunkKind::junkLower: chunk.payload.assign (16, 0); break;
            }
            used += chunk.bytesInFile();
        }
        layout.chunks.push_back (std::move (chunk));
    }

    const std::int64_t remaining = extra - used;
    if (fillerAt < 0)
        return remaining == 0 ? std::optional<WavLayout> (layout) : std::nullopt;

    // A chunk needs 8 bytes for its header and occupies an even number of bytes once padded, so no
    // filler can close a smaller or odd gap.
    if (remaining < 8 || (remaining & 1))
        return std::nullopt;

    // With 40 bytes left, a qmrk filler gets 31 bytes of payload (8 + 31 + 1 pad), while the other
    // kinds get 32. At exactly 8 bytes left, qmrk also takes the second branch and ends up empty.
    const auto kind = c.recipe[(std::size_t) fillerAt].kind;
    // Prefer an odd payload plus its pad byte for the text marker; even payloads elsewhere.
    const std::int64_t payload = (kind == ChunkKind::qmrk && remaining >= 10) ? remaining - 9 : remaining - 8;
    // bkvlPayload would round a smaller size up to its full record and overshoot the gap, so a
    // bkvl filler needs at least 48 bytes left.
    if (kind == ChunkKind::bkvl && payload < (std::int64_t) bkvlRecordSize)
        return std::nullopt;

    auto& filler = layout.chunks[(std::size_t) fillerAt];
    switch (kind)
    {
        case ChunkKind::qmrk: filler.payload = qmrkPayload (s, (std::size_t) payload); break;
        case ChunkKind::bkvl: filler.payload = bkvlPayload (s, (std::size_t) payload); break;
        case ChunkKind::junkUpper:
        case ChunkKind::junkLower:
        case ChunkKind::cue:
        case ChunkKind::listInfo:
        case ChunkKind::bext: filler.payload.assign ((std::size_t) payload, 0); break;
    }
    // Confirms that the payload really produced closes the gap, before the layout is accepted as
    // exact.
    if (filler.bytesInFile() != remaining)
        return std::nullopt;
    return layout;
}

// Walks all combinations depth first, using current as shared scratch space that is copied when a
// combination is complete. Higher values come first and later entries change fastest: a cue with
// up to 2 points followed by a LIST gives (2,1), (2,0), (1,1), (1,0). The order matters because
// planLayout takes the first good fit. current and maxVariant must be as long as recipe.
void enumerateVariants (const std::vector<ChunkPlan>& recipe, const std::vector<int>& maxVariant, std::size_t at,
                        std::vector<int>& current, std::vector<Candidate>& out)
{
    if (at == recipe.size())
    {
        out.push_back ({ recipe, current });
        return;
    }
    // A cue chunk keeps at least one point; for the other kinds 0 is a valid variant.
    const int lowest = recipe[at].kind == ChunkKind::cue ? 1 : 0;
    for (int v = maxVariant[at]; v >= lowest; --v)
    {
        current[at] = v;
        enumerateVariants (recipe, maxVariant, at + 1, current, out);
    }
}

std::vector<Candidate> candidates (const Space& s, const std::vector<Marker>& markers)
{
    // Richest first: the full recipe with every variant, then smaller variants (fewer cue
    // points, no INFO comment), then dropping entries from the end of the recipe.
    std::vector<Candidate> out;
    // keep stops at 1, so a space with no chunk recipe yields no candidates and planLayout goes
    // straight to its plain padding. For a recipe of cue, LIST and junk with three markers, the
    // passes give 6, 6 and 3 candidates.
    for (std::size_t keep = s.chunks.size(); keep > 0; --keep)
    {
        std::vector<ChunkPlan> recipe (s.chunks.begin(), s.chunks.begin() + (std::ptrdiff_t) keep);
        std::vector<int> maxVariant;
        for (const auto& p : recipe)
            maxVariant.push_back (p.kind == ChunkKind::cue        ? std::max (1, (int) markers.size())
                                  : p.kind == ChunkKind::listInfo ? 1
                                                                  : 0);
        std::vector<int> current (recipe.size(), 0);
        enumerateVariants (recipe, maxVariant, 0, current, out);
    }
    return out;
}
} // namespace

WavLayout planLayout (const Space& s, const std::vector<Marker>& markers)
{
    const std::int64_t dataBytes = (std::int64_t) s.frames * s.channels * s.bytesPerSample();
    // 44 is the smallest header: 12 bytes of RIFF/WAVE, 24 of format chunk and 8 of data header.
    // The last term is the pad byte after odd-sized data. For 1001 mono 24-bit frames the data is
    // 3003 bytes plus 1 pad, so a total of 3100 leaves 52 bytes to fill.
    const std::int64_t extra = s.totalBytes - 44 - dataBytes - (dataBytes & 1);

    if (extra == 0)
        return {};
    if (extra < 0 || (extra & 1))
        throw std::runtime_error (s.name + ": cannot make a " + std::to_string (s.totalBytes)
                                  + "-byte WAV file (canonical size " + std::to_string (s.canonicalBytes())
                                  + (extra < 0 ? ", which is already larger)" : "; chunks only come in even sizes)"));

    // enumerateVariants asks for at least one cue point, so with no markers cuePayload would read
    // past the end of the vector.
    if (markers.empty() && std::any_of (s.chunks.begin(), s.chunks.end(), [] (auto& p)
                                        { return p.kind == ChunkKind::cue; }))
        throw std::runtime_error (s.name + ": a cue chunk needs at least one marker");

    // Remembers the first exact fit that has a tiny payload. It is used only if no later candidate
    // fits with at least 4 bytes in every chunk.
    std::optional<WavLayout> fallback;
    for (const auto& c : candidates (s, markers))
    {
        if (auto layout = tryLayout (s, markers, c, extra))
        {
            // A filler of a handful of bytes is legal but pointless: prefer a richer fit.
            const bool tidy = std::all_of (layout->chunks.begin(), layout->chunks.end(),
                                           [] (const PlannedChunk& ch)
                                           { return ch.payload.size() >= 4; });
            if (tidy)
                return *layout;
            if (! fallback)
                fallback = layout;
        }
    }
    if (fallback)
        return *fallback;

    WavLayout layout;
    // extra is even and positive here, so this covers 2, 4 and 6 bytes, too few for a chunk
    // header. The format chunk grows instead.
    if (extra <= 6)
    {
        layout.formatExtraBytes = (int) extra; // WAVEFORMATEX cbSize (+ extension bytes)
        return layout;
    }
    PlannedChunk junk;
    junk.id = "JUNK";
    // extra is at least 8 at this point, so the subtraction cannot go negative; at exactly 8 the
    // chunk is a bare header.
    junk.payload.assign ((std::size_t) (extra - 8), 0);
    layout.chunks.push_back (junk);
    return layout;
}

std::int32_t quantise (double value, int bits)
{
    const double full = (double) ((1 << (bits - 1)) - 1);
    const double scaled = value * full;
    double r = scaled >= 0.0 ? std::floor (scaled + 0.5) : -std::floor (-scaled + 0.5);
    r = std::clamp (r, -full - 1.0, full);
    return (std::int32_t) r;
}

std::vector<std::uint8_t> buildWav (const Space& s, const std::vector<std::vector<double>>& channels,
                                    const std::vector<Marker>& markers)
{
    // The shape is checked before anything is written, because the sample loop below indexes by
    // the space's channel and frame counts and not by the vectors' own sizes.
    if ((int) channels.size() != s.channels)
        throw std::runtime_error (s.name + ": channel count mismatch");
    for (const auto& ch : channels)
        if ((int) ch.size() != s.frames)
            throw std::runtime_error (s.name + ": frame count mismatch");
    if (s.bits != 16 && s.bits != 24)
        throw std::runtime_error (s.name + ": only 16- and 24-bit output is supported");

    const WavLayout layout = planLayout (s, markers);
    const int bytesPerSample = s.bytesPerSample();
    const std::uint32_t dataBytes = (std::uint32_t) s.frames * (std::uint32_t) s.channels * (std::uint32_t) bytesPerSample;

    std::vector<std::uint8_t> out;
    out.reserve ((std::size_t) s.totalBytes);
    putId (out, "RIFF");
    put32 (out, 0); // patched below
    putId (out, "WAVE");

    // The size field holds the payload length without the pad byte, which is how RIFF readers
    // expect it and how walkRiff steps over it.
    const auto writeChunk = [&] (const PlannedChunk& c)
    {
        putId (out, c.id);
        put32 (out, (std::uint32_t) c.payload.size());
        out.insert (out.end(), c.payload.begin(), c.payload.end());
        if (c.payload.size() & 1)
            out.push_back (0);
    };

    // The layout is passed over three times, so position in the file comes from the two flags, and
    // recipe order counts only within each group.
    for (const auto& c : layout.chunks)
        if (c.beforeFormat)
            writeChunk (c);

    putId (out, "fmt ");
    put32 (out, 16u + (std::uint32_t) layout.formatExtraBytes);
    put16 (out, 1); // PCM
    put16 (out, (std::uint32_t) s.channels);
    put32 (out, (std::uint32_t) s.sampleRate);
    put32 (out, (std::uint32_t) (s.sampleRate * s.channels * bytesPerSample));
    put16 (out, (std::uint32_t) (s.channels * bytesPerSample));
    put16 (out, (std::uint32_t) s.bits);
    if (layout.formatExtraBytes > 0)
    {
        // The extra bytes include this 2-byte field itself, so it stores what follows it: 6 extra
        // bytes give a cbSize of 4 and four zeros.
        put16 (out, (std::uint32_t) layout.formatExtraBytes - 2); // cbSize
        for (int i = 2; i < layout.formatExtraBytes; ++i)
            out.push_back (0);
    }

    for (const auto& c : layout.chunks)
        if (! c.afterData && ! c.beforeFormat)
            writeChunk (c);

    putId (out, "data");
    put32 (out, dataBytes);
    for (int i = 0; i < s.frames; ++i)
        for (int c = 0; c < s.channels; ++c)
        {
            // The conversion to unsigned keeps the two's complement pattern, so the low bytes can
            // be taken directly. At 24 bits, -2 is written as FE FF FF.
            const auto v = (std::uint32_t) quantise (channels[(std::size_t) c][(std::size_t) i], s.bits);
            out.push_back ((std::uint8_t) (v & 0xff));
            out.push_back ((std::uint8_t) ((v >> 8) & 0xff));
            if (bytesPerSample == 3)
                out.push_back ((std::uint8_t) ((v >> 16) & 0xff));
        }
    // Needed for an odd number of mono 24-bit frames. planLayout has already counted this byte,
    // and dataBytes leaves it out.
    if (dataBytes & 1)
        out.push_back (0);

    for (const auto& c : layout.chunks)
        if (c.afterData)
            writeChunk (c);

    // The RIFF size covers everything after its own field, hence the 8 bytes less. It can be
    // filled in only now that all the chunks are written.
    const auto riffSize = (std::uint32_t) (out.size() - 8);
    out[4] = (std::uint8_t) (riffSize & 0xff);
    out[5] = (std::uint8_t) ((riffSize >> 8) & 0xff);
    out[6] = (std::uint8_t) ((riffSize >> 16) & 0xff);
    out[7] = (std::uint8_t) ((riffSize >> 24) & 0xff);

    // planLayout's arithmetic and the writing above are separate, so this catches a change to one
    // that the other does not follow.
    if ((std::int64_t) out.size() != s.totalBytes)
        throw std::runtime_error (s.name + ": WAV is " + std::to_string (out.size()) + " bytes, expected "
                                  + std::to_string (s.totalBytes));
    return out;
}

// Needs four readable bytes at p. Each is widened to unsigned first, so a top byte of 0x80 or more
// is not shifted into a sign bit.
std::uint32_t readLE32 (const std::uint8_t* p)
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

std::uint16_t readLE16 (const std::uint8_t* p) { return (std::uint16_t) (p[0] | (p[1] << 8)); }

// Returns the chunks in file order, with offsets that point at their headers. On return there is
// exactly one format chunk of at least 16 bytes and one data chunk after it; verifyWav relies on
// this when it uses both without a test.
std::vector<RiffChunk> walkRiff (const std::uint8_t* data, std::size_t size)
{
    if (size < 12 || std::memcmp (data, "RIFF", 4) != 0 || std::memcmp (data + 8, "WAVE", 4) != 0)
        throw std::runtime_error ("not a RIFF/WAVE file");
    // The length test above has ruled out fewer than 12 bytes, so size - 8 cannot wrap. Requiring
    // equality rejects both truncated files and stray bytes at the end.
    if ((std::size_t) readLE32 (data + 4) != size - 8)
        throw std::runtime_error ("RIFF size field " + std::to_string (readLE32 (data + 4)) + " is not file size - 8 ("
                                  + std::to_string (size - 8) + ")");

    std::vector<RiffChunk> chunks;
    std::size_t pos = 12;
    while (pos < size)
    {
        if (pos + 8 > size)
            throw std::runtime_error ("truncated chunk header at offset " + std::to_string (pos));
        RiffChunk c;
        c.id.assign (reinterpret_cast<const char*> (data + pos), 4);
        c.offset = (std::int64_t) pos;
        c.size = readLE32 (data + pos + 4);
        // Header, payload and pad byte together. A chunk at offset 12 with size 17 ends at 12 + 8
        // + 17 + 1 = 38, where the next header must start.
        const std::size_t end = pos + 8 + (std::size_t) c.size + (c.size & 1u);
        if (end > size)
            throw std::runtime_error ("chunk '" + c.id + "' at offset " + std::to_string (pos) + " runs past the end");
        // Must follow the bounds test, since the pad byte is the last byte before end.
        if ((c.size & 1u) && data[end - 1] != 0)
            throw std::runtime_error ("chunk '" + c.id + "' has a non-zero pad byte");
        chunks.push_back (c);
        pos = end;
    }

    const auto count = [&] (const char* id)
    {
        return std::count_if (chunks.begin(), chunks.end(), [&] (const RiffChunk& c)
                              { return c.id == id; });
    };
    if (count ("fmt ") != 1 || count ("data") != 1)
        throw std::runtime_error ("need exactly one 'fmt ' and one 'data' chunk");
    const auto fmt = std::find_if (chunks.begin(), chunks.end(), [] (auto& c)
                                   { return c.id == "fmt "; });
    const auto dat = std::find_if (chunks.begin(), chunks.end(), [] (auto& c)
                                   { return c.id == "data"; });
    // Both iterators point into the same vector, which is in file order, so comparing them
    // compares positions in the file.
    if (fmt > dat)
        throw std::runtime_error ("'fmt ' chunk comes after 'data'");
    if (fmt->size < 16)
        throw std::runtime_error ("'fmt ' chunk too short");
    return chunks;
}
} // namespace brakvel
