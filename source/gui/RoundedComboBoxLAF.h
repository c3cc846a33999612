#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The space selector's body: a white rounded box with a black chevron at its
// right end. The selected name and the drop-down list keep the framework's drawing.
class RoundedComboBoxLAF : public juce::LookAndFeel_V4
{
public:
    RoundedComboBoxLAF() = default;
    ~RoundedComboBoxLAF() override = default;

    void drawComboBox (juce::Graphics& g,
                       int width,
                       int height,
                       bool isButtonDown,
                       int buttonX,
                       int buttonY,
                       int buttonW,
                       int buttonH,
                       juce::ComboBox& box) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoundedComboBoxLAF)
};
