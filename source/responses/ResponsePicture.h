#pragma once

#include "ImportedResponse.h"

#include <juce_graphics/juce_graphics.h>

namespace brakvel
{
// The picture of an imported response for the editor's frame: its energy over
// time (left to right, over the whole response) and frequency (low at the
// bottom, on a logarithmic scale), in the editor's teal on black, with its
// decay drawn over it as a line. Drawn at import, on the importer's thread.
juce::Image drawResponsePicture (const ImportedResponse& response, int size = 320);
} // namespace brakvel
