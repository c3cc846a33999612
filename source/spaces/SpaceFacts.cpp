/*
 * Joins two generated tables by index at compile time, one row per space, once a static assertion
 * has found their file names equal and in the same order. SpaceLoader sizes its ring of recent
 * input from the longest row.
 */
#include "SpaceFacts.h"

namespace brakvel
{
namespace
{
struct SpaceFile
{
    const char* wavFile;
    int frames;
    std::uint64_t bytes;
};

// Written by the generator beside the files it wrote (cmake/Assets.cmake), one row per file.
constexpr SpaceFile spaceFiles[] = {
#include "SpaceFiles.inc"
};

constexpr bool filesFollowTheList() noexcept
{
    // Counts first: the loop indexes spaceFiles up to numSpaces and would run past a shorter
    // table.
    if (std::size (spaceFiles) != (std::size_t) numSpaces)
        return false;
    for (int i = 0; i < numSpaces; ++i)
        if (! detail::sameText (spaceFiles[i].wavFile, spaceRows[i].wavFile))
            return false;
    return true;
}

static_assert (filesFollowTheList(), "SpaceFiles.inc is not of spaces.csv's files: generate the assets again");

struct FactsTable
{
    SpaceFacts rows[numSpaces];
};

constexpr FactsTable joined() noexcept
{
    FactsTable table {};
    for (int i = 0; i < numSpaces; ++i)
    {
        table.rows[i] = { spaceRows[i], spaceFiles[i].frames, spaceFiles[i].bytes };
    }
    return table;
}

constexpr FactsTable table = joined();
} // namespace

// Bound to a constant, so it is usable even while other files' globals are still being
// initialised.
const SpaceFacts (&spaceFacts)[numSpaces] = table.rows;

int longestSpace() noexcept
{
    // Row 0 leads until a strictly longer one is met: frames of 5, 9, 9 give index 1.
    int longest = 0;
    for (int i = 1; i < numSpaces; ++i)
        if (spaceFacts[i].frames > spaceFacts[longest].frames)
            longest = i;
    return longest;
}
} // namespace brakvel
