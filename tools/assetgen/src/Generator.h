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

/** ir_NN.wav for one space (built, then verified through JUCE's reader). */
Asset makeImpulseResponse (const Space& space);

/** Writes all 61 files into outDir (created if needed), each through a temporary name and a
    rename. Throws std::runtime_error on any failure. Returns the total number of bytes. */
std::int64_t generateAll (const std::string& outDir, std::ostream& log);

/** The complete docs/spaces.md, with the measured reverberation times. */
std::string spacesDocument();

/** Entry point; returns the process exit code. Errors are one line on err. */
int runCommandLine (const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
} // namespace brakvel
