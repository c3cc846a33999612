#include "EditorFixture.h"
#include "PixelProbes.h"
#include "spaces/SpaceCatalogue.h"

#include <BinaryData.h>

namespace brakvel::test
{
namespace
{
struct Placement
{
    int child;
    juce::Rectangle<int> bounds;
};

// The layout table of the design: knobs 0..9, labels 10..19, the selector 20.
const std::vector<Placement> layoutTable {
    { 0, { 44, 213, 200, 200 } },
    { 1, { 556, 213, 200, 200 } },
    { 2, { 67, 524, 38, 38 } },
    { 3, { 145, 524, 38, 38 } },
    { 4, { 224, 524, 38, 38 } },
    { 5, { 302, 524, 38, 38 } },
    { 6, { 459, 524, 38, 38 } },
    { 7, { 538, 524, 38, 38 } },
    { 8, { 616, 524, 38, 38 } },
    { 9, { 695, 524, 38, 38 } },
    { 10, { 84, 185, 120, 20 } },
    { 11, { 596, 185, 120, 20 } },
    { 12, { 52, 506, 68, 18 } },
    { 13, { 130, 506, 68, 18 } },
    { 14, { 209, 506, 68, 18 } },
    { 15, { 287, 506, 68, 18 } },
    { 16, { 444, 506, 68, 18 } },
    { 17, { 523, 506, 68, 18 } },
    { 18, { 601, 506, 68, 18 } },
    { 19, { 680, 506, 68, 18 } },
    { 20, { 239, 111, 320, 44 } },
};

// The space picture's frame at 800 x 600, corner size 13.
const juce::Rectangle<float> frame { 237.05f, 174.55f, 325.95f, 325.95f };
constexpr float frameCorner = 13.0f;

// Signed distance from a pixel centre to the rounded frame's edge: negative inside.
float distanceToFrameEdge (int px, int py)
{
    const juce::Point<float> p ((float) px + 0.5f, (float) py + 0.5f);
    const auto inner = frame.reduced (frameCorner);
    const auto dx = juce::jmax (inner.getX() - p.x, 0.0f, p.x - inner.getRight());
    const auto dy = juce::jmax (inner.getY() - p.y, 0.0f, p.y - inner.getBottom());

    if (dx > 0.0f || dy > 0.0f)
        return std::hypot (dx, dy) - frameCorner;

    return -juce::jmin (p.x - frame.getX(), frame.getRight() - p.x, p.y - frame.getY(), frame.getBottom() - p.y);
}

juce::Image artworkOf (int index)
{
    int size = 0;
    const auto* data = brakvel::findArtwork (index, size);
    return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
}

// The part of the frame that neither the large knobs nor the rounding covers.
const juce::Rectangle<int> frameInterior { 250, 190, 300, 296 };
} // namespace

TEST_F (EditorFixture, WindowIsFixedAt800By600)
{
    EXPECT_EQ (editor->getWidth(), 800);
    EXPECT_EQ (editor->getHeight(), 600);
    EXPECT_FALSE (editor->isResizable());
}

TEST_F (EditorFixture, ControlsSitWhereTheLayoutTableSays)
{
    ASSERT_EQ (editor->getNumChildComponents(), 21);

    for (const auto& placement : layoutTable)
        EXPECT_EQ (editor->getChildComponent (placement.child)->getBounds(), placement.bounds)
            << "child " << placement.child;
}

TEST_F (EditorFixture, KnobsAndSelectorCarryTheirParameterNamesForAssistiveTechnology)
{
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (knob (i).getTitle(), knobTitles[i]);

    EXPECT_EQ (spaceBox().getTitle(), "Space");
}

TEST_F (EditorFixture, SpacePictureFillsExactlyTheRoundedFrame)
{
    setParameter (brakvel::ID::space, 3.0f);
    pumpMessages (50);
    const auto withArtwork = snapshot();
    editor->updateSpaceImage (-1);
    const auto backgroundOnly = snapshot();

    const auto artwork = artworkOf (3);
    ASSERT_TRUE (artwork.isValid());

    // Outside the rounding nothing changes: the background shows at the corners.
    const auto search = frame.toNearestInt().expanded (4);
    int outside = 0, insideDifferent = 0, inside = 0;

    for (int y = search.getY(); y < search.getBottom(); ++y)
        for (int x = search.getX(); x < search.getRight(); ++x)
        {
            const auto d = distanceToFrameEdge (x, y);

            if (d >= 1.0f)
            {
                ++outside;
                ASSERT_EQ (withArtwork.getPixelAt (x, y).getARGB(), backgroundOnly.getPixelAt (x, y).getARGB())
                    << "picture outside the frame at " << x << ", " << y;
            }
            else if (d <= -1.0f && frameInterior.contains (x, y))
            {
                ++inside;
                insideDifferent += withArtwork.getPixelAt (x, y) != backgroundOnly.getPixelAt (x, y) ? 1 : 0;
            }
        }

    EXPECT_GT (outside, 1000);
    EXPECT_GT (insideDifferent, inside * 9 / 10) << "the picture covers the frame";

    // Stretched exactly onto the frame: block means follow the picture's own.
    EXPECT_LT (worstBlockDifference (withArtwork, frameInterior, artwork, frame, 12), 0.06f);

    // The corners: background pixels, opaque.
    for (auto corner : { juce::Point<int> (238, 175), { 561, 175 }, { 238, 499 }, { 561, 499 } })
    {
        EXPECT_EQ (withArtwork.getPixelAt (corner.x, corner.y), backgroundOnly.getPixelAt (corner.x, corner.y));
        EXPECT_EQ (withArtwork.getPixelAt (corner.x, corner.y).getAlpha(), 255);
    }
}

TEST_F (EditorFixture, IndexOutsideTheCatalogueLeavesOnlyTheBackground)
{
    const auto background = juce::ImageCache::getFromMemory (BinaryData::background_png, BinaryData::background_pngSize);
    ASSERT_TRUE (background.isValid());
    const juce::Rectangle<float> window { 0.0f, 0.0f, 800.0f, 600.0f };

    for (int index : { -1, numSpaces })
    {
        editor->updateSpaceImage (0);
        editor->updateSpaceImage (index);
        const auto image = snapshot();

        EXPECT_LT (worstBlockDifference (image, frameInterior, background, window, 12), 0.03f) << index;
    }
}
} // namespace brakvel::test

namespace brakvel::test
{
// The frame to a hundredth of a pixel, and drawn there: on each edge, away from
// the corners and the knobs, the outermost pixel the picture reaches differs
// from the background, the next one out does not. A frame moved by a pixel
// either way fails one of them.
TEST_F (EditorFixture, SpacePictureFrameSitsToThePixel)
{
    const auto actual = editor->pictureFrame();
    EXPECT_NEAR (actual.getX(), frame.getX(), 0.01f);
    EXPECT_NEAR (actual.getY(), frame.getY(), 0.01f);
    EXPECT_NEAR (actual.getWidth(), frame.getWidth(), 0.01f);
    EXPECT_NEAR (actual.getHeight(), frame.getHeight(), 0.01f);

    setParameter (brakvel::ID::space, 3.0f);
    pumpMessages (50);
    const auto withArtwork = snapshot();
    editor->updateSpaceImage (-1);
    const auto backgroundOnly = snapshot();

    struct EdgeCase
    {
        const char* edge;
        juce::Point<int> reached, beyond;
    };

    // left 237.05, top 174.55, right 563.0, bottom 500.5; the sides below the large knobs
    const EdgeCase edges[] = {
        { "left", { 237, 450 }, { 236, 450 } },
        { "top", { 400, 174 }, { 400, 173 } },
        { "right", { 562, 450 }, { 563, 450 } },
        { "bottom", { 400, 500 }, { 400, 501 } },
    };

    for (const auto& c : edges)
    {
        EXPECT_NE (withArtwork.getPixelAt (c.reached.x, c.reached.y), backgroundOnly.getPixelAt (c.reached.x, c.reached.y)) << c.edge;
        EXPECT_EQ (withArtwork.getPixelAt (c.beyond.x, c.beyond.y), backgroundOnly.getPixelAt (c.beyond.x, c.beyond.y)) << c.edge;
    }
}
} // namespace brakvel::test
