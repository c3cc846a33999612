#include "SpaceCatalogue.h"

#include "PluginProcessor.h"

#include <BinaryData.h>

namespace brakvel
{
namespace
{
    // Filled during static initialisation, before any processor exists; the names
    // below are built from it in this same file, so the order is guaranteed.
    const IREntry IRs[numSpaces] = {
    { "Shallow Cave", BinaryData::ir_00_wav, (std::uint64_t) BinaryData::ir_00_wavSize },
    { "Glacier Cathedral", BinaryData::ir_01_wav, (std::uint64_t) BinaryData::ir_01_wavSize },
    { "Abandoned Shipyard", BinaryData::ir_02_wav, (std::uint64_t) BinaryData::ir_02_wavSize },
    { "Airship Hangar", BinaryData::ir_03_wav, (std::uint64_t) BinaryData::ir_03_wavSize },
    { "Desert Church Hall", BinaryData::ir_04_wav, (std::uint64_t) BinaryData::ir_04_wavSize },
    { "Flooded Subway Platform", BinaryData::ir_05_wav, (std::uint64_t) BinaryData::ir_05_wavSize },
    { "Empty Grain Silo", BinaryData::ir_06_wav, (std::uint64_t) BinaryData::ir_06_wavSize },
    { "Old Water Reservoir", BinaryData::ir_07_wav, (std::uint64_t) BinaryData::ir_07_wavSize },
    { "Concrete Stadium Tunnel", BinaryData::ir_08_wav, (std::uint64_t) BinaryData::ir_08_wavSize },
    { "Graffiti Skate Bowl", BinaryData::ir_09_wav, (std::uint64_t) BinaryData::ir_09_wavSize },
    { "Brick Alleyway", BinaryData::ir_10_wav, (std::uint64_t) BinaryData::ir_10_wavSize },
    { "Rooftop Atrium", BinaryData::ir_11_wav, (std::uint64_t) BinaryData::ir_11_wavSize },
    { "Railway Car Interior", BinaryData::ir_12_wav, (std::uint64_t) BinaryData::ir_12_wavSize },
    { "Cargo Container", BinaryData::ir_13_wav, (std::uint64_t) BinaryData::ir_13_wavSize },
    { "Boiler Room", BinaryData::ir_14_wav, (std::uint64_t) BinaryData::ir_14_wavSize },
    { "Maintenance Shaft", BinaryData::ir_15_wav, (std::uint64_t) BinaryData::ir_15_wavSize },
    { "Vinyl Listening Booth", BinaryData::ir_16_wav, (std::uint64_t) BinaryData::ir_16_wavSize },
    { "Motel Bathroom", BinaryData::ir_17_wav, (std::uint64_t) BinaryData::ir_17_wavSize },
    { "Carpeted Closet", BinaryData::ir_18_wav, (std::uint64_t) BinaryData::ir_18_wavSize },
    { "Foam Whisper Room", BinaryData::ir_19_wav, (std::uint64_t) BinaryData::ir_19_wavSize },
    { "Cardboard Box Fort", BinaryData::ir_20_wav, (std::uint64_t) BinaryData::ir_20_wavSize },
    { "Shoe Box Practice Amp", BinaryData::ir_21_wav, (std::uint64_t) BinaryData::ir_21_wavSize },
    { "Coffee Can Echo", BinaryData::ir_22_wav, (std::uint64_t) BinaryData::ir_22_wavSize },
    { "Metal Lunch Pail", BinaryData::ir_23_wav, (std::uint64_t) BinaryData::ir_23_wavSize },
    { "Plastic Bucket", BinaryData::ir_24_wav, (std::uint64_t) BinaryData::ir_24_wavSize },
    { "Ceramic Pitcher", BinaryData::ir_25_wav, (std::uint64_t) BinaryData::ir_25_wavSize },
    { "Glass Vase", BinaryData::ir_26_wav, (std::uint64_t) BinaryData::ir_26_wavSize },
    { "Tin Can Telephone", BinaryData::ir_27_wav, (std::uint64_t) BinaryData::ir_27_wavSize },
    { "Altoids Tin", BinaryData::ir_28_wav, (std::uint64_t) BinaryData::ir_28_wavSize },
    { "Matchbox Chamber", BinaryData::ir_29_wav, (std::uint64_t) BinaryData::ir_29_wavSize },
    };

    juce::StringArray makeSpaceNames()
    {
        juce::StringArray names;

        for (const auto& entry : IRs)
            names.add (juce::String (entry.name));

        return names;
    }
} // namespace

const IREntry& spaceEntry (int index) noexcept
{
    jassert (isValidSpaceIndex (index));
    return IRs[index];
}

juce::String artworkResourceName (int index)
{
    if (index < 0 || index >= BrakvelAudioProcessor::spaceNames.size())
        return {};

    return BrakvelAudioProcessor::spaceNames[index].replace (" ", "_") + "_png";
}

const char* findArtwork (int index, int& sizeInBytes)
{
    sizeInBytes = 0;
    const auto name = artworkResourceName (index);

    if (name.isEmpty())
        return nullptr;

    return BinaryData::getNamedResource (name.toRawUTF8(), sizeInBytes);
}
} // namespace brakvel

const juce::StringArray BrakvelAudioProcessor::spaceNames = brakvel::makeSpaceNames();
