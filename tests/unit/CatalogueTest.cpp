/*
 * Holds the embedded WAV files and pictures against the fact table in brakvel::spaceFacts, from
 * raw bytes up to decoded audio and images. The tests use one index for the table row, the entry,
 * the decoder and the artwork, so a shifted order shows up as a mismatch. readChunks walks the
 * RIFF framing by hand, which lets the chunk test judge the bytes apart from the decoder that
 * another test covers. Values just outside the index range are tried as well, on the decoder and
 * on the artwork lookup.
 */
#include "PluginProcessor.h"
#include "spaces/ImpulseResponse.h"
#include "spaces/SpaceCatalogue.h"

#include <BinaryData.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <set>

namespace
{
// The files the generator wrote and the build embedded, checked against the list's
// formats and the frames and bytes the generator wrote down beside them.
const auto& catalogue = brakvel::spaceFacts;

struct Chunk
{
    juce::String id;
    // Payload bytes as the chunk's header states them, without the 8 header bytes or a padding
    // byte.
    std::uint32_t size;
    // Where the chunk's header starts, counted from the start of the file; the payload begins 8
    // bytes later.
    size_t offset;
};

// The RIFF chunks of a WAV file in order; empty when the framing is broken.
std::vector<Chunk> readChunks (const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    std::vector<Chunk> chunks;

    // The size test comes first because the two tags and the length between them take up 12 bytes.
    if (size < 12 || juce::String (bytes, 4) != "RIFF" || juce::String (bytes + 8, 4) != "WAVE")
        return {};
    // The RIFF length leaves out its own tag and field, so a file of 9,296 bytes must state 9,288.
    if (juce::ByteOrder::littleEndianInt (bytes + 4) != size - 8)
        return {};

    size_t position = 12;
    while (position + 8 <= size)
    {
        const auto chunkSize = juce::ByteOrder::littleEndianInt (bytes + position + 4);
        chunks.push_back ({ juce::String (bytes + position, 4), chunkSize, position });
        // Chunks start on even offsets and the stated size leaves out the padding: a payload of 5
        // bytes moves the position by 8 + 5 + 1 = 14.
        position += 8 + chunkSize + (chunkSize & 1);
    }

    // The walk must end exactly on the last byte. A final chunk that runs past the data, or a few
    // stray bytes too short for a header, gives the empty list.
    return position == size ? chunks : std::vector<Chunk>();
}
} // namespace

TEST (Catalogue, NamesAreTheTableInOrder)
{
    // The loop below stops at numSpaces, so a surplus name would be noticed only here.
    ASSERT_EQ (BrakvelAudioProcessor::spaceNames.size(), brakvel::numSpaces);
    for (int i = 0; i < brakvel::numSpaces; ++i)
    {
        EXPECT_EQ (BrakvelAudioProcessor::spaceNames[i], catalogue[i].name);
        EXPECT_STREQ (brakvel::spaceEntry (i).name, catalogue[i].name);
    }
}

TEST (Catalogue, EveryResponseHasTheTablesFormatBytesAndChunks)
{
    // Collected over the whole catalogue, since the checks after the loop ask for each kind of
    // chunk in some file, not in every file.
    std::set<juce::String> extraChunkIds;
    int filesWithChunksAfterData = 0;

    for (int i = 0; i < brakvel::numSpaces; ++i)
    {
        const auto& row = catalogue[i];
        const auto& entry = brakvel::spaceEntry (i);
        SCOPED_TRACE (row.name);
        EXPECT_EQ (entry.size, row.bytes);

        const auto chunks = readChunks (entry.data, (size_t) entry.size);
        ASSERT_FALSE (chunks.empty());

        const auto* bytes = static_cast<const char*> (entry.data);
        bool seenData = false;

        for (const auto& chunk : chunks)
        {
            const auto* payload = bytes + chunk.offset + 8;

            if (chunk.id == "fmt ")
            {
                EXPECT_EQ (juce::ByteOrder::littleEndianShort (payload), 1); // PCM
                EXPECT_EQ (juce::ByteOrder::littleEndianShort (payload + 2), row.channels);
                EXPECT_EQ ((int) juce::ByteOrder::littleEndianInt (payload + 4), row.sampleRate);
                EXPECT_EQ (juce::ByteOrder::littleEndianShort (payload + 14), row.bits);
            }
            else if (chunk.id == "data")
            {
                // As an example, 2,313 frames of 16-bit stereo need 2313 * 2 * 16 / 8 = 9,252
                // bytes.
                EXPECT_EQ (chunk.size, (std::uint32_t) (row.frames * row.channels * row.bits / 8));
                seenData = true;
            }
            else
            {
                extraChunkIds.insert (chunk.id);
                // Counts chunks, so a file with two of them behind its data adds two.
                filesWithChunksAfterData += seenData ? 1 : 0;
            }
        }

        // 44 is the 12-byte RIFF header, the 8 + 16 bytes of a plain format chunk and the 8-byte
        // data header. Such a file must have exactly two chunks, and a file of another size must
        // not.
        const bool canonical = row.bytes == 44u + (std::uint64_t) row.frames * (std::uint64_t) (row.channels * row.bits / 8);
        EXPECT_EQ (chunks.size() == 2, canonical);
    }

    for (const auto* id : { "cue ", "LIST", "bext" })
        EXPECT_EQ (extraChunkIds.count (id), 1u) << id;
    EXPECT_TRUE (extraChunkIds.count ("JUNK") + extraChunkIds.count ("junk") > 0);
    EXPECT_GE (extraChunkIds.size(), 6u); // plus two chunk kinds of our own
    EXPECT_GT (filesWithChunksAfterData, 0);
}

TEST (Catalogue, EveryResponseDecodesWithTheFrameworksReader)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    int longestDecoded = 0, mostFrames = 0;
    for (int i = 0; i < brakvel::numSpaces; ++i)
    {
        SCOPED_TRACE (catalogue[i].name);
        const auto decoded = brakvel::decodeSpace (i);
        ASSERT_TRUE (decoded.has_value());
        EXPECT_EQ (decoded->getNumChannels(), catalogue[i].channels);
        EXPECT_EQ (decoded->getNumSamples(), catalogue[i].frames);
        // A peak above a tenth of full scale shows that the samples are not just silence of the
        // right length.
        EXPECT_GT (decoded->getMagnitude (0, decoded->getNumSamples()), 0.1f);
        // The strict comparison keeps the first of several equally long responses, and
        // longestSpace must give that same index.
        if (decoded->getNumSamples() > mostFrames)
        {
            mostFrames = decoded->getNumSamples();
            longestDecoded = i;
        }
    }
    EXPECT_EQ (brakvel::longestSpace(), longestDecoded);

    EXPECT_FALSE (brakvel::decodeSpace (-1).has_value());
    EXPECT_FALSE (brakvel::decodeSpace (brakvel::numSpaces).has_value());
}

TEST (Catalogue, ArtworkIsFoundByResourceNameWithItsSize)
{
    for (int i = 0; i < brakvel::numSpaces; ++i)
    {
        SCOPED_TRACE (catalogue[i].name);
        int size = 0;
        const auto* data = brakvel::findArtwork (i, size);
        ASSERT_NE (data, nullptr);
        // A picture that can't be decoded gives a null image of width 0, which the size checks
        // then report.
        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        EXPECT_EQ (image.getWidth(), catalogue[i].pictureSide);
        EXPECT_EQ (image.getHeight(), catalogue[i].pictureSide);
    }

    EXPECT_EQ (brakvel::artworkResourceName (26), "Glass_Vase_png");

    for (int index : { -1, brakvel::numSpaces })
    {
        // Starts at a value other than 0, so the 0 expected below must have been written by
        // findArtwork.
        int size = 123;
        EXPECT_EQ (brakvel::findArtwork (index, size), nullptr);
        EXPECT_EQ (size, 0);
    }

    int size = 0;
    // The lookup is exact: neither another case nor a blank in place of the underscore finds the
    // picture.
    EXPECT_EQ (BinaryData::getNamedResource ("glass_vase_png", size), nullptr);
    EXPECT_EQ (BinaryData::getNamedResource ("Glass Vase_png", size), nullptr);
    EXPECT_NE (BinaryData::getNamedResource ("Glass_Vase_png", size), nullptr);
}
