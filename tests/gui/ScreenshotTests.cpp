#include "EditorFixture.h"

namespace brakvel::test
{
namespace
{
    // Screenshots land in the build tree, next to where the tests run, unless
    // BRAKVEL_SCREENSHOT_DIR says otherwise.
    juce::File screenshotDirectory()
    {
        const auto chosen = juce::SystemStats::getEnvironmentVariable ("BRAKVEL_SCREENSHOT_DIR", {});
        return chosen.isNotEmpty() ? juce::File (chosen)
                                   : juce::File::getCurrentWorkingDirectory().getChildFile ("screenshots");
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (image, out);
    }
} // namespace

TEST_F (EditorFixture, WritesScreenshotsAtOneAndTwoTimesScale)
{
    // A setting that shows every kind of control away from its extremes.
    setParameter (brakvel::ID::reverb, 65.0f);
    setParameter (brakvel::ID::lofi, 30.0f);
    setParameter (brakvel::ID::space, 1.0f);
    pumpMessages (50);

    const auto directory = screenshotDirectory();
    ASSERT_TRUE (directory.createDirectory());

    const auto normal = snapshot (1.0f);
    const auto doubled = snapshot (2.0f);
    EXPECT_EQ (normal.getBounds(), juce::Rectangle<int> (0, 0, 800, 600));
    EXPECT_EQ (doubled.getBounds(), juce::Rectangle<int> (0, 0, 1600, 1200));

    EXPECT_TRUE (writePng (normal, directory.getChildFile ("editor.png")));
    EXPECT_TRUE (writePng (doubled, directory.getChildFile ("editor@2x.png")));
}
} // namespace brakvel::test
