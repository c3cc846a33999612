// Every fact of each space's files: the chosen ones from the list (SpaceList.h, from
// source/spaces/spaces.csv) and the frames and bytes of the WAV file that the generator
// (tools/assetgen) wrote and the build embeds. The generator writes those two as rows beside
// the files (SpaceFiles.inc); they are never typed, and the catalogue tests check them
// against the embedded files.
#pragma once

#include "SpaceList.h"

#include <cstdint>

namespace brakvel
{
struct SpaceFacts : SpaceRow
{
    int frames; // written by the generator
    std::uint64_t bytes; // the whole WAV file, extra chunks included; written by the generator
};

/** The spaces in the order the plug-in offers them (SpaceFacts.cpp puts the lists together). */
extern const SpaceFacts (&spaceFacts)[numSpaces];

/** The index of the space with the most frames (the first of them if several have as many). */
int longestSpace() noexcept;
} // namespace brakvel
