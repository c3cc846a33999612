/*
 * Values pass both ways between a control and its parameter, and two members stop them from
 * echoing. A refresh notes the normalised value in shownValue and raises showing while it moves
 * the control, so the callback this sets off returns early. A user's change is noted in shownValue
 * before it reaches the parameter, so the next refresh finds nothing new to show. The attachments
 * hold references, so parameter and control must outlive them.
 */
#include "PolledAttachments.h"

#include <cmath>

PolledSliderAttachment::PolledSliderAttachment (juce::RangedAudioParameter& p, juce::Slider& s)
    : parameter (p), slider (s)
{
    const auto range = parameter.getNormalisableRange();

    slider.setNormalisableRange ({ (double) range.start,
                                   (double) range.end,
                                   [range] (double, double, double proportion)
                                   { return (double) range.convertFrom0to1 ((float) proportion); },
                                   [range] (double, double, double value)
                                   { return (double) range.convertTo0to1 ((float) value); },
                                   [range] (double, double, double value)
                                   { return (double) range.snapToLegalValue ((float) value); } });

    // the parameter's own text, so the knob's label reads as the host shows it
    slider.textFromValueFunction = [this] (double value)
    { return parameter.getText (parameter.convertTo0to1 ((float) value), 0); };
    slider.valueFromTextFunction = [this] (const juce::String& text)
    { return (double) parameter.convertFrom0to1 (parameter.getValueForText (text)); };
    slider.setDoubleClickReturnValue (true, (double) range.convertFrom0to1 (parameter.getDefaultValue()));

    slider.addListener (this);
    // shownValue starts at -1, outside 0...1, so this first call shows any finite value the
    // parameter holds.
    refresh();
}

PolledSliderAttachment::~PolledSliderAttachment()
{
    slider.removeListener (this);

    // With the listener gone, sliderDragEnded can no longer arrive, so a drag cut short closes its
    // gesture here.
    if (dragging)
        parameter.endChangeGesture();
}

void PolledSliderAttachment::refresh()
{
    const float value = parameter.getValue();

    // a host may have sent a value that is not finite: the knob keeps the last one
    if (value == shownValue || ! std::isfinite (value))
        return;

    shownValue = value;
    const juce::ScopedValueSetter<bool> guard (showing, true);
    // Sent synchronously so the callback runs while the guard holds; a later one would find
    // showing false and treat the value as a user's change.
    slider.setValue ((double) parameter.convertFrom0to1 (value), juce::sendNotificationSync);
}

void PolledSliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (showing)
        return;

    const float value = parameter.convertTo0to1 ((float) slider.getValue());

    if (value == parameter.getValue())
        return;

    shownValue = value;

    // The drag's gesture is already open, and gestures on one parameter must not nest.
    if (dragging)
    {
        parameter.setValueNotifyingHost (value);
        return;
    }

    // a change without a drag (typed, double-clicked, a key): a gesture of its own
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (value);
    parameter.endChangeGesture();
}

void PolledSliderAttachment::sliderDragStarted (juce::Slider*)
{
    dragging = true;
    parameter.beginChangeGesture();
}

void PolledSliderAttachment::sliderDragEnded (juce::Slider*)
{
    dragging = false;
    parameter.endChangeGesture();
}

//==============================================================================
PolledComboBoxAttachment::PolledComboBoxAttachment (juce::RangedAudioParameter& p, juce::ComboBox& box)
    : parameter (p), comboBox (box)
{
    comboBox.onChange = [this]
    {
        if (showing)
            return;

        // -1 when no item is selected, which stands for no choice.
        const int index = comboBox.getSelectedItemIndex();
        if (index < 0)
            return;

        const float value = parameter.convertTo0to1 ((float) index);
        if (value == parameter.getValue())
            return;

        shownValue = value;
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (value);
        parameter.endChangeGesture();
    };

    refresh();
}

PolledComboBoxAttachment::~PolledComboBoxAttachment()
{
    // The lambda captures this, so it must not stay in a box that outlives the attachment.
    comboBox.onChange = nullptr;
}

void PolledComboBoxAttachment::refresh()
{
    const float value = parameter.getValue();

    if (value == shownValue || ! std::isfinite (value))
        return;

    shownValue = value;
    const juce::ScopedValueSetter<bool> guard (showing, true);
    // Rounded because the way back from 0...1 may land just below a whole number: 2.9999998 must
    // select item 3, not 2.
    comboBox.setSelectedItemIndex (juce::roundToInt (parameter.convertFrom0to1 (value)), juce::sendNotificationSync);
}
