#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The eight small knobs: a thin white circle with a white pointer bar from the
// centre to the rim. Fixed colours; the slider's own colours are not used.
class OutlineKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    OutlineKnobLookAndFeel() = default;
    ~OutlineKnobLookAndFeel() override = default;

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
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutlineKnobLookAndFeel)
};
