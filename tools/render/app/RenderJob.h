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

// IN.wav -> OUT.wav with the options given. Message thread.
void renderFile (const Options& options);

// --list-spaces and --list-parameters.
void listPlugin (const Options& options);
} // namespace brakvel::render
