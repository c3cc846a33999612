#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The two large knobs: a black disc with a white ring and a white thumb dot that
// travels around it. The arcs are stroked in the slider's arc colours, which the
// editor's instance sets transparent.
class LargeKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    LargeKnobLookAndFeel() = default;
    ~LargeKnobLookAndFeel() override = default;

    void drawRotarySlider (juce::Graphics& g,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPos,
                           float rotaryStartAngle,
                           float rotaryEndAngle,
                           juce::Slider& slider) override;

    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LargeKnobLookAndFeel)
};
