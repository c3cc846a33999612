// The picture of each space, drawn from its own response, and the checks of its colours.
#pragma once

#include "Catalogue.h"
#include "Synth.h"

#include <juce_graphics/juce_graphics.h>

namespace brakvel
{
/** The square picture of a space: an energy bloom from the response's own decay and spectrum,
    its early reflections and echoes, over an outline of the place, in the space's colours.
    If marks is given, it receives the box that every drawn mark lies within. */
juce::Image renderSpacePicture (const Space& space, const Response& response, juce::Rectangle<float>* marks = nullptr);

/** WCAG contrast ratio of the outline against the picture's ground, at its lowest over the
    ground's gradient. */
double outlineContrast (const Space& space);

/** How far apart two spaces' colours are: mean CIE76 difference of their mid and bright colours. */
double paletteDistance (const Space& a, const Space& b);
} // namespace brakvel
