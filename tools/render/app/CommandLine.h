#pragma once

#include "AudioOutput.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace brakvel::render
{
struct Options
{
    juce::File input, output;
    bool inputIsStandardInput = false, outputIsStandardOutput = false; // "-"
    OutputType outputType = OutputType::wav;
    juce::File plugin;
    std::vector<std::pair<juce::String, juce::String>> parameterValues; // ID, text as given
    juce::StringArray automation; // "ID=T:V,..." as given
    int bits = 0; // 0: as the input
    int blockSize = 512;
    std::optional<double> tailSeconds;
    juce::File stateIn, stateOut, plot;
    juce::String preset; // a factory preset, restored before --state
    juce::File response; // an impulse response file to import, after --state
    bool reverse = false; // the imported response backwards
    bool listPresets = false;
    bool listSpaces = false, listParameters = false, help = false, version = false;
    bool quiet = false, verbose = false, noClobber = false, strict = false;
    bool dither = true; // TPDF dither on 16- and 24-bit output
    bool demo = false;
    juce::File demoFolder;
};

// Empty result on success, else the one-line reason.
juce::String parseCommandLine (const juce::StringArray& arguments, Options& options);

juce::String usage();
} // namespace brakvel::render
