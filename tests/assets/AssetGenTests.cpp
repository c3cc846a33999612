// Tests of the asset generator: exact WAV layouts that JUCE decodes, the responses' acoustic
// character, the reverberation-time measurement, the pictures and the command line.

#include "Background.h"
#include "Catalogue.h"
#include "DetMath.h"
#include "Generator.h"
#include "Measure.h"
#include "PngFile.h"
#include "Random.h"
#include "SpacePicture.h"
#include "Synth.h"
#include "Verify.h"
#include "WavFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <sstream>

using namespace brakvel;

namespace
{
// Linear search by exact name. A name that is not in the catalogue throws, so a misspelt name in a
// test shows up as an exception carrying that name. The result is a reference into the list
// catalogue() hands out, and tests hold it for their whole body, so that list has to outlive the
// call.
const Space& spaceNamed (const std::string& name)
{
    for (const auto& s : catalogue())
        if (s.name == name)
            return s;
    throw std::runtime_error ("no space " + name);
}

/** Responses are deterministic, so compute each once for the whole test run. */
const Response& responseOf (const Space& s)
{
    // Keyed by the space's index alone: a modified copy that keeps its index would get the
    // response of the original. Callers hold references into the map while other spaces are added,
    // which works because inserting into a std::map does not move its existing elements.
    static std::map<int, Response> cache;
    auto it = cache.find (s.index);
    if (it == cache.end())
        it = cache.emplace (s.index, synthesise (s)).first;
    return it->second;
}

// Takes the cached response but repeats the measurement on each call. Band 3 is the 1 kHz octave
// that the tests below compare with the design. Higher numbers are higher bands.
double bandT30 (const Space& s, int band)
{
    return measure (responseOf (s).channels, s.sampleRate).bands[band];
}

// A space counts as an object as soon as it has one resonant mode or one spring stage. What is
// left is treated as a room, with the stricter limits on decay and correlation below.
bool isObject (const Space& s) { return ! s.modes.empty() || s.spring.stages > 0; }

/** A test signal that peaks at the generator's -1 dBFS target. */
std::vector<std::vector<double>> testSignal (int channels, int frames)
{
    std::vector<std::vector<double>> data ((std::size_t) channels, std::vector<double> ((std::size_t) frames));
    // The channel number shifts the phase by one radian per channel, so channels that were swapped
    // or duplicated would not decode to the expected samples. The factor 0.99 keeps the sine just
    // under the target.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            data[(std::size_t) c][(std::size_t) i] = targetPeak() * std::sin (0.05 * i + c) * (i == 0 ? 1.0 : 0.99);
    // At channel 0, frame 0 the sine is 0, so the exact peak is put there by hand. It is then the
    // largest sample of the signal. This needs at least one channel and one frame.
    data[0][0] = targetPeak();
    return data;
}

// Builds a space with just the fields the WAV writer needs, for the size the test asks for.
// Nothing here checks that `extra` can be reached: refusing an impossible size is left to
// planLayout().
Space fileSpace (int channels, int bits, int frames, std::int64_t extra, std::vector<ChunkPlan> chunks)
{
    Space s;
    s.index = 7;
    s.name = "Test Room";
    s.character = "a plain test room";
    s.channels = channels;
    s.bits = bits;
    s.frames = frames;
    s.sampleRate = 44100;
    // Widened before multiplying, so the product is formed in 64 bits. With 1601 mono frames of 24
    // bits it is 4803 bytes, an odd count, so the total below gains a pad byte: 44 + 4803 + 1 + 40
    // extra = 4888.
    const std::int64_t data = (std::int64_t) frames * channels * (bits / 8);
    s.totalBytes = 44 + data + (data & 1) + extra;
    s.chunks = std::move (chunks);
    return s;
}

// The positions are frames and lie inside the 1600-frame test signals. Their order matters too:
// the metadata test expects the second marker, 900, as cue number 1.
const std::vector<Marker> threeMarkers { { "direct sound", 44 }, { "early reflections end", 900 }, { "fade-out", 1500 } };

/** 64-bit FNV-1a of a file's bytes. */
std::uint64_t fingerprint (const std::vector<std::uint8_t>& bytes)
{
    // The XOR comes before the multiplication. Swapping the two would give another hash and
    // invalidate the whole table below. The product is meant to wrap modulo 2^64, which unsigned
    // arithmetic guarantees.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const auto byte : bytes)
    {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// The fingerprints of the files the plug-in ships. A change to a row of the list or of the
// generator's table, or to the generator's arithmetic, that moves one byte of a response or a
// picture fails the tests below, naming the file; a deliberate change writes the new figures
// here (the failure shows them).
const std::map<std::string, std::uint64_t> shippedFingerprints {
    { "Abandoned_Shipyard.png", 0x7a960e013ec383f9ull },
    { "Airship_Hangar.png", 0x97e01b7f89f8f487ull },
    { "Altoids_Tin.png", 0xbc6656d5db19b1fdull },
    { "Boiler_Room.png", 0xbd8c90f692169deaull },
    { "Brick_Alleyway.png", 0xc70e5a6565dd43c0ull },
    { "Cardboard_Box_Fort.png", 0xb012f58680ed4314ull },
    { "Cargo_Container.png", 0x32d32cfc35e969bbull },
    { "Carpeted_Closet.png", 0x7f86b57573e7be3full },
    { "Ceramic_Pitcher.png", 0x8d026a478614fdd5ull },
    { "Coffee_Can_Echo.png", 0x684fac68964912cdull },
    { "Concrete_Stadium_Tunnel.png", 0xe42d48d6b24a5a96ull },
    { "Desert_Church_Hall.png", 0x1e893f8c5da338fcull },
    { "Empty_Grain_Silo.png", 0x5509af6d0e239106ull },
    { "Flooded_Subway_Platform.png", 0xcfa90377ee6085f6ull },
    { "Foam_Whisper_Room.png", 0xfc254d34e091b668ull },
    { "Glacier_Cathedral.png", 0x62df0c8c7f327088ull },
    { "Glass_Vase.png", 0xa9e1acacf6d0ec34ull },
    { "Graffiti_Skate_Bowl.png", 0x76bd5c1051726a8full },
    { "Maintenance_Shaft.png", 0xdc549fcf5d923ec1ull },
    { "Matchbox_Chamber.png", 0xdbff0bb1934ed5a0ull },
    { "Metal_Lunch_Pail.png", 0x14640e910a567831ull },
    { "Motel_Bathroom.png", 0x0b63e9dda1de052dull },
    { "Old_Water_Reservoir.png", 0xbd26c5cd59ac0645ull },
    { "Plastic_Bucket.png", 0x88688dbd0d2c00f1ull },
    { "Railway_Car_Interior.png", 0xdea503e679db5a68ull },
    { "Rooftop_Atrium.png", 0x9d8ae57608953df0ull },
    { "Shallow_Cave.png", 0xc0d25acbb6d6b10full },
    { "Shoe_Box_Practice_Amp.png", 0xe3a57588ba6cc5d1ull },
    { "Tin_Can_Telephone.png", 0x409c44cdad5a4c6cull },
    { "Vinyl_Listening_Booth.png", 0x574f526459247493ull },
    { "background.png", 0xc5a351b6a156e419ull },
    { "ir_00.wav", 0x029a7f6445e54ddfull },
    { "ir_01.wav", 0x785ca0935ed41b0full },
    { "ir_02.wav", 0xfc85e9a8069dddc2ull },
    { "ir_03.wav", 0xb870ab57b47a36f4ull },
    { "ir_04.wav", 0x2e7af8092ac0a6e3ull },
    { "ir_05.wav", 0xf46f1cc0f4a79016ull },
    { "ir_06.wav", 0xad576e0ff0127a19ull },
    { "ir_07.wav", 0xceee106fef6c3909ull },
    { "ir_08.wav", 0x9fea4f3be92b6cdaull },
    { "ir_09.wav", 0xc202da945ebe424full },
    { "ir_10.wav", 0xce28bf1a65baf96cull },
    { "ir_11.wav", 0x33c72ab0835af256ull },
    { "ir_12.wav", 0x16430c77d7ad9b87ull },
    { "ir_13.wav", 0xe7363dad35b0787aull },
    { "ir_14.wav", 0x981ce87902d3c058ull },
    { "ir_15.wav", 0x45c9d59c2cac4a01ull },
    { "ir_16.wav", 0xb6735dd0b68b586eull },
    { "ir_17.wav", 0xec616d5e100be772ull },
    { "ir_18.wav", 0x252bd4f0a7b1a7feull },
    { "ir_19.wav", 0xe7f9752453bf9943ull },
    { "ir_20.wav", 0xe6e6242e8c5c9945ull },
    { "ir_21.wav", 0x3ef320f030aa88edull },
    { "ir_22.wav", 0xf331cd704d2de751ull },
    { "ir_23.wav", 0x31ea9099483d0387ull },
    { "ir_24.wav", 0x7724488cde4aa80bull },
    { "ir_25.wav", 0x1633ac5737a25e12ull },
    { "ir_26.wav", 0x069dcf440a555a2full },
    { "ir_27.wav", 0x124391025c57e753ull },
    { "ir_28.wav", 0x0c2b1b1b30ee36e1ull },
    { "ir_29.wav", 0xeef376c51b371a28ull },
};

// A file without an entry gives 0 instead of throwing, so a newly added space fails as an ordinary
// mismatch and the failure prints the fingerprint to enter in the table.
std::uint64_t shippedFingerprint (const std::string& file)
{
    const auto it = shippedFingerprints.find (file);
    return it == shippedFingerprints.end() ? 0 : it->second;
}

// The stream reads the vector's memory without copying it (the `false`), so `bytes` must outlive
// the reader. The `true` has JUCE delete the stream when the format is not recognised, in which
// case the result is null.
std::unique_ptr<juce::AudioFormatReader> juceReader (const std::vector<std::uint8_t>& bytes)
{
    juce::WavAudioFormat format;
    return std::unique_ptr<juce::AudioFormatReader> (
        format.createReaderFor (new juce::MemoryInputStream (bytes.data(), bytes.size(), false), true));
}
} // namespace

//==============================================================================
// WAV layout

struct LayoutCase
{
    // Becomes the last part of the test's name, so it must be unique among the cases and made of
    // letters and digits.
    const char* label;
    int channels, bits, frames;
    // Bytes the file must have beyond the 44-byte canonical header, the samples and their pad
    // byte.
    std::int64_t extra;
    // The chunks wanted, in order. The flag says whether a chunk goes after the sample data (true)
    // or before it (false).
    std::vector<ChunkPlan> chunks;
};

class WavLayoutTest : public ::testing::TestWithParam<LayoutCase>
{
};

// Three checks that build on each other: the byte count, then the chunk structure, then the
// decoded samples. They are non-fatal, so one run shows which of the layers broke.
TEST_P (WavLayoutTest, ExactSizeValidRiffAndJuceDecodesEverySample)
{
    const auto& c = GetParam();
    const Space s = fileSpace (c.channels, c.bits, c.frames, c.extra, c.chunks);
    const auto bytes = buildWav (s, testSignal (c.channels, c.frames), threeMarkers);

    EXPECT_EQ ((std::int64_t) bytes.size(), s.totalBytes);
    EXPECT_NO_THROW (walkRiff (bytes.data(), bytes.size()));
    EXPECT_NO_THROW (verifyWav (s, bytes)); // JUCE reader: channels, frames, rate, bits, every sample
}

using CK = ChunkKind;
// The extra sizes sit at the edges of what fits. A chunk needs an 8-byte header, so 2 or 6 bytes
// can only go into a longer format chunk, while 8 is a junk chunk with no payload. One cue point
// takes 8 + 4 + 24 = 36 bytes. In 74 bytes two cue points (60) leave 14 for junk, although three
// markers are offered. A `bext` chunk has over 600 bytes of fixed fields, so 20 bytes cannot hold
// it and the planner has to fall back.
INSTANTIATE_TEST_SUITE_P (
    Layouts, WavLayoutTest,
    ::testing::Values (
        LayoutCase { "canonical", 2, 24, 1600, 0, {} },
        LayoutCase { "fmtGrowsBy2", 2, 24, 1600, 2, {} },
        LayoutCase { "fmtGrowsBy6", 1, 16, 1600, 6, { { CK::junkUpper, false } } },
        LayoutCase { "smallestJunk", 2, 24, 1600, 8, { { CK::junkLower, true } } },
        LayoutCase { "oneCuePoint", 2, 24, 1600, 36, { { CK::cue, true } } },
        LayoutCase { "cueAndJunk", 2, 24, 1600, 74, { { CK::cue, false }, { CK::junkLower, true } } },
        LayoutCase { "listAndOddMarker", 2, 24, 1600, 128, { { CK::listInfo, false }, { CK::qmrk, true } } },
        LayoutCase { "markerAndRecord", 2, 24, 1600, 134, { { CK::qmrk, false }, { CK::bkvl, true } } },
        LayoutCase { "recordAsFiller", 1, 24, 1600, 74, { { CK::bkvl, true } } },
        LayoutCase { "bextJunkList", 2, 24, 1600, 2476, { { CK::bext, false }, { CK::junkUpper, false }, { CK::listInfo, true } } },
        LayoutCase { "junkBeforeFormat", 2, 24, 1600, 1762, { { CK::junkUpper, false }, { CK::bext, false }, { CK::cue, true } } },
        LayoutCase { "recordListMarker", 2, 24, 1600, 1714, { { CK::bkvl, false }, { CK::listInfo, true }, { CK::qmrk, true } } },
        LayoutCase { "oddDataChunkPadded", 1, 24, 1601, 40, { { CK::junkUpper, true } } },
        LayoutCase { "recipeTooBigFallsBack", 2, 24, 1600, 20, { { CK::bext, false } } }),
    [] (const auto& testInfo)
    { return std::string (testInfo.param.label); });

TEST (WavLayout, SizesItCannotReachAreErrorsNamingTheSpace)
{
    // A negative figure asks for a file shorter than the canonical one. The odd figures fail
    // because RIFF chunks are padded to an even length, so a whole file cannot have an odd size.
    for (std::int64_t extra : { -2, 3, 7 })
    {
        const Space s = fileSpace (2, 24, 1600, extra, {});
        try
        {
            // Planning alone has to throw, before any bytes are built. ADD_FAILURE records the
            // failure without throwing, so the handler below does not swallow it.
            planLayout (s, threeMarkers);
            ADD_FAILURE() << "no error for extra " << extra;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE (std::string (e.what()).find ("Test Room"), std::string::npos) << e.what();
        }
    }
}

TEST (WavLayout, StructuredChunksAreReadBackByJuce)
{
    // bext, cue and LIST INFO are parsed by JUCE's reader into metadata: a wrong layout shows up.
    const Space s = fileSpace (2, 24, 1600, 2476,
                               { { CK::bext, false }, { CK::cue, false }, { CK::listInfo, true }, { CK::junkUpper, true } });
    // With 2476 extra bytes there is room for all three cue points beside the other chunks, unlike
    // the 74-byte layouts, where the cue list is cut to two.
    const auto bytes = buildWav (s, testSignal (2, 1600), threeMarkers);
    auto reader = juceReader (bytes);
    // Fatal on purpose, because the next line dereferences the reader.
    ASSERT_NE (reader, nullptr);
    // A missing key reads as an empty string, so a chunk that JUCE skipped shows up as a mismatch
    // on the values below and not as a crash.
    const auto& meta = reader->metadataValues;
    // The 07 is the index set in fileSpace(), padded to two digits.
    EXPECT_EQ (meta["bwav description"], "Brakvel space 07: Test Room impulse response");
    EXPECT_EQ (meta["bwav originator"], "brakvel-assetgen");
    // Assembled from the space's sample rate, bit depth and channel count. The closing carriage
    // return and line feed belong to the expected text.
    EXPECT_EQ (meta["bwav coding history"], "A=PCM,F=44100,W=24,M=stereo,T=brakvel-assetgen\r\n");
    EXPECT_EQ (meta["NumCuePoints"], "3");
    // JUCE numbers cue points from 0, so Cue1 is the second marker, at frame 900.
    EXPECT_EQ (meta["Cue1Offset"], "900");
    EXPECT_EQ (meta["INAM"], "Test Room");
    EXPECT_EQ (meta["ISFT"], "brakvel-assetgen");
}

TEST (WavLayout, WalkRiffRejectsBrokenFiles)
{
    // This layout fixes the offsets used below: a 12-byte RIFF header, 24 bytes of format chunk,
    // then 60 bytes of cue chunk with two points. The sample data's chunk header therefore starts
    // at byte 96. Changing the recipe moves it.
    const Space s = fileSpace (2, 24, 1600, 74, { { CK::cue, false }, { CK::junkLower, true } });
    const auto good = buildWav (s, testSignal (2, 1600), threeMarkers);

    auto wrongRiffSize = good;
    // Lowest byte of the RIFF size. Flipping this bit shifts the size by two and leaves it even,
    // so the mismatch with the real length is the one thing wrong.
    wrongRiffSize[4] ^= 2;
    auto truncated = good;
    // The sizes written in the headers still describe the full file, so they now reach past its
    // end.
    truncated.resize (good.size() - 3);
    auto oversizedChunk = good;
    // The length goes from 16 to 255, so the walk would look for the next chunk header in the
    // middle of other data.
    oversizedChunk[16] = 0xff; // fmt chunk length
    auto noData = good;
    // An unknown chunk name is legal and the sizes still add up, so this copy fails for one reason
    // only: there is no data chunk.
    std::memcpy (noData.data() + 36 + 52 + 8, "dat_", 4); // fmt(24) + cue(8+52) after the 12-byte header

    for (const auto* broken : { &wrongRiffSize, &truncated, &oversizedChunk, &noData })
        EXPECT_THROW (walkRiff (broken->data(), broken->size()), std::runtime_error);
}

// The scale is the largest positive value, 8388607 for 24 bits and 32767 for 16. Clamping uses the
// full integer range, so an overshoot on the negative side reaches -8388608, one step further than
// a plain -1.0 would.
TEST (WavLayout, QuantisationRoundsAndClamps)
{
    EXPECT_EQ (quantise (0.0, 24), 0);
    EXPECT_EQ (quantise (1.0, 24), 8388607);
    EXPECT_EQ (quantise (-1.5, 24), -8388608);
    EXPECT_EQ (quantise (2.0, 16), 32767);
    EXPECT_EQ (quantise (0.5 / 32767.0, 16), 1); // half a step rounds away from zero
    EXPECT_EQ (quantise (-0.5 / 32767.0, 16), -1);
    EXPECT_EQ (quantise (0.49 / 32767.0, 16), 0);
}

//==============================================================================
// Catalogue and file facts

TEST (CatalogueFiles, EveryEntryPlansToItsExactByteCount)
{
    ASSERT_EQ (catalogue().size(), (std::size_t) numSpaces);
    for (const auto& s : catalogue())
    {
        // The planner's answer is added up independently here: header and samples, growth of the
        // format chunk, pad byte of odd data, extra chunks. The sum has to hit the target exactly,
        // so bytesInFile() must count a chunk's own header and pad byte as well as its payload.
        const auto layout = planLayout (s, threeMarkers);
        std::int64_t total = s.canonicalBytes() + layout.formatExtraBytes;
        const std::int64_t data = (std::int64_t) s.frames * s.channels * s.bytesPerSample();
        total += data & 1;
        for (const auto& c : layout.chunks)
            total += c.bytesInFile();
        EXPECT_EQ (total, s.totalBytes) << s.name;
    }
}

// Checks the shipped list as a whole, so removing or resizing one space can fail here if it was
// the last to use some chunk kind or position.
TEST (CatalogueFiles, ExtraChunksCoverEveryKindBeforeAndAfterTheData)
{
    std::set<std::string> ids;
    bool before = false, after = false, oddPayload = false;
    for (const auto& s : catalogue())
        for (const auto& c : planLayout (s, threeMarkers).chunks)
        {
            ids.insert (c.id);
            (c.afterData ? after : before) = true;
            oddPayload = oddPayload || (c.payload.size() & 1);
        }
    // Set equality works both ways: a kind no space uses any more fails, and so does a new kind
    // missing from this list. Names are case-sensitive, and `cue ` needs its trailing space to
    // fill four characters.
    EXPECT_EQ (ids, (std::set<std::string> { "JUNK", "junk", "cue ", "LIST", "bext", "qmrk", "bkvl" }));
    EXPECT_TRUE (before);
    EXPECT_TRUE (after);
    // At least one extra chunk must have an odd payload, so that the pad byte after it occurs in
    // real files.
    EXPECT_TRUE (oddPayload);
}

TEST (CatalogueFiles, EverySpaceWritesFilesOfItsOwn)
{
    ASSERT_EQ (catalogue().size(), (std::size_t) numSpaces);
    std::set<std::string> files;
    for (const auto& s : catalogue())
    {
        // Each earlier space added two names, so half the set's size is the number of spaces
        // already seen. With six names in the set the next index must be 3. A duplicate name also
        // throws off this check for the spaces after it.
        EXPECT_EQ (s.index, (int) files.size() / 2);
        EXPECT_EQ (s.name, spaceRows[s.index].name);
        // one output directory holds them all: a name used twice would overwrite a file
        files.insert (s.wavFile);
        files.insert (s.pictureFile);
    }
    EXPECT_EQ (files.size(), 2u * numSpaces);
}

TEST (CatalogueFiles, EachRowOfTheTableJoinsItsRowOfTheList)
{
    for (const auto& s : catalogue())
    {
        const auto& row = spaceRows[s.index];
        EXPECT_EQ (s.wavFile, row.wavFile);
        EXPECT_EQ (s.pictureFile, row.pictureFile);
        EXPECT_EQ (s.character, row.character);
        EXPECT_EQ (s.pictureSide, row.pictureSide);
        // Bundled into tuples so one comparison covers all three, and a failure prints them
        // together.
        EXPECT_EQ (std::make_tuple (s.channels, s.sampleRate, s.bits), std::make_tuple (row.channels, row.sampleRate, row.bits));
    }

    // A file's size: the canonical file, the pad byte of odd data, and what the table gives its
    // extra chunks.
    struct SizeCase
    {
        const char* space;
        int frames, extraBytes;
        std::int64_t total;
    };
    // Bytes per frame come from the list's row (channels times bytes per sample), frames and extra
    // bytes from the design. The very small frame counts are enough because only the size is
    // computed and no sound is made.
    const SizeCase sizes[] = {
        { "Shallow Cave", 2313, 0, 44 + 2313 * 6 }, // stereo, 24-bit
        { "Desert Church Hall", 10, 0, 44 + 10 * 4 }, // stereo, 16-bit
        { "Coffee Can Echo", 3, 0, 44 + 9 + 1 }, // mono, 24-bit: odd data, a pad byte
        { "Coffee Can Echo", 3, 74, 44 + 9 + 1 + 74 },
    };
    for (const auto& c : sizes)
    {
        const int index = spaceIndexNamed (c.space);
        // Fatal, because a negative index would turn into a huge subscript on the next line.
        ASSERT_GE (index, 0) << c.space;
        // A copy, so the changes below do not leak into the table other tests read.
        Design design = designs()[(std::size_t) index];
        design.frames = c.frames;
        design.extraBytes = c.extraBytes;
        EXPECT_EQ (makeSpace (index, design).totalBytes, c.total) << c.space << ", " << c.frames << " frames";
    }

    // A row in another's place is refused, naming both spaces; so is an index off the list.
    try
    {
        // The first space's design offered at the second space's position: the message has to name
        // both, so whoever reordered the table can see which rows got mixed up.
        makeSpace (1, designs()[0]);
        ADD_FAILURE() << "a row in another's place was taken";
    }
    catch (const std::runtime_error& e)
    {
        const std::string message = e.what();
        EXPECT_NE (message.find (spaceRows[0].name), std::string::npos) << message;
        EXPECT_NE (message.find (spaceRows[1].name), std::string::npos) << message;
    }
    // One below the first index and one past the last.
    for (int index : { -1, numSpaces })
        EXPECT_THROW (makeSpace (index, designs()[0]), std::runtime_error) << index;
}

//==============================================================================
// Responses

TEST (Responses, AreDeterministic)
{
    for (const char* name : { "Shallow Cave", "Shoe Box Practice Amp", "Glass Vase" })
    {
        const auto& s = spaceNamed (name);
        // Compares a fresh synthesis with the cached one, sample by sample and without tolerance.
        // The fingerprints further down depend on this exact repeatability.
        EXPECT_EQ (synthesise (s).channels, responseOf (s).channels) << name;
    }
}

TEST (Responses, PeakAtMinusOneDbAndSilentEnd)
{
    for (const auto& s : catalogue())
    {
        const auto& r = responseOf (s);
        ASSERT_EQ ((int) r.channels.size(), s.channels);
        double peak = 0, head = 0, tail = 0;
        const auto n = (std::size_t) s.frames;
        // Five milliseconds, 220 frames at 44.1 kHz, but never fewer than 8 frames.
        const auto window = std::max<std::size_t> (8, (std::size_t) (0.005 * s.sampleRate));
        for (const auto& ch : r.channels)
        {
            ASSERT_EQ (ch.size(), n);
            // The first quarter adds its energy to `head` and the last window to `tail`. Frames
            // between them add zero but still count towards the peak, which is taken over both
            // channels together.
            for (std::size_t i = 0; i < n; ++i)
            {
                peak = std::max (peak, std::fabs (ch[i]));
                (i < n / 4 ? head : tail) += i < n / 4 || i >= n - window ? ch[i] * ch[i] : 0.0;
            }
            // Exactly zero, not merely small: the fade has to reach silence on the last frame.
            EXPECT_EQ (ch.back(), 0.0) << s.name;
        }
        EXPECT_NEAR (20.0 * std::log10 (peak), -1.0, 0.01) << s.name;
        // The last few milliseconds carry next to nothing: no click where the file ends.
        EXPECT_LT (10.0 * std::log10 (tail / head * (double) (n / 4) / (double) window), -40.0) << s.name;
    }
}

TEST (Responses, StereoChannelsAreDecorrelated)
{
    for (const auto& s : catalogue())
    {
        if (s.channels != 2)
            continue;
        const auto& r = responseOf (s);
        double ab = 0, aa = 0, bb = 0;
        // Starts 10 ms in, frame 441 at 44.1 kHz, so the opening does not weigh on the result.
        for (std::size_t i = (std::size_t) (0.01 * s.sampleRate); i < r.channels[0].size(); ++i)
        {
            ab += r.channels[0][i] * r.channels[1][i];
            aa += r.channels[0][i] * r.channels[0][i];
            bb += r.channels[1][i] * r.channels[1][i];
        }
        // Rooms: independent diffuse fields at two spaced receivers. Objects (one string, one
        // spring pair, one bucket) stay more alike, but are never a copy.
        EXPECT_LT (std::fabs (ab / std::sqrt (aa * bb)), isObject (s) ? 0.9 : 0.5) << s.name;
    }
}

TEST (Responses, RoomsDecayNearTheirDesignedTime)
{
    // Measured T30 at 1 kHz against the model's own T60: the tail really decays as designed.
    for (const auto& s : catalogue())
    {
        if (isObject (s))
            continue;
        // Band 3 on both sides, so the model and the measurement describe the same octave. The
        // tolerance is a fifth of the designed time, for instance 1.6 to 2.4 s for a design of 2
        // s.
        const double designed = bandT60 (s, 3);
        EXPECT_NEAR (bandT30 (s, 3), designed, 0.2 * designed) << s.name;
    }
}

TEST (Responses, HighsDieBeforeLowsInRooms)
{
    for (const auto& s : catalogue())
    {
        if (isObject (s))
            continue;
        // Top band against bottom band. The factor asks for a decay at least a tenth shorter, so
        // two nearly equal times do not pass by chance.
        EXPECT_LT (bandT30 (s, 6), 0.9 * bandT30 (s, 0)) << s.name;
    }
}

TEST (Responses, BigSpacesRingFarLongerThanSmallDampedOnes)
{
    for (const char* big : { "Glacier Cathedral", "Airship Hangar", "Abandoned Shipyard" })
        for (const char* small : { "Carpeted Closet", "Foam Whisper Room", "Cardboard Box Fort", "Vinyl Listening Booth" })
            EXPECT_GT (bandT30 (spaceNamed (big), 3), 4.0 * bandT30 (spaceNamed (small), 3)) << big << " vs " << small;
}

// Orders the materials by decay at 1 kHz: glass and tin above ceramic, ceramic above plastic. The
// glass and the tin are not ranked against each other. The floor of 3 s stops the order from
// holding while all of them have become too short.
TEST (Responses, GlassAndMetalRingLongerThanPlasticAndCeramic)
{
    const double vase = bandT30 (spaceNamed ("Glass Vase"), 3);
    const double tin = bandT30 (spaceNamed ("Altoids Tin"), 3);
    const double pitcher = bandT30 (spaceNamed ("Ceramic Pitcher"), 3);
    const double bucket = bandT30 (spaceNamed ("Plastic Bucket"), 3);
    EXPECT_GT (vase, pitcher);
    EXPECT_GT (tin, pitcher);
    EXPECT_GT (pitcher, bucket);
    EXPECT_GT (vase, 3.0);
}

TEST (Responses, TinCanTelephoneIsBandLimited)
{
    const auto& s = spaceNamed ("Tin Can Telephone");
    const auto& r = responseOf (s);
    // Energy of one octave, summed over the channels and the full length. Dividing by the 1 kHz
    // figure cancels the overall level.
    const auto energy = [&] (double hz)
    {
        double e = 0;
        for (const auto& ch : octaveBand (r.channels, s.sampleRate, hz))
            for (double v : ch)
                e += v * v;
        return e;
    };
    const double speech = energy (1000.0);
    // Three octaves below and three above 1 kHz, each at less than a hundredth of its energy.
    EXPECT_LT (10.0 * std::log10 (energy (125.0) / speech), -20.0);
    EXPECT_LT (10.0 * std::log10 (energy (8000.0) / speech), -20.0);
}

TEST (Responses, DampedSpacesAreDarkerThanBrightOnes)
{
    // Spectrum of the reflections after the direct sound and before the air has darkened a big
    // room's tail (10 to 80 ms): the high octave against 1 kHz.
    const auto tilt = [] (const char* name)
    {
        const auto& s = spaceNamed (name);
        const auto& r = responseOf (s);
        // Frames 441 to 3528 at 44.1 kHz. The loop below does not check the end, so the named
        // spaces must have responses longer than 80 ms.
        const auto from = (std::size_t) (0.01 * s.sampleRate), to = (std::size_t) (0.08 * s.sampleRate);
        const auto energy = [&] (double hz)
        {
            double e = 0;
            for (const auto& ch : octaveBand (r.channels, s.sampleRate, hz))
                for (std::size_t i = from; i < to; ++i)
                    e += ch[i] * ch[i];
            return e;
        };
        return 10.0 * std::log10 (energy (8000.0) / energy (1000.0));
    };
    // Each dark space is compared with each bright one, and the 6 dB margin means the high octave
    // is about four times weaker relative to 1 kHz.
    for (const char* dark : { "Carpeted Closet", "Foam Whisper Room" })
        for (const char* bright : { "Glacier Cathedral", "Airship Hangar", "Motel Bathroom" })
            EXPECT_LT (tilt (dark) + 6.0, tilt (bright)) << dark << " vs " << bright;
}

TEST (Responses, EveryWavFileIsTheOneShipped)
{
    for (const auto& s : catalogue())
    {
        const auto& r = responseOf (s);
        // Uses the markers the synthesis found, not the fixed test markers, so a shifted marker
        // changes the fingerprint even when the samples stay the same.
        EXPECT_EQ (fingerprint (buildWav (s, r.channels, r.markers)), shippedFingerprint (s.wavFile)) << s.wavFile;
    }
}

TEST (Responses, PhysicsCheckCatchesHissingTailsAndUltrasound)
{
    // Exponentially decaying white noise: the same decay at every frequency, no air.
    const auto whiteDecay = [] (double sr, double t60, double seconds)
    {
        // The generator is created anew on each call with the same seed, so cases with equal rates
        // get identical noise and differ only in what the space claims to be.
        Random rng (11);
        std::vector<std::vector<double>> ir (2, std::vector<double> ((std::size_t) (sr * seconds)));
        for (auto& ch : ir)
            for (std::size_t i = 0; i < ch.size(); ++i)
                ch[i] = rng.gauss() * std::exp (-6.907755 * (double) i / sr / t60) * (i == 0 ? 20.0 : 1.0);
        return ir;
    };
    struct Case
    {
        const char* label;
        std::array<double, 3> dims;
        int rate;
        bool room;
        bool passes;
    };
    // The last two rows describe the same object. At 44.1 kHz the noise ends at 22.05 kHz and
    // passes; at 96 kHz it reaches 48 kHz and must be refused.
    const std::vector<Case> cases {
        { "large room with a hissing tail", { 60, 200, 55 }, 44100, true, false },
        { "small room with a hissing tail", { 2, 2, 2 }, 44100, true, false },
        { "object at 96 kHz full of ultrasound", { 0.1, 0.1, 0.1 }, 96000, false, false },
        { "object at 44.1 kHz", { 0.1, 0.1, 0.1 }, 44100, false, true },
    };
    for (const auto& c : cases)
    {
        Space s;
        s.name = c.label;
        s.dims = c.dims;
        s.sampleRate = c.rate;
        if (! c.room)
            s.modes = { { 1000.0, 1.0, 1.0 } };
        const auto ir = whiteDecay (c.rate, 1.0, 1.5);
        if (c.passes)
            EXPECT_NO_THROW (verifyAcoustics (s, ir)) << c.label;
        else
            EXPECT_THROW (verifyAcoustics (s, ir), std::runtime_error) << c.label;
    }
}

TEST (Responses, AirAbsorptionFollowsTheStandardsTable)
{
    // ISO 9613-1 at 20 degrees C, 50 % relative humidity (dB per metre).
    const std::vector<std::pair<double, double>> table { { 500, 0.00273 }, { 1000, 0.00466 }, { 4000, 0.0296 }, { 8000, 0.105 } };
    // Relative tolerance of 3 %, since the figures span a factor of almost 40 between 500 Hz and 8
    // kHz.
    for (const auto& [hz, db] : table)
        EXPECT_NEAR (airAbsorptionDbPerMetre (hz, 20.0, 50.0), db, 0.03 * db) << hz;
    // Dry air absorbs the highs more than damp air.
    EXPECT_GT (airAbsorptionDbPerMetre (8000, 20.0, 20.0), 1.5 * airAbsorptionDbPerMetre (8000, 20.0, 70.0));
}

TEST (Responses, LargeBrightRoomsKeepTheirBrightnessInTheOnset)
{
    // The air darkens the tail, not the first reflections: big bright spaces still open bright.
    for (const char* name : { "Glacier Cathedral", "Airship Hangar", "Rooftop Atrium" })
    {
        const auto& s = spaceNamed (name);
        const auto b = spectralBalance (responseOf (s).channels, s.sampleRate);
        // Two separate demands: a response that is dull throughout could pass the second one but
        // fails this one, and one that stays bright to the end passes this one but fails the
        // second.
        EXPECT_GT (b.onsetDb, 3.0) << name;
        EXPECT_LT (b.lateDb, b.onsetDb - 5.0) << name;
    }
}

//==============================================================================
// Measurement

TEST (Measurement, SpectralBalanceOfWhiteNoiseIsTheRatioOfBandwidths)
{
    const double sr = 44100;
    Random rng (5);
    std::vector<std::vector<double>> noise (1, std::vector<double> ((std::size_t) sr));
    for (auto& v : noise[0])
        v = rng.gauss();
    // Far outside the range of unit-variance noise, so the search for the direct sound has one
    // clear answer, frame 100.
    noise[0][100] = 40.0; // a direct sound to start from
    const auto b = spectralBalance (noise, sr);
    // White noise carries energy in proportion to bandwidth: 4000 Hz against 750 Hz gives 7.27 dB.
    // Likewise the share above 16 kHz is 6050 of 22050 Hz, about 0.27.
    EXPECT_NEAR (b.lateDb, 10.0 * std::log10 (4000.0 / 750.0), 0.3);
    EXPECT_NEAR (b.above16kShare, (sr / 2 - 16000.0) / (sr / 2), 0.02);
    EXPECT_EQ (directSoundFrame (noise), 100u);
}

TEST (Measurement, RecoversTheDecayOfSyntheticExponentialNoise)
{
    for (double t60 : { 0.3, 1.0, 2.5 })
    {
        const double sr = 48000;
        Random rng (42);
        // The length of 1.2 times the decay time lets the signal fall by 72 dB, well beyond the
        // -35 dB the measurement needs.
        std::vector<std::vector<double>> ir (1, std::vector<double> ((std::size_t) (sr * t60 * 1.2)));
        for (std::size_t i = 0; i < ir[0].size(); ++i)
            ir[0][i] = rng.gauss() * std::exp (-6.907755 * (double) i / sr / t60);
        const auto m = measure (ir, sr);
        EXPECT_NEAR (m.broadband, t60, 0.03 * t60);
        // A wider tolerance than for the broadband figure, because a single octave of noise holds
        // fewer independent values and its decay fluctuates more.
        EXPECT_NEAR (m.bands[3], t60, 0.05 * t60);
    }
}

TEST (Measurement, NoFigureWhenTheDecayNeverReachesMinus35Db)
{
    const double sr = 44100;
    std::vector<std::vector<double>> ir (1, std::vector<double> ((std::size_t) sr));
    Random rng (7);
    for (std::size_t i = 0; i < ir[0].size(); ++i)
        ir[0][i] = rng.gauss() * std::exp (-6.907755 * (double) i / sr / 4.0); // only -15 dB in 1 s
    EXPECT_TRUE (std::isnan (t30 (ir, sr)));
    // Silence has no decay to measure either, and must give NaN instead of zero or infinity.
    EXPECT_TRUE (std::isnan (t30 ({ std::vector<double> (100, 0.0) }, sr)));
}

//==============================================================================
// Deterministic maths

TEST (DeterministicMath, AgreesWithTheCLibrary)
{
    // Compared as a ratio, because the results run from about 1e-304 to 1e304 and an absolute
    // tolerance would mean nothing across that range.
    for (double x : { -700.0, -30.5, -1.0, -1.0e-9, 0.0, 0.3466, 1.0, 7.25, 88.0, 700.0 })
        EXPECT_NEAR (dm::exp (x) / std::exp (x), 1.0, 1.0e-14) << x;
    // The tolerance grows with the result but does not drop below 1e-13, since the logarithm of 1
    // is 0 and leaves no relative error to speak of.
    for (double x : { 1.0e-300, 1.0e-5, 0.5, 0.7071, 1.0, 1.5, 2.0, 10.0, 12345.678, 1.0e300 })
        EXPECT_NEAR (dm::log (x), std::log (x), 1.0e-13 * std::max (1.0, std::fabs (std::log (x)))) << x;
    // The large arguments test the reduction to one period, where small errors in pi add up over
    // many turns.
    for (double x : { -1.0e5, -7.0, -3.14159, -0.5, 0.0, 0.7853, 1.5707963, 2.0, 3.0, 6.2831853, 100.0, 5.0e5 })
    {
        EXPECT_NEAR (dm::sin (x), std::sin (x), 1.0e-10) << x;
        EXPECT_NEAR (dm::cos (x), std::cos (x), 1.0e-10) << x;
    }
    // The signs cover the four quadrants and the axes, including the negative x axis, where the
    // angle is pi. The origin is left out because it has no direction.
    for (double y : { -3.0, -1.0, -0.2, 0.0, 0.2, 1.0, 3.0 })
        for (double x : { -2.0, -0.5, 0.0, 0.5, 2.0 })
        {
            if (x == 0.0 && y == 0.0)
                continue;
            EXPECT_NEAR (dm::atan2 (y, x), std::atan2 (y, x), 1.0e-13) << y << "," << x;
        }
}

TEST (DeterministicMath, RandomStreamsDependOnlyOnTheSeed)
{
    Random a (123), b (123), c (124);
    bool differs = false;
    double mean = 0, var = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const double x = a.gauss();
        EXPECT_EQ (x, b.gauss());
        // Once a difference has been seen, the short circuit stops drawing from the third stream.
        // A single differing value is all this needs.
        differs = differs || x != c.gauss();
        mean += x;
        var += x * x;
    }
    EXPECT_TRUE (differs);
    // The mean of 20000 unit-variance draws scatters by about 0.007, so 0.03 leaves roughly four
    // times that. The seed is fixed, so the outcome does not vary between runs.
    EXPECT_NEAR (mean / 20000, 0.0, 0.03);
    EXPECT_NEAR (var / 20000, 1.0, 0.05);
}

//==============================================================================
// Pictures

TEST (Pictures, RgbPngsOfTheRightSizeThatDifferBetweenSpaces)
{
    std::vector<std::vector<std::uint8_t>> pngs;
    for (const char* name : { "Shallow Cave", "Glass Vase", "Carpeted Closet" })
    {
        const auto& s = spaceNamed (name);
        // The picture is drawn from the response as well as the space, so a change to the
        // synthesis can change pictures too.
        const auto png = encodePng (renderSpacePicture (s, responseOf (s)));
        EXPECT_NO_THROW (verifyPng (png, s.pictureSide, s.pictureSide, name));
        EXPECT_LT (png.size(), 1000000u) << name;
        pngs.push_back (png);
    }
    EXPECT_NE (pngs[0], pngs[1]);
    EXPECT_NE (pngs[1], pngs[2]);
}

TEST (Pictures, EveryPictureIsTheOneShipped)
{
    for (const auto& s : catalogue())
        EXPECT_EQ (fingerprint (encodePng (renderSpacePicture (s, responseOf (s)))), shippedFingerprint (s.pictureFile)) << s.pictureFile;
    // The background belongs to no space, so the loop above does not reach it.
    EXPECT_EQ (fingerprint (encodePng (renderBackground (loadFonts()))), shippedFingerprint ("background.png"));
}

TEST (Pictures, ChecksRejectFaintOutlinesStrayMarksAndLookalikePalettes)
{
    Space navyOnBrown = spaceNamed ("Matchbox Chamber");
    // Four opaque colours on a copy of the space. The rectangle passed below is well placed, so
    // the refusal can only come from the contrast.
    navyOnBrown.palette = { 0xff120a06, 0xff8a2a12, 0xfff0c040, 0xff3a3e78 };
    EXPECT_LT (outlineContrast (navyOnBrown), 4.5);
    EXPECT_THROW (verifyPicture (navyOnBrown, { 100, 100, 200, 200 }), std::runtime_error);

    const auto& vase = spaceNamed ("Glass Vase");
    EXPECT_NO_THROW (verifyPicture (vase, { 100, 100, 800, 800 }));
    // Only the last figure differs from the accepted rectangle above, 910 instead of 800.
    EXPECT_THROW (verifyPicture (vase, { 100, 100, 800, 910 }), std::runtime_error); // past the margin
    EXPECT_THROW (verifyPicture (vase, { -5, 100, 200, 200 }), std::runtime_error);

    Space twin = spaceNamed ("Cardboard Box Fort");
    twin.name = "Twin";
    // Adds one step to each of red, green and blue and leaves the opacity alone. Together with the
    // shared third colour this brings the distance below 1, while the first and last colours
    // remain those of the other space.
    twin.palette[1] = vase.palette[1] + 0x00010101;
    twin.palette[2] = vase.palette[2];
    EXPECT_LT (paletteDistance (twin, vase), 1.0);
    EXPECT_THROW (verifyPalettes ({ vase, twin }), std::runtime_error);
}

TEST (Pictures, VerifyPngRejectsAlphaAndWrongSizes)
{
    juce::Image argb (juce::Image::ARGB, 64, 48, true);
    juce::MemoryOutputStream stream;
    // Written through JUCE directly, because encodePng() refuses an image with an alpha channel,
    // as checked below.
    juce::PNGImageFormat().writeImageToStream (argb, stream);
    const auto* p = static_cast<const std::uint8_t*> (stream.getData());
    const std::vector<std::uint8_t> withAlpha (p, p + stream.getDataSize());
    EXPECT_THROW (verifyPng (withAlpha, 64, 48, "argb"), std::runtime_error);
    EXPECT_THROW (encodePng (argb), std::runtime_error);

    const auto rgb = encodePng (juce::Image (juce::Image::RGB, 64, 48, true));
    EXPECT_NO_THROW (verifyPng (rgb, 64, 48, "rgb"));
    // Width and height swapped: the number of pixels is the same, so each side has to be compared
    // by itself.
    EXPECT_THROW (verifyPng (rgb, 48, 64, "rgb"), std::runtime_error);
}

TEST (Pictures, BackgroundTextSitsInItsPlaces)
{
    const Fonts fonts = loadFonts();
    // The layout is checked from the fonts alone, so misplaced text is reported separately from a
    // picture of the wrong size or format.
    EXPECT_NO_THROW (checkBackgroundLayout (fonts));
    const auto png = encodePng (renderBackground (fonts));
    EXPECT_NO_THROW (verifyPng (png, 1600, 1200, "background"));
}

//==============================================================================
// Command line

TEST (CommandLine, UsageAndFailuresAreOneLineErrors)
{
    // This only picks an unused name. The directory itself is made on the next line.
    const auto tempDir = juce::File::createTempFile ("assetgen-cli");
    ASSERT_TRUE (tempDir.createDirectory());
    // An ordinary file where the tool expects a directory: it can be neither the output directory
    // nor the parent of one, which gives the two failures with code 1 below.
    const auto blocker = tempDir.getChildFile ("a-file");
    ASSERT_TRUE (blocker.replaceWithText ("x"));

    struct Case
    {
        std::vector<std::string> args;
        int code;
    };
    // Code 2 is for wrong usage: no argument, too many, or an unknown option. Code 1 is for a
    // valid call that fails while running.
    const std::vector<Case> cases {
        { {}, 2 },
        { { "a", "b" }, 2 },
        { { "--bogus" }, 2 },
        { { blocker.getFullPathName().toStdString() }, 1 },
        { { blocker.getChildFile ("sub").getFullPathName().toStdString() }, 1 },
    };
    for (const auto& c : cases)
    {
        std::ostringstream out, err;
        EXPECT_EQ (runCommandLine (c.args, out, err), c.code);
        const std::string message = err.str();
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix.
        EXPECT_EQ (message.rfind ("brakvel-assetgen: error: ", 0), 0u) << message;
        EXPECT_EQ (std::count (message.begin(), message.end(), '\n'), 1) << message;
    }
    // The blocker is the one entry that may remain. The checks above do not stop the test, so the
    // clean-up below runs even after a mismatch.
    EXPECT_EQ (tempDir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1); // nothing half-written
    tempDir.deleteRecursively();
}

TEST (CommandLine, MeasureDocumentListsEverySpace)
{
    std::ostringstream out, err;
    // Fatal, with the tool's own error text attached, since the document is useless if the run
    // failed.
    ASSERT_EQ (runCommandLine ({ "--measure" }, out, err), 0) << err.str();
    const std::string doc = out.str();
    for (const auto& s : catalogue())
        EXPECT_NE (doc.find ("| " + std::to_string (s.index) + " | " + s.name + " |"), std::string::npos) << s.name;
    EXPECT_NE (doc.find ("brakvel-assetgen --measure"), std::string::npos);
}

//==============================================================================
// The recipe for adding a space

TEST (Recipe, AddingASpaceNamesFilesThatExistAndTypesNoCount)
{
    const juce::File root (BRAKVEL_SOURCE_DIR);
    const auto page = root.getChildFile ("docs/adding-a-space.md").loadFileAsString();
    // A missing file also loads as an empty string, so this catches a moved page before the checks
    // below pass on nothing.
    ASSERT_TRUE (page.isNotEmpty());

    // Every path in backquotes is a file of the tree; the two every addition touches are named.
    juce::StringArray quoted;
    // Splitting at backquotes leaves the quoted pieces at odd positions: "see `a/b` now" gives
    // "see ", "a/b" and " now". This relies on the page closing each backquote it opens.
    quoted.addTokens (page, "`", "");
    juce::StringArray paths;
    for (int i = 1; i < quoted.size(); i += 2)
        if (quoted[i].contains ("/"))
            paths.add (quoted[i]);
    for (const auto& path : paths)
        EXPECT_TRUE (root.getChildFile (path).existsAsFile()) << path;
    // Also guards the loop above, which would pass without checking anything if the page quoted no
    // paths.
    EXPECT_TRUE (paths.contains ("source/spaces/spaces.csv"));
    EXPECT_TRUE (paths.contains ("tools/assetgen/src/Catalogue.cpp"));

    // The number of spaces is derived everywhere, so the page states none.
    EXPECT_FALSE (page.containsWholeWord (juce::String (numSpaces)));
    EXPECT_FALSE (page.containsIgnoreCase ("thirty"));
}
