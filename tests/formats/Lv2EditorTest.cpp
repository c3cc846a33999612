// The LV2's editor, opened through JUCE's LV2 hosting (the plug-in's X11 UI
// embedded in the host's window), in a real window. Runs inside
// scripts/with-display.sh (Xvfb + openbox).

#include "HostFixture.h"
#include "MessageLoop.h"
#include "RealWindow.h"
#include "XwdCapture.h"

#include <cstdlib>

TEST (Lv2Editor, OpensInARealWindowTwiceAndIsNotBlank)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        << "needs a display: run through scripts/with-display.sh";

    // no installed copy in ~/.lv2 may stand in for the one this tree built
    ASSERT_EQ (setenv ("HOME", "/nonexistent/brakvel-lv2-tests", 1), 0);
    juce::String error;
    auto instance = brakvel::host::loadLv2Plugin (brakvel::host::defaultLv2Bundle(), BRAKVEL_LV2_URI,
                                                  brakvel::test::testRate, brakvel::test::testBlock, error);
    ASSERT_NE (instance, nullptr) << error;
    ASSERT_TRUE (instance->hasEditor());
    instance->prepareToPlay (brakvel::test::testRate, brakvel::test::testBlock);

    const int windowsBefore = juce::Desktop::getInstance().getNumComponents();

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("opening " + juce::String (round + 1));
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        brakvel::test::showInRealWindow (*editor, 2500);

        // the plug-in's UI sizes the host's window: its fixed 800 x 600
        EXPECT_EQ (editor->getWidth(), 800);
        EXPECT_EQ (editor->getHeight(), 600);

        const auto screen = brakvel::test::captureScreen();
        ASSERT_TRUE (screen.isValid()) << "xwd -root failed";
        const auto census = brakvel::test::takeCensus (screen, editor->getScreenBounds());
        ASSERT_GT (census.total, 0);
        EXPECT_TRUE (brakvel::test::looksDrawn (census));

        editor.reset();
        brakvel::host::runMessageLoopFor (200);
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore) << "the window stayed open";
    }

    instance->releaseResources();
}
