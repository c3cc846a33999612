#pragma once

#include "EditorLayout.h"
#include "Parameters.h"
#include "PolledAttachments.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace brakvel
{
// Where a knob sits and what it controls: the editor's knob table.
struct KnobPlacement
{
    const char* parameterID;
    const juce::Rectangle<int>* bounds; // in the editor's pixels (brakvel::layout)
    bool large;

    // The value label above the knob.
    juce::Rectangle<int> labelBounds() const
    {
        return large ? layout::largeKnobLabelBounds (*bounds) : layout::smallKnobLabelBounds (*bounds);
    }
};

// The knobs in the editor's order: the two large ones, then the two groups of four.
inline constexpr std::array<KnobPlacement, 10> knobPlacements { {
    { ID::reverb, &layout::reverbKnobBounds, true },
    { ID::lofi, &layout::lofiKnobBounds, true },
    { ID::input, &layout::inputKnobBounds, false },
    { ID::predelay, &layout::predelayKnobBounds, false },
    { ID::length, &layout::lengthKnobBounds, false },
    { ID::width, &layout::widthKnobBounds, false },
    { ID::preamp, &layout::preampKnobBounds, false },
    { ID::noise, &layout::noiseKnobBounds, false },
    { ID::flutter, &layout::flutterKnobBounds, false },
    { ID::output, &layout::outputKnobBounds, false },
} };

// One knob of the editor with everything that belongs to it: the rotary slider,
// the editable value label above it, the attachment to its parameter and its
// place. The editor holds the slider and the label as its own children.
struct Knob
{
    const KnobPlacement* placement = nullptr;
    juce::Slider slider;
    juce::Label label;
    std::unique_ptr<PolledSliderAttachment> attachment;
};
} // namespace brakvel
