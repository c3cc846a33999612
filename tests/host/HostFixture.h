#pragma once

#include "Automation.h"
#include "HostedParameters.h"
#include "OfflineRender.h"
#include "PluginLoader.h"

#include <gtest/gtest.h>

namespace brakvel::test
{
constexpr double testRate = 48000.0;
constexpr int testBlock = 512;

// A fresh instance of the built bundle; fails the test when it cannot load.
std::unique_ptr<juce::AudioPluginInstance> loadBrakvel (double sampleRate = testRate, int blockSize = testBlock);

// Brakvel.vst3/Contents/x86_64-linux/Brakvel.so
juce::File bundleBinary();

struct RenderRequest
{
    const juce::AudioBuffer<float>* input = nullptr;
    std::vector<std::pair<const char*, float>> values; // plain values set before preparing
    juce::StringArray automation; // "ID=T:V,..." lanes
    double tailSeconds = 0.0;
    int blockSize = testBlock;
};

// Renders through a fresh instance the way brakvel-render does: values on the
// message thread before preparing, then blocks on a render thread.
juce::AudioBuffer<float> render (const RenderRequest& request);

// A test signal: a sine burst train rich enough to excite any space.
juce::AudioBuffer<float> sineBursts (int numChannels, double seconds, double frequency = 440.0);

// The largest |x[n] - x[n-1]| over [from, to) of one channel.
float largestStep (const juce::AudioBuffer<float>& buffer, int channel, int from, int to);

// A scratch folder, removed with the fixture.
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    juce::File get() const { return folder; }

private:
    juce::File folder;
};

// Writes a WAV for the command-line tests.
void writeTestWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bits);

struct CommandResult
{
    int exitCode = -1;
    juce::String output; // stdout and stderr together
};

// Runs the built brakvel-render with these arguments (working directory: `folder`).
CommandResult runRender (const juce::StringArray& arguments, const juce::File& folder);

// The built brakvel-render's path, quoted for a shell.
juce::String renderCommand();

// Runs a shell command line in `folder` (stdout and stderr together unless it redirects them).
CommandResult runShell (const juce::String& commandLine, const juce::File& folder);

struct MeasuredRun
{
    int exitCode = -1;
    long peakResidentKilobytes = 0; // the child's own peak resident set (getrusage through wait4)
};

// Runs brakvel-render in `folder` with its output discarded and measures its peak memory.
MeasuredRun runRenderMeasured (const juce::StringArray& arguments, const juce::File& folder);
} // namespace brakvel::test
