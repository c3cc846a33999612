// PNG encoding of the pictures.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace brakvel
{
/** PNG bytes of an RGB image (no alpha). Throws std::runtime_error. */
std::vector<std::uint8_t> encodePng (const juce::Image& image);
} // namespace brakvel
