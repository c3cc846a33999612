#pragma once

#include "SpaceFacts.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace brakvel
{
// One space of the catalogue: its name and its embedded WAV file (the facts of both
// are in SpaceFacts.h).
struct IREntry
{
    const char* name;
    const void* data;
    std::uint64_t size;
};

// Row `index` of the catalogue; the index must be valid.
const IREntry& spaceEntry (int index) noexcept;

// "Glass Vase" -> "Glass_Vase_png"; empty for an index outside the catalogue.
juce::String artworkResourceName (int index);

// The embedded PNG of a space, or nullptr (size 0) when there is none.
const char* findArtwork (int index, int& sizeInBytes);
} // namespace brakvel
