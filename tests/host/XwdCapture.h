#pragma once

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace brakvel::test
{
// The whole X screen as `xwd -root` dumps it (x11-apps), decoded from the XWD
// format into an image. Invalid when xwd fails or the dump is not a 24/32-bit
// TrueColor image.
juce::Image captureScreen();

// Decodes an XWD dump (exposed for the capture's own test).
juce::Image decodeXwd (const juce::MemoryBlock& dump);

// How many pixels of an area are dark, light, and coloured.
struct PixelCensus
{
    int dark = 0, light = 0, coloured = 0, total = 0;
};

PixelCensus takeCensus (const juce::Image& image, juce::Rectangle<int> area);

// Success when more than `minimumShare` of the census is dark, light and
// coloured each: a window that shows the editor rather than a blank.
::testing::AssertionResult looksDrawn (const PixelCensus& census, float minimumShare = 0.002f);
} // namespace brakvel::test
