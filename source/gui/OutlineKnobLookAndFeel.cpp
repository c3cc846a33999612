/*
 * Draws a white circle and a pointer bar turned to the slider's position, both sized from the
 * shorter side of the given area.
 */
#include "OutlineKnobLookAndFeel.h"

void OutlineKnobLookAndFeel::drawRotarySlider (juce::Graphics& g,
                                               int x,
                                               int y,
                                               int width,
                                               int height,
                                               float sliderPos,
                                               float rotaryStartAngle,
                                               float rotaryEndAngle,
                                               juce::Slider&)
{
    // The factor 0.85 leaves a margin: a 38-pixel square gives radius 16.15, which still fits with
    // the centre one pixel lower.
    const auto radius = (float) juce::jmin (width, height) * 0.5f * 0.85f;
    const auto centreX = (float) x + (float) width * 0.5f;
    // one pixel below the area's centre, so the circle lines up with the captions
    const auto centreY = (float) y + (float) height * 0.5f + 1.0f;
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    g.setColour (juce::Colours::white);
    g.drawEllipse (centreX - radius, centreY - radius, 2.0f * radius, 2.0f * radius, 1.0f);

    // Built pointing up from the origin, then turned and moved onto the centre.
    const auto barWidth = 0.1f * radius;
    const auto corner = 0.05f * radius;
    juce::Path pointer;
    // Negative y points up, so the bar runs from the rim down to the origin, its pivot.
    pointer.addRoundedRectangle (-0.5f * barWidth, -radius, barWidth, radius, corner, corner, true, true, true, true);
    // The rotation must come before the move: it turns about the origin, and the other order would
    // swing the bar around the component's corner.
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (centreX, centreY));

    g.fillPath (pointer);
}

juce::Slider::SliderLayout OutlineKnobLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    return juce::LookAndFeel_V2::getSliderLayout (slider);
}
