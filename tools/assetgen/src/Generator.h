// The command line: write every asset into a directory, or print the measurement document.
#pragma once

#include "Catalogue.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace brakvel
{
/** Every asset the plug-in embeds, in memory, checked. Names are final file names. */
struct Asset
{
    std::string fileName;
    std::vector<std::uint8_t> bytes;
};

/** What only generation knows of each space, written beside the files for the plug-in
    (source/spaces/SpaceFacts.cpp includes it): a comment line, then one row per WAV file in the
    list's order, spaceFileRow's. */
inline constexpr const char* spaceFilesName = "SpaceFiles.inc";
inline constexpr const char* spaceFilesHeader = "// Written by brakvel-assetgen: the frames and bytes of each WAV file it wrote.\n";
std::string spaceFileRow (const std::string& wavFile, int frames, std::size_t bytes);

/** ir_NN.wav for one space (built, then verified through JUCE's reader). */
Asset makeImpulseResponse (const Space& space);

/** Writes every space's WAV file and picture, background.png and SpaceFiles.inc into outDir
    (created if needed), each through a temporary name and a rename. Throws std::runtime_error
    on any failure. Returns the total number of bytes. */
std::int64_t generateAll (const std::string& outDir, std::ostream& log);

/** The complete docs/spaces.md, with the measured reverberation times. */
std::string spacesDocument();

/** Entry point; returns the process exit code. Errors are one line on err. */
int runCommandLine (const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
} // namespace brakvel
