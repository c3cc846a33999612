// Outlines of the places, drawn over each space's picture.
#pragma once

#include "Catalogue.h"

#include <juce_graphics/juce_graphics.h>

namespace brakvel
{
/** The outline of a place in a unit square (y down). */
juce::Path outline (Shape shape);
} // namespace brakvel
