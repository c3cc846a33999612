// Read-back checks of written files: every WAV must decode through JUCE's reader with the
// catalogue's format and the exact samples written; every PNG must be 8-bit RGB at its size.
#pragma once

#include "Catalogue.h"

#include <cstdint>
#include <vector>

namespace brakvel
{
/** Throws std::runtime_error describing the first mismatch. */
void verifyWav (const Space& space, const std::vector<std::uint8_t>& bytes);

/** Checks the PNG signature and IHDR: width, height, bit depth 8, colour type 2 (RGB). */
void verifyPng (const std::vector<std::uint8_t>& bytes, int width, int height, const char* what);
} // namespace brakvel
