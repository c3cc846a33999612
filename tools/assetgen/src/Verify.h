// Read-back checks of written files: every WAV must decode through JUCE's reader with the
// catalogue's format and the exact samples written; every PNG must be 8-bit RGB at its size.
#pragma once

#include "Catalogue.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace brakvel
{
/** Throws std::runtime_error describing the first mismatch. */
void verifyWav (const Space& space, const std::vector<std::uint8_t>& bytes);

/** Holds a response (as the plug-in will play it) to the physics of its space. Rooms: the late
    tail darker than the onset by at least 1 + log10(volume) dB (4-8 kHz against 250-1,000 Hz),
    and in rooms above 5,000 m³ the 8 kHz T30 under half the 500 Hz T30, the air's doing. Files
    above 48 kHz: under 2 % of the energy above 20 kHz, as a measurement chain passes. */
void verifyAcoustics (const Space& space, const std::vector<std::vector<double>>& played);

/** A space's picture: its outline at least 4.5:1 against the ground (WCAG contrast), and every
    mark inside the picture with a margin of 4 % of its edge on every side. */
void verifyPicture (const Space& space, juce::Rectangle<float> marks);

/** Every two spaces' colours at least 15 apart (mean CIE76 of mid and bright colours). */
void verifyPalettes (const std::vector<Space>& spaces);

/** Checks the PNG signature and IHDR: width, height, bit depth 8, colour type 2 (RGB). */
void verifyPng (const std::vector<std::uint8_t>& bytes, int width, int height, const char* what);
} // namespace brakvel
