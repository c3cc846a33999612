// The built standalone application, started as a user starts it, inside a
// virtual display with a window manager (scripts/with-display.sh) and with no
// audio device at all: it must come up, show the editor and a message about
// the missing device, and quit cleanly when its window is closed.

#include "PluginProcessor.h"
#include "XwdCapture.h"
#include "gui/PluginEditor.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr int editorWidth = 800, editorHeight = 600;

// Runs a command and returns its standard output (empty when it fails).
juce::String commandOutput (const juce::StringArray& command)
{
    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};

    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    return output;
}

// The X id of a window with exactly this title, from `xwininfo -root -tree`
// (the application sets no _NET_WM_NAME, so wmctrl cannot list it by title).
juce::String windowWithTitle (const juce::String& title)
{
    for (const auto& line : juce::StringArray::fromLines (commandOutput ({ "xwininfo", "-root", "-tree" })))
    {
        // "     0x400006 "Brakvel": ("Brakvel" "Brakvel")  802x658+0+0  +239+183"
        const auto trimmed = line.trim();

        if (trimmed.fromFirstOccurrenceOf (" ", false, false).startsWith (title.quoted() + ":"))
            return trimmed.upToFirstOccurrenceOf (" ", false, false);
    }

    return {};
}

// The window's inside, in screen coordinates, per `xwininfo -id`.
juce::Rectangle<int> windowArea (const juce::String& id)
{
    const auto info = commandOutput ({ "xwininfo", "-id", id });
    const auto field = [&info] (const char* name)
    { return info.fromFirstOccurrenceOf (name, false, false).upToFirstOccurrenceOf ("\n", false, false).trim().getIntValue(); };

    return { field ("Absolute upper-left X:"), field ("Absolute upper-left Y:"), field ("Width:"), field ("Height:") };
}

bool waitFor (const std::function<bool()>& condition, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (100);
    }

    return true;
}

int differenceOf (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}
} // namespace

TEST (Standalone, StartsWithoutAnAudioDeviceShowsTheEditorAndQuitsWhenClosed)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        << "needs a display: run through scripts/with-display.sh";

    // its own home: no saved device, settings written where the test can read them
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("brakvel-standalone", "", false);
    ASSERT_TRUE (home.createDirectory());

    // and no audio device even on a machine that has one: ALSA gets an empty
    // configuration (no device names resolve), JACK a server that does not exist
    const auto alsaConfig = home.getChildFile ("asound.conf");
    ASSERT_TRUE (alsaConfig.replaceWithText ("# nothing\n"));

    juce::ChildProcess app;
    const juce::String command = "HOME=" + home.getFullPathName().quoted ('\'')
                                 + " ALSA_CONFIG_PATH=" + alsaConfig.getFullPathName().quoted ('\'')
                                 + " JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=brakvel-test-no-server"
                                 + " exec " + juce::String (BRAKVEL_STANDALONE).quoted ('\'');
    ASSERT_TRUE (app.start (juce::StringArray { "/bin/sh", "-c", command }, juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut));

    juce::String mainWindow, message;
    const bool appeared = waitFor ([&]
                                   {
                                       mainWindow = windowWithTitle ("Brakvel");
                                       message = windowWithTitle ("Brakvel: no audio device");
                                       return mainWindow.isNotEmpty() && message.isNotEmpty(); },
                                   30000);

    if (! appeared)
    {
        app.kill();
        home.deleteRecursively();
        FAIL() << "windows: " << commandOutput ({ "xwininfo", "-root", "-tree" }) << "\noutput: " << app.readAllProcessOutput();
    }

    juce::Thread::sleep (1500); // let it paint
    EXPECT_TRUE (app.isRunning());

    // The editor sits inside the window below JUCE's title bar (and any notice)
    const auto window = windowArea (mainWindow);
    ASSERT_GE (window.getWidth(), editorWidth);
    ASSERT_GE (window.getHeight(), editorHeight);

    const auto screen = brakvel::test::captureScreen();
    ASSERT_TRUE (screen.isValid()) << "xwd -root failed";

    // What the same editor paints on its own, off screen, compared at points
    // near its corners (the message sits in the middle of the screen), with the
    // editor at the place inside the window where they match best.
    BrakvelAudioProcessor processor;
    juce::Image expected;
    {
        BrakvelAudioProcessorEditor editor (processor, processor.apvts);
        expected = editor.createComponentSnapshot (editor.getLocalBounds());
    }

    const juce::Point<int> probes[] = { { 30, 30 }, { 770, 30 }, { 30, 570 }, { 770, 570 }, { 60, 100 }, { 740, 100 }, { 60, 500 }, { 740, 500 } };
    int bestDifference = std::numeric_limits<int>::max();
    juce::Point<int> bestOrigin;

    for (int dy = 0; dy <= window.getHeight() - editorHeight; ++dy)
    {
        for (int dx = 0; dx <= window.getWidth() - editorWidth; ++dx)
        {
            const auto origin = window.getPosition() + juce::Point<int> (dx, dy);
            int worst = 0;

            for (const auto& probe : probes)
                worst = std::max (worst, differenceOf (screen.getPixelAt (origin.x + probe.x, origin.y + probe.y), expected.getPixelAt (probe.x, probe.y)));

            if (worst < bestDifference)
                bestDifference = worst, bestOrigin = origin;
        }
    }

    // every probe within a few levels of what the editor paints
    EXPECT_LE (bestDifference, 12) << "editor expected at " << bestOrigin.toString() << " in window " << window.toString();

    const auto census = brakvel::test::takeCensus (screen, { bestOrigin.x, bestOrigin.y, editorWidth, editorHeight });
    EXPECT_GT (census.coloured, 0);
    EXPECT_GT (census.dark, 0);

    // Closing the window through the window manager, as a user does, quits the application.
    commandOutput ({ "wmctrl", "-i", "-c", mainWindow });
    EXPECT_TRUE (app.waitForProcessToFinish (15000));
    EXPECT_EQ (app.getExitCode(), 0u);

    // and on the way out it kept the plug-in's state for the next start
    const auto settings = home.getChildFile (".config/Brakvel.settings");
    EXPECT_TRUE (settings.loadFileAsString().contains ("filterState")) << settings.getFullPathName();

    if (app.isRunning())
        app.kill();

    home.deleteRecursively();
}
