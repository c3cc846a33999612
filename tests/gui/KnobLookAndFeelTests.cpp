#include "EditorFixture.h"
#include "PixelProbes.h"
#include "gui/LargeKnobLookAndFeel.h"
#include "gui/OutlineKnobLookAndFeel.h"

namespace brakvel::test
{
namespace
{
juce::Image snapshotOf (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); }

void setProportion (juce::Slider& slider, double proportion)
{
    slider.setValue (slider.proportionOfLengthToValue (proportion), juce::sendNotificationSync);
}

// Thumb centres of the 200 x 200 knob, worked out by hand from the default angles.
const juce::Point<float> thumbAtMinimum { 54.3f, 163.0f };
const juce::Point<float> thumbAtMiddle { 100.0f, 22.2f };
const juce::Point<float> thumbAtMaximum { 145.7f, 163.0f };

struct ThumbCase
{
    double proportion;
    juce::Point<float> thumb;
};

class LargeKnob : public EditorFixture,
                  public ::testing::WithParamInterface<ThumbCase>
{
};
} // namespace

TEST_P (LargeKnob, DrawsBlackDiscWhiteRingAndThumbWhereTheValueSays)
{
    for (int index : { knobIndex ("Reverb"), knobIndex ("Lo-Fi") })
    {
        auto& slider = knob (index);
        setProportion (slider, GetParam().proportion);
        const auto image = snapshotOf (slider);

        EXPECT_TRUE (isOpaqueBlack (image.getPixelAt (100, 100))) << "disc centre";
        EXPECT_TRUE (isOpaqueBlack (image.getPixelAt (100, 60))) << "disc inside the arc";
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "outside the disc";
        EXPECT_EQ (image.getPixelAt (199, 199).getAlpha(), 0) << "outside the disc";

        // The ring: a 2-pixel white outline of the ellipse (1, 1, 198, 198).
        for (auto ringPoint : { juce::Point<float> (100.0f, 1.0f), { 1.0f, 100.0f }, { 198.5f, 100.0f }, { 100.0f, 198.5f } })
            EXPECT_GT (whitenessNear (image, ringPoint, 0), 0.9f) << "ring at " << ringPoint.toString();

        EXPECT_GT (whitenessNear (image, GetParam().thumb, 0), 0.95f) << "thumb at " << GetParam().thumb.toString();

        // The arcs are transparent: elsewhere on the thumb's circle the disc stays black.
        for (auto other : { thumbAtMinimum, thumbAtMiddle, thumbAtMaximum })
        {
            if (other.getDistanceFrom (GetParam().thumb) > 30.0f)
            {
                EXPECT_LT (whitenessNear (image, other, 1), 0.05f) << "no thumb or arc at " << other.toString();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (MinMiddleMax,
                          LargeKnob,
                          ::testing::Values (ThumbCase { 0.0, thumbAtMinimum },
                                             ThumbCase { 0.5, thumbAtMiddle },
                                             ThumbCase { 1.0, thumbAtMaximum }));

// Reverb and Lo-Fi are drawn as the large knobs, the eight others as outlines.
TEST_F (EditorFixture, EachKnobHasTheLookOfItsSize)
{
    for (int index = 0; index < knobTitles.size(); ++index)
    {
        const bool large = index == knobIndex ("Reverb") || index == knobIndex ("Lo-Fi");
        auto& lookAndFeel = knob (index).getLookAndFeel();
        EXPECT_EQ (dynamic_cast<LargeKnobLookAndFeel*> (&lookAndFeel) != nullptr, large) << knobTitles[index];
        EXPECT_EQ (dynamic_cast<OutlineKnobLookAndFeel*> (&lookAndFeel) != nullptr, ! large) << knobTitles[index];
    }
}

TEST_F (EditorFixture, DisabledLargeKnobLooksTheSameAsAnEnabledOne)
{
    auto& slider = knob (knobIndex ("Reverb"));
    setProportion (slider, 0.8);
    const auto enabled = snapshotOf (slider);
    slider.setEnabled (false);
    const auto disabled = snapshotOf (slider);

    // a drawn knob, not two empty pictures: the black disc and the white ring
    ASSERT_TRUE (isOpaqueBlack (enabled.getPixelAt (100, 100)));
    ASSERT_GT (whitenessNear (enabled, { 100.0f, 1.0f }, 0), 0.9f);

    for (int y = 0; y < enabled.getHeight(); ++y)
        for (int x = 0; x < enabled.getWidth(); ++x)
            ASSERT_EQ (enabled.getPixelAt (x, y).getARGB(), disabled.getPixelAt (x, y).getARGB()) << x << ", " << y;
}

// With arc colours that show, the value arc runs from the start to the value
// while the knob is enabled and is not drawn while it is disabled; the
// background arc covers the whole travel either way. Points on the arc's
// circle (radius 77.8 about the centre of the 200 x 200 knob), worked out by
// hand: a quarter of the travel (26.0, 76.0), three quarters (174.0, 76.0).
TEST (LargeKnobLookAndFeelAlone, ValueArcOnlyWhileEnabled)
{
    const auto fill = juce::Colour (0xffff0000), outline = juce::Colour (0xff0000ff);
    LargeKnobLookAndFeel lookAndFeel;
    lookAndFeel.setColour (juce::Slider::thumbColourId, juce::Colours::white);
    lookAndFeel.setColour (juce::Slider::rotarySliderOutlineColourId, outline);
    lookAndFeel.setColour (juce::Slider::rotarySliderFillColourId, fill);

    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lookAndFeel);
    slider.setBounds (0, 0, 200, 200);
    setProportion (slider, 0.5);

    const juce::Point<int> withinTheValue { 26, 76 }, pastTheValue { 174, 76 };
    const auto enabled = snapshotOf (slider);
    slider.setEnabled (false);
    const auto disabled = snapshotOf (slider);
    slider.setLookAndFeel (nullptr);

    EXPECT_EQ (enabled.getPixelAt (withinTheValue.x, withinTheValue.y), fill);
    EXPECT_EQ (enabled.getPixelAt (pastTheValue.x, pastTheValue.y), outline);
    EXPECT_EQ (disabled.getPixelAt (withinTheValue.x, withinTheValue.y), outline);
    EXPECT_EQ (disabled.getPixelAt (pastTheValue.x, pastTheValue.y), outline);
}

TEST (LargeKnobLookAndFeelAlone, TinyKnobKeepsDiscAndRingButLosesItsThumb)
{
    LargeKnobLookAndFeel lookAndFeel;
    lookAndFeel.setColour (juce::Slider::thumbColourId, juce::Colours::white);
    lookAndFeel.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::transparentWhite);
    lookAndFeel.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::transparentWhite);

    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lookAndFeel);
    slider.setBounds (0, 0, 20, 20);
    slider.setValue (slider.proportionOfLengthToValue (0.5));

    const auto image = snapshotOf (slider);
    slider.setLookAndFeel (nullptr);

    // Radius 0: a thumb of diameter 0 at the centre leaves the disc black there.
    EXPECT_TRUE (isOpaqueBlack (image.getPixelAt (10, 10)));
    EXPECT_GT (whitenessNear (image, { 10.0f, 1.0f }, 0), 0.9f);
}

namespace
{
struct PointerCase
{
    double proportion;
    juce::Point<float> lit; // on the pointer, halfway out
    std::vector<juce::Point<float>> unlit; // where the pointer would be at other values
};

// Centre (19, 20), radius 16.15; halfway out the pointer is 8 pixels from the centre.
const juce::Point<float> pointerUp { 19.0f, 12.0f };
const juce::Point<float> pointerDownLeft { 14.3f, 26.5f };
const juce::Point<float> pointerDownRight { 23.7f, 26.5f };

class SmallKnob : public EditorFixture,
                  public ::testing::WithParamInterface<PointerCase>
{
};
} // namespace

TEST_P (SmallKnob, DrawsWhiteCircleAndPointerAtTheValue)
{
    for (int index = knobIndex ("Input"); index <= knobIndex ("Output"); ++index)
    {
        auto& slider = knob (index);
        setProportion (slider, GetParam().proportion);
        const auto image = snapshotOf (slider);

        // The circle (2.85, 3.85, 32.3, 32.3), one pixel thick.
        for (auto rim : { juce::Point<float> (19.0f, 3.85f), { 19.0f, 36.15f }, { 2.85f, 20.0f }, { 35.15f, 20.0f } })
            EXPECT_GT (whitenessNear (image, rim, 1), 0.45f) << knobTitles[index] << " rim at " << rim.toString();

        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "no background";

        EXPECT_GT (whitenessNear (image, GetParam().lit, 1), 0.6f) << knobTitles[index] << " pointer at " << GetParam().lit.toString();

        for (auto unlit : GetParam().unlit)
            EXPECT_LT (whitenessNear (image, unlit, 1), 0.05f) << knobTitles[index] << " no pointer at " << unlit.toString();
    }
}

INSTANTIATE_TEST_SUITE_P (MinMiddleMax,
                          SmallKnob,
                          ::testing::Values (PointerCase { 0.0, pointerDownLeft, { pointerUp, pointerDownRight } },
                                             PointerCase { 0.5, pointerUp, { pointerDownLeft, pointerDownRight } },
                                             PointerCase { 1.0, pointerDownRight, { pointerUp, pointerDownLeft } }));
} // namespace brakvel::test
