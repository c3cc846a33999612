// The built standalone application, started as a user starts it, inside a
// virtual display with a window manager (scripts/with-display.sh) and with no
// audio device at all: it must come up, show the editor and a message about
// the missing device, and quit cleanly when its window is closed.

#include "Parameters.h"
#include "PluginProcessor.h"
#include "XwdCapture.h"
#include "gui/PluginEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <limits>
#include <optional>

#include <signal.h>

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

namespace
{
// The standalone application in its own home, with no audio device (as above),
// started through a shell that records its process id and, when it ends, its
// exit status as a shell reports it (128 + n for the signal n).
class StandaloneRun
{
public:
    explicit StandaloneRun (const juce::File& homeIn, const juce::String& jackServer = "brakvel-test-no-server") : home (homeIn)
    {
        pidFile.deleteFile();
        statusFile.deleteFile();
        const auto quoted = [] (const juce::File& file)
        { return file.getFullPathName().quoted ('\''); };
        const juce::String command = "HOME=" + quoted (home) + " ALSA_CONFIG_PATH=" + quoted (home.getChildFile ("asound.conf"))
                                     + " JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=" + jackServer + " "
                                     + juce::String (BRAKVEL_STANDALONE).quoted ('\'') + " & echo $! > " + quoted (pidFile)
                                     + "; wait $!; echo $? > " + quoted (statusFile);
        EXPECT_TRUE (shell.start (juce::StringArray { "/bin/sh", "-c", command }, 0));
    }

    ~StandaloneRun()
    {
        if (status() < 0 && pid() > 0)
            ::kill (pid(), SIGKILL);
        shell.waitForProcessToFinish (10000);
    }

    int pid() const { return pidFile.loadFileAsString().trim().getIntValue(); }
    int status() const { return statusFile.existsAsFile() ? statusFile.loadFileAsString().trim().getIntValue() : -1; }

    // Waits for the main window; closes the no-device message, which holds
    // the main window's input while it is up. Returns the main window's X id.
    juce::String waitUntilReady()
    {
        juce::String mainWindow, message;
        const bool appeared = waitFor ([&]
                                       {
                                           mainWindow = windowWithTitle ("Brakvel");
                                           message = windowWithTitle ("Brakvel: no audio device");
                                           return mainWindow.isNotEmpty() && message.isNotEmpty(); },
                                       30000);
        if (! appeared)
            return {};

        commandOutput ({ "xdotool", "windowactivate", "--sync", message, "key", "Return" });
        EXPECT_TRUE (waitFor ([]
                              { return windowWithTitle ("Brakvel: no audio device").isEmpty(); },
                              10000));
        juce::Thread::sleep (500);
        return mainWindow;
    }

    bool waitForEnd (int milliseconds) const
    {
        return waitFor ([this]
                        { return status() >= 0; },
                        milliseconds);
    }

private:
    juce::File home;
    juce::File pidFile = home.getChildFile ("app.pid"), statusFile = home.getChildFile ("app.status");
    juce::ChildProcess shell;
};

// The device set-up the application recorded in its settings file, if any.
std::unique_ptr<juce::XmlElement> keptAudioSetup (const juce::File& home)
{
    const auto settings = juce::parseXML (home.getChildFile (".config/Brakvel.settings"));
    if (settings != nullptr)
        for (auto* value : settings->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == "audioSetup" && value->getFirstChildElement() != nullptr)
                return std::make_unique<juce::XmlElement> (*value->getFirstChildElement());

    return nullptr;
}

// The value of one parameter in the plug-in state the application keeps in its
// settings file (base 64 of the state block, whose XML names each parameter).
std::optional<double> keptValue (const juce::File& home, const juce::String& id)
{
    const auto settings = juce::parseXML (home.getChildFile (".config/Brakvel.settings"));
    if (settings == nullptr)
        return std::nullopt;

    juce::MemoryBlock block;
    for (auto* value : settings->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == "filterState")
            block.fromBase64Encoding (value->getStringAttribute ("val"));

    // the XML follows a binary header and ends before a terminating zero
    const auto* bytes = static_cast<const char*> (block.getData());
    const auto* start = std::find (bytes, bytes + block.getSize(), '<');
    const auto xml = juce::parseXML (juce::String::fromUTF8 (start, (int) std::strlen (start)));
    if (xml == nullptr)
        return std::nullopt;

    for (auto* parameter : xml->getChildWithTagNameIterator ("PARAM"))
        if (parameter->getStringAttribute ("id") == id)
            return parameter->getDoubleAttribute ("value");

    return std::nullopt;
}
} // namespace

// A change made in the window (the Reverb knob turned by the mouse wheel) is in
// the settings file after the application is ended by SIGTERM, SIGHUP or SIGINT,
// which end it as they would end any program; and after it is killed outright,
// once the few seconds of its periodic save have passed. The next start plays
// with the change.
TEST (Standalone, KeepsAChangeWhenEndedBySignals)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        << "needs a display: run through scripts/with-display.sh";

    struct Case
    {
        int signalNumber;
        int millisecondsAfterChange;
    };

    const Case cases[] = { { SIGTERM, 300 }, { SIGHUP, 300 }, { SIGINT, 300 }, { SIGKILL, 4500 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("signal ") + juce::String (c.signalNumber));
        const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("brakvel-standalone", "", false);
        ASSERT_TRUE (home.createDirectory());
        ASSERT_TRUE (home.getChildFile ("asound.conf").replaceWithText ("# nothing\n"));

        {
            StandaloneRun run (home);
            const auto window = run.waitUntilReady();
            ASSERT_TRUE (window.isNotEmpty()) << commandOutput ({ "xwininfo", "-root", "-tree" });

            // over the Reverb knob (the editor lies below the window's title bar), wheel up
            commandOutput ({ "xdotool", "mousemove", "--window", window, "144", "340", "click", "--repeat", "6", "--delay", "60", "4" });
            juce::Thread::sleep (c.millisecondsAfterChange);

            ASSERT_GT (run.pid(), 0);
            ::kill (run.pid(), c.signalNumber);
            ASSERT_TRUE (run.waitForEnd (15000));
            EXPECT_EQ (run.status(), 128 + c.signalNumber);
        }

        const auto reverb = keptValue (home, brakvel::ID::reverb);
        ASSERT_TRUE (reverb.has_value());
        EXPECT_GT (*reverb, 50.5) << "the default is 50";

        if (c.signalNumber == SIGTERM)
        {
            // started again and ended untouched: it played with the kept change
            StandaloneRun again (home);
            ASSERT_TRUE (again.waitUntilReady().isNotEmpty());
            ::kill (again.pid(), SIGTERM);
            ASSERT_TRUE (again.waitForEnd (15000));
            EXPECT_EQ (keptValue (home, brakvel::ID::reverb), reverb);
        }

        home.deleteRecursively();
    }
}

// Started with no device, the application records no device choice with empty
// names; started again, it finds a JACK server (dummy back end) started after
// it, without a restart, and records that choice; started with a saved device
// that is gone, it plays through the server and says so.
TEST (Standalone, FindsItsDeviceAndRecordsNoEmptyDeviceChoice)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        << "needs a display: run through scripts/with-display.sh";

    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("brakvel-standalone", "", false);
    ASSERT_TRUE (home.createDirectory());
    ASSERT_TRUE (home.getChildFile ("asound.conf").replaceWithText ("# nothing\n"));
    const auto server = "brakvel-test-" + juce::String (juce::Random().nextInt (1 << 30));
    setenv ("JACK_NO_START_SERVER", "1", 1); // for jack_lsp: ask, never start a server

    {
        StandaloneRun run (home, server);
        ASSERT_TRUE (run.waitUntilReady().isNotEmpty());
        ::kill (run.pid(), SIGTERM);
        ASSERT_TRUE (run.waitForEnd (15000));
    }

    if (const auto setup = keptAudioSetup (home))
    {
        EXPECT_TRUE (setup->getStringAttribute ("audioOutputDeviceName").isNotEmpty()) << setup->toString();
    }

    StandaloneRun run (home, server);
    ASSERT_TRUE (run.waitUntilReady().isNotEmpty()); // without a device: the message came up

    juce::ChildProcess jack;
    ASSERT_TRUE (jack.start ("jackd --no-realtime --name " + server + " -d dummy -r 48000 -p 512", 0));
    const std::unique_ptr<juce::ChildProcess, void (*) (juce::ChildProcess*)> stopJack (&jack, [] (juce::ChildProcess* process)
                                                                                        { if (process->isRunning()) process->kill(); });

    // the application's ports appear on the server
    const bool found = waitFor ([&]
                                { return commandOutput ({ "jack_lsp", "--server", server }).contains ("Brakvel:"); },
                                20000);
    EXPECT_TRUE (found) << commandOutput ({ "jack_lsp", "--server", server });

    ::kill (run.pid(), SIGTERM);
    EXPECT_TRUE (run.waitForEnd (15000));

    const auto setup = keptAudioSetup (home);
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("deviceType"), "JACK");
    EXPECT_TRUE (setup->getStringAttribute ("audioOutputDeviceName").isNotEmpty()) << setup->toString();

    // A saved device that is gone: the application plays through the one that works, and says so.
    {
        const auto settingsFile = home.getChildFile (".config/Brakvel.settings");
        auto settings = juce::parseXML (settingsFile);
        ASSERT_NE (settings, nullptr);
        for (auto* value : settings->getChildWithTagNameIterator ("VALUE"))
        {
            if (auto* saved = value->getStringAttribute ("name") == "audioSetup" ? value->getFirstChildElement() : nullptr)
            {
                saved->setAttribute ("deviceType", "ALSA");
                saved->setAttribute ("audioOutputDeviceName", "hw:Gone");
                saved->setAttribute ("audioInputDeviceName", "hw:Gone");
            }
        }
        ASSERT_TRUE (settings->writeTo (settingsFile));
    }

    StandaloneRun withGoneDevice (home, server);
    EXPECT_TRUE (waitFor ([]
                          { return windowWithTitle ("Brakvel: another audio device").isNotEmpty(); },
                          30000))
        << commandOutput ({ "xwininfo", "-root", "-tree" });
    EXPECT_TRUE (commandOutput ({ "jack_lsp", "--server", server }).contains ("Brakvel:"));
    ::kill (withGoneDevice.pid(), SIGTERM);
    EXPECT_TRUE (withGoneDevice.waitForEnd (15000));

    home.deleteRecursively();
}
