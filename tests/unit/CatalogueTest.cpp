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
struct Row
{
    const char* name;
    int channels, rate, bits, frames;
    std::uint64_t bytes;
};

const Row catalogue[brakvel::numSpaces] = {
    { "Shallow Cave", 2, 44100, 24, 52446, 314720 },
    { "Glacier Cathedral", 2, 48000, 24, 173557, 1043862 },
    { "Abandoned Shipyard", 2, 48000, 24, 421596, 2529620 },
    { "Airship Hangar", 2, 44100, 24, 97419, 584558 },
    { "Desert Church Hall", 2, 44100, 16, 75259, 301080 },
    { "Flooded Subway Platform", 2, 44100, 24, 93981, 563930 },
    { "Empty Grain Silo", 2, 44100, 24, 128551, 771350 },
    { "Old Water Reservoir", 2, 44100, 24, 74046, 444320 },
    { "Concrete Stadium Tunnel", 2, 44100, 24, 100363, 602222 },
    { "Graffiti Skate Bowl", 2, 44100, 24, 66365, 398308 },
    { "Brick Alleyway", 2, 48000, 24, 90000, 541806 },
    { "Rooftop Atrium", 2, 44100, 24, 63009, 378098 },
    { "Railway Car Interior", 2, 96000, 24, 129690, 779898 },
    { "Cargo Container", 2, 44100, 24, 65497, 393026 },
    { "Boiler Room", 2, 44100, 24, 32746, 196520 },
    { "Maintenance Shaft", 2, 44100, 24, 87501, 525050 },
    { "Vinyl Listening Booth", 2, 44100, 24, 23620, 141764 },
    { "Motel Bathroom", 2, 44100, 24, 43743, 262630 },
    { "Carpeted Closet", 2, 48000, 24, 61114, 366728 },
    { "Foam Whisper Room", 2, 48000, 24, 92145, 552914 },
    { "Cardboard Box Fort", 2, 44100, 24, 17193, 103202 },
    { "Shoe Box Practice Amp", 2, 48000, 24, 188953, 1133798 },
    { "Coffee Can Echo", 1, 44100, 24, 105344, 316076 },
    { "Metal Lunch Pail", 1, 44100, 24, 88200, 264644 },
    { "Plastic Bucket", 2, 48000, 24, 100134, 600848 },
    { "Ceramic Pitcher", 1, 44100, 24, 176400, 529244 },
    { "Glass Vase", 1, 44100, 24, 220500, 661544 },
    { "Tin Can Telephone", 2, 44100, 24, 2313, 14056 },
    { "Altoids Tin", 1, 44100, 24, 352800, 1058518 },
    { "Matchbox Chamber", 2, 48000, 24, 80572, 483476 },
};

struct Chunk
{
    juce::String id;
    std::uint32_t size;
    size_t offset;
};

// The RIFF chunks of a WAV file in order; empty when the framing is broken.
std::vector<Chunk> readChunks (const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    std::vector<Chunk> chunks;

    if (size < 12 || juce::String (bytes, 4) != "RIFF" || juce::String (bytes + 8, 4) != "WAVE")
        return {};
    if (juce::ByteOrder::littleEndianInt (bytes + 4) != size - 8)
        return {};

    size_t position = 12;
    while (position + 8 <= size)
    {
        const auto chunkSize = juce::ByteOrder::littleEndianInt (bytes + position + 4);
        chunks.push_back ({ juce::String (bytes + position, 4), chunkSize, position });
        position += 8 + chunkSize + (chunkSize & 1);
    }

    return position == size ? chunks : std::vector<Chunk>();
}
} // namespace

TEST (Catalogue, NamesAreTheTableInOrder)
{
    ASSERT_EQ (BrakvelAudioProcessor::spaceNames.size(), brakvel::numSpaces);
    for (int i = 0; i < brakvel::numSpaces; ++i)
    {
        EXPECT_EQ (BrakvelAudioProcessor::spaceNames[i], catalogue[i].name);
        EXPECT_STREQ (brakvel::spaceEntry (i).name, catalogue[i].name);
    }
}

TEST (Catalogue, EveryResponseHasTheTablesFormatBytesAndChunks)
{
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
                EXPECT_EQ ((int) juce::ByteOrder::littleEndianInt (payload + 4), row.rate);
                EXPECT_EQ (juce::ByteOrder::littleEndianShort (payload + 14), row.bits);
            }
            else if (chunk.id == "data")
            {
                EXPECT_EQ (chunk.size, (std::uint32_t) (row.frames * row.channels * row.bits / 8));
                seenData = true;
            }
            else
            {
                extraChunkIds.insert (chunk.id);
                filesWithChunksAfterData += seenData ? 1 : 0;
            }
        }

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

    for (int i = 0; i < brakvel::numSpaces; ++i)
    {
        SCOPED_TRACE (catalogue[i].name);
        const auto decoded = brakvel::decodeSpace (i);
        ASSERT_TRUE (decoded.has_value());
        EXPECT_EQ (decoded->getNumChannels(), catalogue[i].channels);
        EXPECT_EQ (decoded->getNumSamples(), catalogue[i].frames);
        EXPECT_GT (decoded->getMagnitude (0, decoded->getNumSamples()), 0.1f);
    }

    EXPECT_FALSE (brakvel::decodeSpace (-1).has_value());
    EXPECT_FALSE (brakvel::decodeSpace (30).has_value());
}

TEST (Catalogue, ArtworkIsFoundByResourceNameWithItsSize)
{
    for (int i = 0; i < brakvel::numSpaces; ++i)
    {
        SCOPED_TRACE (catalogue[i].name);
        int size = 0;
        const auto* data = brakvel::findArtwork (i, size);
        ASSERT_NE (data, nullptr);
        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        const int side = i == 0 ? 1200 : 1024;
        EXPECT_EQ (image.getWidth(), side);
        EXPECT_EQ (image.getHeight(), side);
    }

    EXPECT_EQ (brakvel::artworkResourceName (26), "Glass_Vase_png");

    for (int index : { -1, 30 })
    {
        int size = 123;
        EXPECT_EQ (brakvel::findArtwork (index, size), nullptr);
        EXPECT_EQ (size, 0);
    }

    int size = 0;
    EXPECT_EQ (BinaryData::getNamedResource ("glass_vase_png", size), nullptr);
    EXPECT_EQ (BinaryData::getNamedResource ("Glass Vase_png", size), nullptr);
    EXPECT_NE (BinaryData::getNamedResource ("Glass_Vase_png", size), nullptr);
}
