#pragma once

#include <juce_core/juce_core.h>

namespace brakvel::host
{
// Levenshtein distance, case-insensitive.
int editDistance (const juce::String& a, const juce::String& b);

// Up to `count` candidates nearest to `word`, nearest first.
juce::StringArray closestMatches (const juce::String& word, const juce::StringArray& candidates, int count);
} // namespace brakvel::host
