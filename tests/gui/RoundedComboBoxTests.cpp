#include "EditorFixture.h"
#include "PixelProbes.h"
#include "gui/RoundedComboBoxLAF.h"

namespace brakvel::test
{
namespace
{
// A box drawn by the look-and-feel alone, without the selected name on top.
juce::Image drawBody (int width, int height, bool pressed)
{
    RoundedComboBoxLAF lookAndFeel;
    juce::ComboBox box;
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    lookAndFeel.drawComboBox (g, width, height, pressed, 0, 0, width, height, box);
    return image;
}

float darknessNear (const juce::Image& image, juce::Point<float> p)
{
    auto darkest = 0.0f;

    for (int y = (int) p.y - 1; y <= (int) p.y + 1; ++y)
        for (int x = (int) p.x - 1; x <= (int) p.x + 1; ++x)
            darkest = juce::jmax (darkest, 1.0f - image.getPixelAt (x, y).getBrightness());

    return darkest;
}
} // namespace

TEST_F (EditorFixture, SelectorIsAWhiteRoundedBoxWithABlackChevron)
{
    auto& box = spaceBox();
    ASSERT_EQ (box.getWidth(), 320);
    ASSERT_EQ (box.getHeight(), 44);
    const auto image = box.createComponentSnapshot (box.getLocalBounds(), true, 1.0f);

    // The design's points for 320 x 44, stated independently of the formula.
    for (auto p : { juce::Point<float> (289.2f, 17.6f), { 298.0f, 26.4f }, { 306.8f, 17.6f } })
        EXPECT_GT (darknessNear (image, p), 0.6f) << "chevron at " << p.toString();

    // Inside the V, under it and to its right the box is white.
    for (auto p : { juce::Point<int> (298, 18), { 298, 32 }, { 312, 22 }, { 10, 22 }, { 160, 3 }, { 160, 41 } })
        EXPECT_TRUE (isOpaqueWhite (image.getPixelAt (p.x, p.y))) << p.toString();

    // Corner size 10: the very corners stay empty, a little further in is white.
    for (auto p : { juce::Point<int> (0, 0), { 319, 0 }, { 0, 43 }, { 319, 43 } })
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();
    for (auto p : { juce::Point<int> (4, 4), { 315, 4 }, { 4, 39 }, { 315, 39 } })
        EXPECT_TRUE (isOpaqueWhite (image.getPixelAt (p.x, p.y))) << p.toString();
}

TEST (RoundedComboBoxLAFAlone, ChevronScalesWithHeightButCornerDoesNot)
{
    struct Case
    {
        int width, height;
        std::array<juce::Point<float>, 3> chevron; // the design's points for this size
    };

    const Case cases[] = {
        { 320, 44, { { { 289.2f, 17.6f }, { 298.0f, 26.4f }, { 306.8f, 17.6f } } } },
        { 320, 88, { { { 258.4f, 35.2f }, { 276.0f, 52.8f }, { 293.6f, 35.2f } } } },
    };

    for (const auto& size : cases)
    {
        const auto image = drawBody (size.width, size.height, false);

        for (auto p : size.chevron)
            EXPECT_GT (darknessNear (image, p), 0.6f) << size.height << ": " << p.toString();

        // inside the V, just above its tip, the box stays white
        EXPECT_TRUE (isOpaqueWhite (image.getPixelAt ((int) size.chevron[1].x, (int) size.chevron[0].y))) << size.height;

        // Same corner for both heights: (1, 1) outside, (4, 4) inside the rounding.
        EXPECT_LT (image.getPixelAt (1, 1).getAlpha(), 64) << size.height;
        EXPECT_TRUE (isOpaqueWhite (image.getPixelAt (4, 4))) << size.height;
        EXPECT_TRUE (isOpaqueWhite (image.getPixelAt (4, size.height - 5))) << size.height;
    }
}

TEST (RoundedComboBoxLAFAlone, PressedBoxLooksTheSame)
{
    const auto idle = drawBody (320, 44, false);
    const auto pressed = drawBody (320, 44, true);

    // a drawn box, not two empty pictures: white inside, the chevron dark
    ASSERT_TRUE (isOpaqueWhite (idle.getPixelAt (10, 22)));
    ASSERT_GT (darknessNear (idle, { 298.0f, 26.4f }), 0.6f);

    for (int y = 0; y < 44; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ (idle.getPixelAt (x, y).getARGB(), pressed.getPixelAt (x, y).getARGB()) << x << ", " << y;
}
} // namespace brakvel::test
