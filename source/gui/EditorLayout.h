#pragma once

#include <juce_graphics/juce_graphics.h>

// Where everything sits in the fixed 800 x 600 window. The background picture
// carries the captions at these places, so the numbers move only with it.
namespace brakvel::layout
{
inline constexpr int editorWidth = 800;
inline constexpr int editorHeight = 600;

// juce::Rectangle has no constexpr constructor in JUCE 7, hence inline const.
inline const juce::Rectangle<int> reverbKnobBounds { 44, 213, 200, 200 };
inline const juce::Rectangle<int> lofiKnobBounds { 556, 213, 200, 200 };

// Two groups of four, split by the space picture.
inline const juce::Rectangle<int> inputKnobBounds { 67, 524, 38, 38 };
inline const juce::Rectangle<int> predelayKnobBounds { 145, 524, 38, 38 };
inline const juce::Rectangle<int> lengthKnobBounds { 224, 524, 38, 38 };
inline const juce::Rectangle<int> widthKnobBounds { 302, 524, 38, 38 };
inline const juce::Rectangle<int> preampKnobBounds { 459, 524, 38, 38 };
inline const juce::Rectangle<int> noiseKnobBounds { 538, 524, 38, 38 };
inline const juce::Rectangle<int> flutterKnobBounds { 616, 524, 38, 38 };
inline const juce::Rectangle<int> outputKnobBounds { 695, 524, 38, 38 };

inline const juce::Rectangle<int> spaceBoxBounds { 239, 111, 320, 44 };

// A large knob's value label: centred over the 200-pixel knob, on one line for both.
inline juce::Rectangle<int> largeKnobLabelBounds (juce::Rectangle<int> knob)
{
    return { knob.getX() + 40, 185, 120, 20 };
}

// A small knob's value label: centred over the knob, directly above it.
inline juce::Rectangle<int> smallKnobLabelBounds (juce::Rectangle<int> knob)
{
    return { knob.getX() + knob.getWidth() / 2 - 34, knob.getY() - 18, 68, 18 };
}

// The space picture's frame, in the pixels of the 1600 x 1200 background picture.
inline constexpr float artworkWidth = 1600.0f;
inline constexpr float artworkHeight = 1200.0f;
inline constexpr float frameX = 474.1f;
inline constexpr float frameY = 349.1f;
inline constexpr float frameSize = 651.9f;
inline constexpr float frameCorner = 26.0f;
} // namespace brakvel::layout
