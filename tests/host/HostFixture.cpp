/*
 * Gives the host tests two ways to exercise the plug-in: in this process through the hosting code,
 * or by starting the built renderer as a child. `render` loads a fresh instance, sets values and
 * automation, then prepares, renders and releases it. `runRender` quotes its arguments and hands
 * them to `runShell`, which collects the output, while `runRenderMeasured` forks directly so that
 * it can read the child's memory use.
 */
#include "HostFixture.h"

#include "AudioFiles.h"

#include <cmath>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brakvel::test
{
// A failed load is only recorded here, since ASSERT cannot leave a function that returns a value;
// callers must still check for null.
std::unique_ptr<juce::AudioPluginInstance> loadBrakvel (double sampleRate, int blockSize)
{
    juce::String error;
    auto instance = host::loadPlugin (host::defaultBundle(), sampleRate, blockSize, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

juce::File bundleBinary()
{
    return host::defaultBundle().getChildFile ("Contents/x86_64-linux/Brakvel.so");
}

juce::AudioBuffer<float> render (const RenderRequest& request)
{
    auto instance = loadBrakvel (testRate, request.blockSize);

    if (instance == nullptr)
        return {};

    host::HostedParameters parameters (*instance);

    // Each ID must exist in the plug-in, as the result of `find` is dereferenced at once.
    for (const auto& [id, plain] : request.values)
        host::HostedParameters::set (*parameters.find (id), plain);

    host::RenderSettings settings;
    settings.blockSize = request.blockSize;
    settings.tailSeconds = request.tailSeconds;

    for (const auto& text : request.automation)
    {
        host::AutomationLane lane;
        const auto error = host::parseAutomation (text, parameters, lane);
        EXPECT_TRUE (error.isEmpty()) << error;
        settings.automation.push_back (lane);
    }

    host::applyAutomationStart (settings.automation);
    EXPECT_TRUE (host::setInputChannels (*instance, request.input->getNumChannels()));
    host::prepareForOfflineRender (*instance, testRate, request.blockSize);
    auto result = host::renderOffline (*instance, *request.input, testRate, settings);
    instance->releaseResources();
    // `output` is a member, which a plain return would copy; the move hands over the samples.
    return std::move (result.output);
}

juce::AudioBuffer<float> sineBursts (int numChannels, double seconds, double frequency)
{
    juce::AudioBuffer<float> buffer (numChannels, (int) (seconds * testRate));

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = (double) i / testRate;
        // 250 ms bursts with 5 ms raised-cosine edges, 100 ms apart
        const double inBurst = std::fmod (t, 0.35);
        // The distance to the nearer burst edge in units of 5 ms: 2.5 ms in gives 0.5 and an
        // envelope of 0.5.
        const double edge = juce::jmin (1.0, juce::jmin (inBurst, 0.25 - inBurst) / 0.005);
        const double envelope = inBurst < 0.25 ? 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * juce::jmax (0.0, edge)) : 0.0;

        // Channel 1 runs at 1.5 times the frequency, 660 Hz for 440, so swapped channels are
        // noticeable.
        for (int channel = 0; channel < numChannels; ++channel)
            buffer.setSample (channel, i, (float) (0.4 * envelope * std::sin (juce::MathConstants<double>::twoPi * frequency * (1.0 + 0.5 * channel) * t)));
    }

    return buffer;
}

float largestStep (const juce::AudioBuffer<float>& buffer, int channel, int from, int to)
{
    float largest = 0.0f;
    const auto* data = buffer.getReadPointer (channel);

    // Starts at 1 at the earliest because each step reads the sample before it; an empty range
    // gives 0.
    for (int i = juce::jmax (1, from); i < juce::jmin (to, buffer.getNumSamples()); ++i)
        largest = juce::jmax (largest, std::abs (data[i] - data[i - 1]));

    return largest;
}

ScratchFolder::ScratchFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("brakvel-host-test", "", false))
{
    folder.createDirectory();
}

ScratchFolder::~ScratchFolder()
{
    folder.deleteRecursively();
}

void writeTestWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bits)
{
    const auto error = host::writeWavAtomically (file, samples, sampleRate, bits);
    ASSERT_TRUE (error.isEmpty()) << error;
}

juce::String renderCommand()
{
    return juce::String (BRAKVEL_RENDER_EXECUTABLE).quoted ('\'');
}

CommandResult runRender (const juce::StringArray& arguments, const juce::File& folder)
{
    juce::String command = "exec " + renderCommand();

    // Inside single quotes a quote must close, escape and reopen: it's becomes 'it'\''s'.
    for (const auto& argument : arguments)
        command << " " << argument.replace ("'", "'\\''").quoted ('\'');

    return runShell (command, folder);
}

MeasuredRun runRenderMeasured (const juce::StringArray& arguments, const juce::File& folder)
{
    // everything the child needs is made before fork: after it, only system calls
    std::vector<std::string> strings { BRAKVEL_RENDER_EXECUTABLE };
    for (const auto& argument : arguments)
        strings.push_back (argument.toStdString());

    // Points into `strings`, which must be complete by now: growing it could move the text.
    std::vector<char*> argv;
    for (auto& text : strings)
        argv.push_back (text.data());
    argv.push_back (nullptr);

    const auto directory = folder.getFullPathName().toStdString();
    MeasuredRun run;
    const pid_t child = fork();

    if (child == 0)
    {
        const int devNull = open ("/dev/null", O_RDWR);

        if (chdir (directory.c_str()) != 0 || devNull < 0)
            _exit (127);

        dup2 (devNull, STDIN_FILENO);
        dup2 (devNull, STDOUT_FILENO);
        dup2 (devNull, STDERR_FILENO);
        execv (argv[0], argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and buffers inherited from
        // the parent.
        _exit (127);
    }

    if (child < 0)
        return run;

    int status = 0;
    rusage usage {};

    // A child killed by a signal keeps the exit code -1.
    if (wait4 (child, &status, 0, &usage) == child && WIFEXITED (status))
    {
        run.exitCode = WEXITSTATUS (status);
        run.peakResidentKilobytes = usage.ru_maxrss;
    }

    return run;
}

// The && covers only the first command of the line, so a line that starts a background job puts
// `true;` first; otherwise the cd would go to the background with it.
CommandResult runShell (const juce::String& commandLine, const juce::File& folder)
{
    // ChildProcess has no working directory of its own: a shell sets it
    const auto command = "cd " + folder.getFullPathName().quoted ('\'') + " && " + commandLine;
    juce::ChildProcess process;
    CommandResult result;

    if (! process.start (juce::StringArray { "/bin/sh", "-c", command }))
        return result;

    // Reading comes before waiting: a child blocked on a full pipe would never finish.
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    result.exitCode = (int) process.getExitCode();
    return result;
}
} // namespace brakvel::test
