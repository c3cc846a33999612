/*
 * Paints a rotary slider in layers, each covering the one before: black disc, background arc,
 * value arc, thumb dot and white ring. The slider position becomes one angle that both ends the
 * value arc and places the dot.
 */
#include "LargeKnobLookAndFeel.h"

#include "KnobGeometry.h"

void LargeKnobLookAndFeel::drawRotarySlider (juce::Graphics& g,
                                             int x,
                                             int y,
                                             int width,
                                             int height,
                                             float sliderPos,
                                             float rotaryStartAngle,
                                             float rotaryEndAngle,
                                             juce::Slider& slider)
{
    // The disc and ring fill the slider itself, whatever the knob area inside it.
    const juce::Rectangle<float> face (1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f);

    g.setColour (juce::Colour::fromString ("FF000000"));
    g.fillEllipse (face);

    const auto outline = slider.findColour (juce::Slider::rotarySliderOutlineColourId);
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);

    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (10.0f);
    // Dividing by 2.2 instead of 2 keeps the arc off the edge: a 200-pixel area reduces to 180,
    // giving radius 81.8, line width 8 and arc radius 77.8.
    const auto radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.2f;
    const auto lineW = juce::jmin (radius * 0.5f, 8.0f);
    const auto arcRadius = radius - lineW * 0.5f;
    const auto centre = bounds.getCentre();
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const juce::PathStrokeType arcStroke (lineW, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path backgroundArc;
    backgroundArc.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (outline);
    g.strokePath (backgroundArc, arcStroke);

    // A disabled slider keeps its background arc and thumb but gets no value arc.
    if (slider.isEnabled())
    {
        juce::Path valueArc;
        valueArc.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, rotaryStartAngle, angle, true);
        g.setColour (fill);
        g.strokePath (valueArc, arcStroke);
    }

    const auto thumbDiameter = lineW * 2.8f;
    // Uses the same clockwise-from-top angle as the arcs, so the dot sits on the value arc's end.
    const auto thumbCentre = brakvel::pointOnKnobCircle (centre, arcRadius, angle);
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillEllipse (juce::Rectangle<float> (thumbDiameter, thumbDiameter).withCentre (thumbCentre));

    g.setColour (juce::Colours::white);
    // The 2-pixel line is centred on the face's edge, so the face's 1-pixel inset keeps the ring
    // from being cut off at the component's border.
    g.drawEllipse (face, 2.0f);
}

juce::Slider::SliderLayout LargeKnobLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    // Names the base class explicitly, which bypasses overrides in the classes between.
    return juce::LookAndFeel_V2::getSliderLayout (slider);
}
