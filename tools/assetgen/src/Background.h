// The editor's background picture: title, logotype and the knobs' captions, placed by the
// editor's own layout (source/gui/EditorLayout.h).
#pragma once

#include <juce_graphics/juce_graphics.h>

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
} // namespace brakvel
