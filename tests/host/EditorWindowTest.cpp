// The editor in a real window, opened by the host through the VST3 view, the
// way a DAW opens it. Runs inside scripts/with-display.sh (Xvfb + openbox).

#include "HostFixture.h"
#include "MessageLoop.h"
#include "RealWindow.h"
#include "XwdCapture.h"

namespace
{
constexpr int settleMilliseconds = 1500;

bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}
} // namespace

TEST (EditorWindow, XwdDecodesAKnownDump)
{
    // a 2 x 1 ZPixmap, 32 bits per pixel, least significant byte first: red, then blue
    juce::MemoryOutputStream dump;
    const juce::uint32 header[] = { 100 + 4, 7, 2, 24, 2, 1, 0, 0, 32, 0, 32, 32, 8, 4,
                                    0xff0000, 0x00ff00, 0x0000ff, 8, 256, 0, 2, 1, 0, 0, 0 };
    for (auto word : header)
        dump.writeIntBigEndian ((int) word);
    dump.write ("win", 4); // the window name, zero-terminated
    dump.writeInt ((int) 0x00ff0000); // little-endian pixels
    dump.writeInt ((int) 0x000000ff);

    const auto image = brakvel::test::decodeXwd (dump.getMemoryBlock());
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (1, 0), juce::Colour (0, 0, 255));
}

// Open, show, capture, close: three times in a row on one instance.
TEST (EditorWindow, OpensInARealWindowThreeTimesAndIsNotBlank)
{
    ASSERT_TRUE (hasDisplay()) << "needs a display: run through scripts/with-display.sh";

    auto instance = brakvel::test::loadBrakvel();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());
    instance->prepareToPlay (brakvel::test::testRate, brakvel::test::testBlock);

    const int windowsBefore = juce::Desktop::getInstance().getNumComponents();

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("opening " + juce::String (round + 1));
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        editor->setName ("Brakvel");
        brakvel::test::showInRealWindow (*editor, settleMilliseconds);

        // the plug-in's view sizes the host's window: its fixed 800 x 600
        EXPECT_EQ (editor->getWidth(), 800);
        EXPECT_EQ (editor->getHeight(), 600);
        EXPECT_TRUE (editor->isShowing());

        ASSERT_NE (editor->getPeer(), nullptr);
        const auto window = editor->getScreenBounds();

        const auto screen = brakvel::test::captureScreen();
        ASSERT_TRUE (screen.isValid()) << "xwd -root failed";
        // the plug-in's own pixels, without the window manager's frame
        const brakvel::test::PixelCensus census = brakvel::test::takeCensus (screen, window);
        ASSERT_EQ (census.total, 800 * 600);

        EXPECT_TRUE (brakvel::test::looksDrawn (census));

        // BRAKVEL_EDITOR_CAPTURE=file.png keeps the first capture for a look
        const auto keep = juce::SystemStats::getEnvironmentVariable ("BRAKVEL_EDITOR_CAPTURE", {});
        if (round == 0 && keep.isNotEmpty())
        {
            juce::FileOutputStream stream { juce::File (keep) };
            if (stream.openedOk() && stream.setPosition (0) && stream.truncate().wasOk())
                juce::PNGImageFormat().writeImageToStream (screen.getClippedImage (window), stream);
        }

        editor.reset();
        brakvel::host::runMessageLoopFor (200);
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore) << "the window stayed open";
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }

    instance->releaseResources();
}
