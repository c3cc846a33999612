#pragma once

#include <juce_graphics/juce_graphics.h>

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
} // namespace brakvel::test
