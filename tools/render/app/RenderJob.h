#pragma once

#include "CommandLine.h"

namespace brakvel::render
{
// The exit status of a run: 0 done, 1 a failure, 2 a bad command line.
enum ExitCode
{
    success = 0,
    failure = 1,
    badUsage = 2
};

// Thrown for a failure the user must hear about in one line.
struct RenderError
{
    juce::String message;
    ExitCode code = failure;
};

// IN -> OUT with the options given. Message thread. Returns the exit status:
// success, or failure when --strict met a warning.
ExitCode renderFile (const Options& options);

// --version: this tool's and the plug-in's.
void printVersion (const Options& options);

// "48× real time": how fast `seconds` of audio took `wallSeconds`.
juce::String speedText (double seconds, double wallSeconds);

// --list-spaces and --list-parameters.
void listPlugin (const Options& options);
} // namespace brakvel::render
