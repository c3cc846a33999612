#include "RenderJob.h"

#include "AudioFiles.h"
#include "OfflineRender.h"
#include "Plot.h"
#include "PluginLoader.h"
#include "ProgressBar.h"
#include "StateFile.h"
#include "Session.h"

#include <iostream>

namespace brakvel::render
{
namespace
{
// Every value is checked before anything is set or written.
std::vector<std::pair<const host::HostedParameter*, float>> parseValues (const Options& options, const Session& session)
{
    std::vector<std::pair<const host::HostedParameter*, float>> values;

    for (const auto& [id, text] : options.parameterValues)
    {
        const auto* parameter = session.parameters->find (id);
        float plain = 0.0f;
        const auto error = session.parameters->parseValue (*parameter, text, plain);

        if (error.isNotEmpty())
            throw RenderError { error, badUsage };

        values.emplace_back (parameter, plain);
    }

    return values;
}

std::vector<host::AutomationLane> parseLanes (const Options& options, const Session& session)
{
    std::vector<host::AutomationLane> lanes;

    for (const auto& text : options.automation)
    {
        host::AutomationLane lane;
        const auto error = host::parseAutomation (text, *session.parameters, lane);

        if (error.isNotEmpty())
            throw RenderError { error, badUsage };

        lanes.push_back (lane);
    }

    return lanes;
}

void check (const juce::String& error)
{
    if (error.isNotEmpty())
        throw RenderError { error };
}
} // namespace

void renderFile (const Options& options)
{
    if (! options.input.existsAsFile())
        throw RenderError { "input not found: " + options.input.getFullPathName() };

    if (host::isSameFile (options.input, options.output))
        throw RenderError { "the output would overwrite the input: " + options.output.getFullPathName(), badUsage };

    for (const auto& other : { options.plot, options.stateOut })
        if (other != juce::File() && (host::isSameFile (other, options.input) || host::isSameFile (other, options.output)))
            throw RenderError { "--plot and --save-state need files of their own: " + other.getFullPathName(), badUsage };

    if (options.output.isDirectory())
        throw RenderError { "the output is a folder: " + options.output.getFullPathName(), badUsage };

    host::AudioFile input;
    check (host::readWav (options.input, input));

    auto session = openSession (options.plugin, input.sampleRate, options.blockSize);
    const auto values = parseValues (options, session);

    host::RenderSettings settings;
    settings.blockSize = options.blockSize;
    settings.tailSeconds = options.tailSeconds;
    settings.automation = parseLanes (options, session);

    auto& instance = *session.instance;

    if (! host::setInputChannels (instance, input.samples.getNumChannels()))
        throw RenderError { "the plug-in declined a " + juce::String (input.samples.getNumChannels()) + "-channel input" };

    // state first, then the options on top of it, then where the automation starts
    if (options.stateIn != juce::File())
        check (host::loadState (instance, options.stateIn));

    for (const auto& [parameter, plain] : values)
        host::HostedParameters::set (*parameter, plain);

    host::applyAutomationStart (settings.automation);

    juce::MemoryBlock stateToSave;
    if (options.stateOut != juce::File())
        instance.getStateInformation (stateToSave);

    host::prepareForOfflineRender (instance, input.sampleRate, options.blockSize);

    host::RenderResult result;
    {
        ProgressBar progress ("rendering " + options.input.getFileName());
        result = host::renderOffline (instance, input.samples, input.sampleRate, settings,
                                      [&progress] (float fraction) { progress.update (fraction); });
    }

    instance.releaseResources();

    const int bits = options.bits != 0 ? options.bits : juce::jlimit (16, 32, input.bitsPerSample);
    check (host::writeWavAtomically (options.output, result.output, input.sampleRate, bits == 8 ? 16 : bits));

    if (options.stateOut != juce::File())
    {
        juce::TemporaryFile temporary (options.stateOut);

        if (! temporary.getFile().replaceWithData (stateToSave.getData(), stateToSave.getSize())
            || ! temporary.overwriteTargetFileWithTemporary())
            throw RenderError { "cannot write the state to " + options.stateOut.getFullPathName() };
    }

    if (options.plot != juce::File())
        check (host::writePng (host::plotInputOutput ({ "Input: " + options.input.getFileName(), &input.samples },
                                                      { "Output: " + options.output.getFileName(), &result.output },
                                                      input.sampleRate),
                               options.plot));

    const double seconds = (double) result.output.getNumSamples() / input.sampleRate;
    std::cout << "wrote " << options.output.getFullPathName() << " (" << juce::String (seconds, 2) << " s, "
              << juce::String (result.tailSeconds, 2) << " s of it tail, " << bits << "-bit, "
              << juce::String (input.sampleRate, 0) << " Hz; rendered at " << juce::String (result.wallSeconds / seconds, 3)
              << "x real time)" << std::endl;
}

void listPlugin (const Options& options)
{
    const auto session = openSession (options.plugin, 48000.0, options.blockSize);

    if (options.listSpaces)
    {
        const auto names = session.parameters->spaceNames();

        for (int i = 0; i < names.size(); ++i)
            std::cout << juce::String (i).paddedLeft (' ', 2) << "  " << names[i] << "\n";
    }

    if (options.listParameters)
    {
        std::cout << juce::String ("id").paddedRight (' ', 10) << juce::String ("name").paddedRight (' ', 10)
                  << juce::String ("range").paddedRight (' ', 16) << juce::String ("default").paddedRight (' ', 20) << "unit\n";

        for (const auto& parameter : session.parameters->all())
        {
            const auto range = parameter.formatPlain (parameter.minimum) + " to " + parameter.formatPlain (parameter.maximum);
            auto defaultText = parameter.formatPlain (parameter.defaultValue);

            if (parameter.isChoice())
                defaultText << " (" << parameter.choices[juce::roundToInt (parameter.defaultValue)] << ")";

            std::cout << parameter.id.paddedRight (' ', 10) << parameter.name.paddedRight (' ', 10)
                      << range.paddedRight (' ', 16) << defaultText.paddedRight (' ', 20) << parameter.unit << "\n";
        }
    }

    std::cout << std::flush;
}
} // namespace brakvel::render
