// Pictures: one per space (drawn from its own response) and the plug-in's background.
#pragma once

#include "Catalogue.h"
#include "Synth.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brakvel
{
struct Fonts
{
    juce::Typeface::Ptr extraBold, bold, semiBold, regular;
};

/** Loads Inter from /usr/share/fonts/opentype/inter (or $BRAKVEL_INTER_DIR). Throws
    std::runtime_error naming the missing file. */
Fonts loadFonts();

/** The square picture of a space: an energy bloom from the response's own decay and spectrum,
    its early reflections and echoes, over an outline of the place, in the space's colours.
    If marks is given, it receives the box that every drawn mark lies within. */
juce::Image renderSpacePicture (const Space& space, const Response& response, juce::Rectangle<float>* marks = nullptr);

/** WCAG contrast ratio of the outline against the picture's ground, at its lowest over the
    ground's gradient. */
double outlineContrast (const Space& space);

/** How far apart two spaces' colours are: mean CIE76 difference of their mid and bright colours. */
double paletteDistance (const Space& a, const Space& b);

/** Background of the 800 x 600 editor at twice the size (1600 x 1200). */
juce::Image renderBackground (const Fonts& fonts);

/** Text placement of the background, in artwork pixels (2 x editor pixels). */
struct Caption
{
    const char* text;
    int centreX;
    int top, bottom; // band the ink must lie within
    bool large;
};
const std::vector<Caption>& backgroundCaptions();

/** Areas of the background that must stay free of text (space picture, space selector). */
const std::vector<juce::Rectangle<int>>& backgroundKeepClear();

/** Renders the background's text alone and checks every caption's ink: inside its band,
    centred on its knob, and nothing in the keep-clear areas. Throws std::runtime_error. */
void checkBackgroundLayout (const Fonts& fonts);

/** PNG bytes of an RGB image (no alpha). */
std::vector<std::uint8_t> encodePng (const juce::Image& image);
} // namespace brakvel
