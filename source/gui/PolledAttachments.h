#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Bind the editor's controls to parameters without listening to them: a host
// may change a parameter on its audio thread, and a listener would then run
// there and post to the message thread (a lock and a system call). Instead the
// editor's timer asks each attachment, on the message thread, to show the
// parameter's value when it has changed. A control the user moves sets its
// parameter as one gesture, as the framework's own attachments do.

// A knob: its range, text conversion and double-click default come from the parameter.
class PolledSliderAttachment : private juce::Slider::Listener
{
public:
    PolledSliderAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider);
    ~PolledSliderAttachment() override;

    // Message thread: shows the parameter's value if it changed since the last look.
    void refresh();

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    juce::RangedAudioParameter& parameter;
    juce::Slider& slider;
    float shownValue = -1.0f; // normalised
    bool showing = false;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE (PolledSliderAttachment)
};

// The space selector: item i (id i + 1) is the choice i.
class PolledComboBoxAttachment
{
public:
    PolledComboBoxAttachment (juce::RangedAudioParameter& parameter, juce::ComboBox& comboBox);
    ~PolledComboBoxAttachment();

    void refresh();

private:
    juce::RangedAudioParameter& parameter;
    juce::ComboBox& comboBox;
    float shownValue = -1.0f;
    bool showing = false;

    JUCE_DECLARE_NON_COPYABLE (PolledComboBoxAttachment)
};
