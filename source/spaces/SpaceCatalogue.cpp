#include "SpaceCatalogue.h"

#include <BinaryData.h>

#include <array>

namespace brakvel
{
namespace
{
// The framework names an embedded file after its file name with every character
// that is not a letter or a digit turned into '_': "ir_07.wav" -> "ir_07_wav".
juce::String resourceName (const char* fileName)
{
    juce::String name;

    for (const auto c : juce::String (fileName))
        name += juce::CharacterFunctions::isLetterOrDigit (c) ? c : (juce::juce_wchar) '_';

    return name;
}

std::array<IREntry, numSpaces> findResponses()
{
    std::array<IREntry, numSpaces> entries {};

    for (int i = 0; i < numSpaces; ++i)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (resourceName (spaceFacts[i].wavFile).toRawUTF8(), size);
        entries[(size_t) i] = { spaceFacts[i].name, data, (std::uint64_t) size };
    }

    return entries;
}
} // namespace

const IREntry& spaceEntry (int index) noexcept
{
    jassert (isValidSpaceIndex (index));
    static const auto entries = findResponses();
    return entries[(size_t) index];
}

juce::String artworkResourceName (int index)
{
    if (! isValidSpaceIndex (index))
        return {};

    return resourceName (spaceFacts[index].pictureFile);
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
