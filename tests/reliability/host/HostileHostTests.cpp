/*
 * Loads the plug-in bundle and keeps an audio thread and a parameter thread busy on it while the
 * test's own thread restores state in one test and opens editors in the other. Both tests prepare
 * the plug-in before the threads start and keep the threads in an inner scope, so they are joined
 * before the final release. One seeded generator supplies the thread seeds and the test's own
 * choices, and a failure prints the seed; thread timing still varies between runs.
 */
#include "HostileHost.h"

#include "MessageLoop.h"
#include "Parameters.h"

#include <gtest/gtest.h>

using namespace brakvel;
using namespace brakvel::reliability;

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadBundle (double rate, int block)
{
    juce::String error;
    auto plugin = host::loadPlugin (host::defaultBundle(), rate, block, error);
    // ASSERT_NE cannot be used in a function that returns a value, so this only records the
    // failure and the callers stop on null.
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

void printFigures (const char* run, const StressFigures& figures, double seconds)
{
    std::printf ("[%s] %.0f s: %lld blocks (%lld of them 32-sample pieces, %d empty, largest %d), %.1f M samples, "
                 "%lld parameter writes, %d preparations, %d state restores, %d editors opened\n",
                 run,
                 seconds,
                 (long long) figures.blocks.load(),
                 (long long) figures.subBlocks.load(),
                 figures.emptyBlocks.load(),
                 figures.largestBlock.load(),
                 (double) figures.samples.load() / 1.0e6,
                 (long long) figures.parameterWrites.load(),
                 figures.preparations,
                 figures.restores,
                 figures.editorsOpened);
}
} // namespace

// Every rate from 1,234.5678 Hz to 352.8 kHz, each prepared twice without a
// release; blocks of 0 .. the promised size, cut into automated pieces; a second
// thread writing parameters; state saved and restored on the message thread
// while blocks run. Every block is checked on the audio thread.
TEST (HostileHost, SeededStressAcrossRatesAndBlockSizes)
{
    const auto settings = StressSettings::fromEnvironment();
    const double rates[] = { 1234.5678, 11025.0, 22050.0, 32000.0, 44100.0, 48000.0,
                             88200.0, 96000.0, 176400.0, 192000.0, 352800.0 };
    const int promisedSizes[] = { 64, 480, 512, 2048, 4096, 8191 };
    // The budget is split evenly: the default 100 seconds over 11 rates gives about 9.1 seconds
    // each.
    const double secondsPerRate = settings.seconds / (double) std::size (rates);

    auto plugin = loadBundle (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (host::setInputChannels (*plugin, 2));
    const host::HostedParameters parameters (*plugin);
    // The threads draw from this list, so a parameter absent from it would go unexercised.
    ASSERT_EQ (parameters.all().size(), parameterOrder.size());

    juce::Random random (settings.seed);
    StressFigures figures;
    const auto started = juce::Time::getMillisecondCounterHiRes();

    for (auto rate : rates)
    {
        // a host that changes its mind: prepared twice, the second promise counts
        plugin->prepareToPlay (rate, promisedSizes[random.nextInt ((int) std::size (promisedSizes))]);
        // Kept because the audio thread needs the latest promise as its upper limit; the first one
        // may have been larger or smaller.
        const int promised = promisedSizes[random.nextInt ((int) std::size (promisedSizes))];
        plugin->prepareToPlay (rate, promised);
        figures.preparations += 2;

        juce::String fault;
        {
            // The writer is declared last and so is joined first; both are gone at the closing
            // brace, before the fault is asserted or resources are released.
            HostileAudioThread audio (*plugin, parameters, promised, random.nextInt64(), figures);
            ParameterWriterThread writer (parameters, random.nextInt64(), figures);
            juce::MemoryBlock earlier;
            // Gives the first pass of the loop a real state to restore.
            plugin->getStateInformation (earlier);

            const auto end = juce::Time::getMillisecondCounterHiRes() + secondsPerRate * 1000.0;

            // A fault ends the rate early instead of using up its time.
            while (juce::Time::getMillisecondCounterHiRes() < end && audio.firstFault().isEmpty())
            {
                // Lets pending messages run for 50 to 299 ms, while the other threads keep
                // changing parameters between one save and the next.
                host::runMessageLoopFor (50 + random.nextInt (250));

                // mid-processing: save now, restore what was saved a moment ago
                juce::MemoryBlock now;
                plugin->getStateInformation (now);
                plugin->setStateInformation (earlier.getData(), (int) earlier.getSize());
                earlier = now;
                ++figures.restores;
            }

            fault = audio.firstFault();
        }

        ASSERT_TRUE (fault.isEmpty()) << fault << " (seed " << settings.seed << ")";

        // Half the time the next rate is prepared without a release before it, so both orders
        // occur.
        if (random.nextBool())
            plugin->releaseResources();
    }

    // May directly follow the release in the loop, so the plug-in has to accept two in a row.
    plugin->releaseResources();
    printFigures ("stress", figures, (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0);
    // Guards against a run that passes without having cut a block or sent an empty one.
    EXPECT_GT (figures.subBlocks.load(), 0);
    EXPECT_GT (figures.emptyBlocks.load(), 0);
}

// The editor opened and closed on the message thread while the audio thread
// and a parameter thread are busy (needs an X display: scripts/with-display.sh).
TEST (HostileHost, EditorOpensAndClosesWhileProcessing)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        << "no X display: run under scripts/with-display.sh";

    const auto settings = StressSettings::fromEnvironment();
    auto plugin = loadBundle (44100.0, 480);
    ASSERT_NE (plugin, nullptr);
    const host::HostedParameters parameters (*plugin);
    // The same 480 is given to the audio thread below, so no block exceeds the promise.
    plugin->prepareToPlay (44100.0, 480);

    juce::Random random (settings.seed);
    StressFigures figures;
    juce::String fault;
    {
        HostileAudioThread audio (*plugin, parameters, 480, random.nextInt64(), figures);
        ParameterWriterThread writer (parameters, random.nextInt64(), figures);

        // Bounded by rounds, not by the configured seconds; only the seed is taken from the
        // settings here.
        for (int round = 0; round < 12 && audio.firstFault().isEmpty(); ++round)
        {
            // The caller owns the editor. It must be deleted before the next round, or
            // createEditorIfNeeded would return the existing one instead of building another.
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
            ++figures.editorsOpened;
            host::runMessageLoopFor (100 + random.nextInt (400));
            editor.reset();
            // Messages still queued after the editor is gone get up to 99 ms to arrive, while
            // audio keeps running.
            host::runMessageLoopFor (random.nextInt (100));
        }

        fault = audio.firstFault();
    }

    plugin->releaseResources();
    // EXPECT instead of ASSERT, so the figures are printed after a fault too. Time is not measured
    // in this test, hence the 0.0 passed below.
    EXPECT_TRUE (fault.isEmpty()) << fault << " (seed " << settings.seed << ")";
    printFigures ("editor", figures, 0.0);
}
