// The spaces as a person chooses them, in the order the plug-in offers them: the rows of
// source/spaces/spaces.csv, which cmake/Assets.cmake writes as C++ (spaces/SpaceRows.inc in
// the build tree). The plug-in, the asset generator (tools/assetgen), the render tool and the
// tests read them here; what only generation knows of each file is in SpaceFacts.h.
#pragma once

#include <cstddef>
#include <iterator>

namespace brakvel
{
struct SpaceRow
{
    const char* name; // shown in the editor and the host
    const char* wavFile; // the impulse response
    const char* pictureFile; // the editor's picture of the space
    int pictureSide; // the picture is square, this many pixels a side
    int channels;
    int sampleRate;
    int bits;
    const char* character; // one line for the documentation
};

inline constexpr SpaceRow spaceRows[] = {
#include "spaces/SpaceRows.inc"
};

constexpr int numSpaces = (int) std::size (spaceRows);

constexpr bool isValidSpaceIndex (int index) noexcept { return index >= 0 && index < numSpaces; }

/** The lowest sample rate of any space's file. */
constexpr int lowestSpaceRate() noexcept
{
    int lowest = spaceRows[0].sampleRate;
    for (const auto& row : spaceRows)
        lowest = row.sampleRate < lowest ? row.sampleRate : lowest;
    return lowest;
}

namespace detail
{
constexpr bool sameText (const char* a, const char* b) noexcept
{
    while (*a != 0 && *a == *b)
    {
        ++a;
        ++b;
    }
    return *a == *b;
}
} // namespace detail

/** The index of the space of this name, or -1. */
constexpr int spaceIndexNamed (const char* name) noexcept
{
    for (int i = 0; i < numSpaces; ++i)
        if (detail::sameText (spaceRows[i].name, name))
            return i;
    return -1;
}
} // namespace brakvel
