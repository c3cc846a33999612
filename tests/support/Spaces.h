#pragma once

#include "spaces/SpaceFacts.h"

#include <stdexcept>

// The spaces the tests pick, by what a test needs of them, found by name in the list
// (source/spaces/spaces.csv): a name missing from the list fails to compile.
namespace brakvel::test
{
constexpr int spaceNamed (const char* name)
{
    return spaceIndexNamed (name) >= 0 ? spaceIndexNamed (name) : throw std::invalid_argument ("no such space");
}

// Short responses (quick builds): Tin Can Telephone is the shortest of all (2,313 frames).
inline constexpr int tinCan = spaceNamed ("Tin Can Telephone");
inline constexpr int cardboard = spaceNamed ("Cardboard Box Fort");
inline constexpr int closet = spaceNamed ("Carpeted Closet");
// A two-second response at 48 kHz.
inline constexpr int hangar = spaceNamed ("Airship Hangar");
// The longest response of all (the slowest build), from the files' frames.
inline const int longest = longestSpace();
} // namespace brakvel::test
