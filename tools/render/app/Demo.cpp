/*
 * Renders one synthesised phrase through five fixed scenes and writes a numbered WAV for each. The
 * rendered buffers are kept until the end, when they are drawn under the dry phrase in a single
 * picture. A failure throws RenderError and ends the run at that point, leaving the WAVs of
 * earlier scenes in the folder.
 */
#include "Demo.h"

#include "AudioFiles.h"
#include "DemoPhrase.h"
#include "OfflineRender.h"
#include "Plot.h"
#include "PluginLoader.h"
#include "ProgressBar.h"
#include "RenderJob.h"
#include "Session.h"

#include "Parameters.h"

#include <iostream>

namespace brakvel::render
{
namespace
{
// The phrase, the plug-in, the WAVs and the plot share this one rate, so nothing has to be
// resampled.
constexpr double demoSampleRate = 48000.0;
constexpr int demoBlockSize = 512;
constexpr int demoBits = 24;

// `space` must be a name findSpace knows, or the demo stops there. `character` is only shown in
// the report and the plot titles; it sets nothing.
struct Scene
{
    const char* space;
    const char* character;
    std::vector<std::pair<const char*, float>> settings;
};

// Built on the first call and then shared. The order of the list gives the file numbers and the
// order of the plot tracks.
const std::vector<Scene>& scenes()
{
    static const std::vector<Scene> list {
        { "Glacier Cathedral", "lush", { { ID::reverb, 65.0f }, { ID::predelay, 40.0f }, { ID::width, 100.0f } } },
        { "Abandoned Shipyard", "with flutter", { { ID::reverb, 55.0f }, { ID::flutter, 70.0f }, { ID::predelay, 80.0f }, { ID::noise, 6.0f } } },
        { "Tin Can Telephone", "lo-fi and driven", { { ID::reverb, 50.0f }, { ID::lofi, 85.0f }, { ID::preamp, 15.0f }, { ID::output, -6.0f } } },
        { "Glass Vase", "bright and close", { { ID::reverb, 55.0f }, { ID::predelay, 5.0f }, { ID::width, 60.0f } } },
        { "Carpeted Closet", "dry and short", { { ID::reverb, 45.0f }, { ID::predelay, 1.0f }, { ID::length, 60.0f } } },
    };
    return list;
}
} // namespace

void renderDemo (const Options& options)
{
    const auto phrase = host::synthesiseDemoPhrase (demoSampleRate);
    const auto folder = options.demoFolder;

    // An existing folder counts as success, so the demo can be run again into the same place.
    if (! folder.createDirectory())
        throw RenderError { "cannot create " + folder.getFullPathName() };

    // Filled in step with titles: entry i of both belongs to the same scene.
    std::vector<juce::AudioBuffer<float>> outputs;
    std::vector<juce::String> titles;
    double renderedSeconds = 0.0, wallSeconds = 0.0;
    int number = 1;

    for (const auto& scene : scenes())
    {
        // A new session per scene, so a value set for one, such as the flutter of the second,
        // cannot linger in the next, which may not mention it.
        auto session = openSession (options.plugin, demoSampleRate, demoBlockSize);
        const int space = session.parameters->findSpace (scene.space);

        if (space < 0)
            throw RenderError { juce::String ("the plug-in has no space called ") + scene.space };

        session.setValue (ID::space, (float) space);
        juce::String settingsText;

        for (const auto& [id, value] : scene.settings)
        {
            session.setValue (id, value);
            settingsText << " " << id << " " << juce::String (value, 0);
        }

        auto& instance = *session.instance;
        // The channel layout is chosen before preparing, so that the plug-in is prepared for the
        // channels it will process.
        host::setInputChannels (instance, 2);
        host::prepareForOfflineRender (instance, demoSampleRate, demoBlockSize);

        host::RenderResult result;
        {
            // The inner block ends the bar's life before the result is printed: its destructor
            // clears the line on the terminal.
            ProgressBar progress (juce::String (number) + "/" + juce::String ((int) scenes().size()) + " " + scene.space, options.quiet);
            result = host::renderOffline (instance, phrase, demoSampleRate, {},
                                          [&progress] (float fraction)
                                          { progress.update (fraction); });
        }
        instance.releaseResources();

        // The first scene becomes "01_Glacier_Cathedral.wav"; the padded number keeps a listing by
        // name in scene order.
        const auto file = folder.getChildFile (juce::String (number).paddedLeft ('0', 2) + "_"
                                               + juce::String (scene.space).replaceCharacter (' ', '_') + ".wav");
        const auto error = host::writeWavAtomically (file, result.output, demoSampleRate, demoBits);

        if (error.isNotEmpty())
            throw RenderError { error };

        std::cout << "  " << file.getFullPathName() << "   " << scene.space << ", " << scene.character << ":"
                  << settingsText << std::endl;

        // Read the length before the buffer is moved into outputs below; it includes the tail, so
        // it can exceed the phrase.
        renderedSeconds += (double) result.output.getNumSamples() / demoSampleRate;
        wallSeconds += result.wallSeconds;
        titles.push_back (juce::String (scene.space) + " (" + scene.character + ")");
        outputs.push_back (std::move (result.output));
        ++number;
    }

    // The longest signal sets the span for all, so the stacked tracks share one time axis.
    juce::int64 span = phrase.getNumSamples();
    for (const auto& output : outputs)
        span = juce::jmax (span, (juce::int64) output.getNumSamples());

    std::vector<host::PlotSignal> signals { host::PlotSignal::fromBuffer (phrase, span) };
    for (const auto& output : outputs)
        signals.push_back (host::PlotSignal::fromBuffer (output, span));

    // Tracks hold pointers into signals, so that vector must be complete by now: a later push_back
    // could move its elements. The phrase is signals[0], which puts the output of scene i at i +
    // 1.
    std::vector<host::PlotTrack> tracks { { "Dry phrase", &signals[0] } };

    for (size_t i = 0; i < outputs.size(); ++i)
        tracks.push_back ({ titles[i], &signals[i + 1] });

    const auto overview = folder.getChildFile ("overview.png");
    const auto error = host::writePng (host::plotStack (tracks, demoSampleRate), overview);

    if (error.isNotEmpty())
        throw RenderError { error };

    std::cout << "  " << overview.getFullPathName() << "   waveforms and spectrograms, dry phrase on top\n"
              << "demo: " << outputs.size() << " renders of " << juce::String ((double) phrase.getNumSamples() / demoSampleRate, 1)
              << " s of phrase plus tail (" << juce::String (renderedSeconds, 1) << " s of audio) in "
              << juce::String (wallSeconds, 2) << " s: " << speedText (renderedSeconds, wallSeconds)
              << "\ndemo written to " << folder.getFullPathName() << std::endl;
}
} // namespace brakvel::render
