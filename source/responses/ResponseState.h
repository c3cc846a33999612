#pragma once

#include "ImportedResponse.h"

#include <juce_core/juce_core.h>

namespace brakvel::responses
{
// The element of the state's root that carries an imported response: its
// file name, the file's rate, Reverse, whether it plays (rather than the
// Space parameter's space), and its lossless block in base 64. A state
// without an imported response has none.
inline constexpr const char* elementName = "RESPONSE";

std::unique_ptr<juce::XmlElement> toElement (const ImportedResponse& response, bool playing);

// What a state's element holds: the response, or why it cannot be read.
struct Restored
{
    std::shared_ptr<const ImportedResponse> response;
    bool playing = false;
    juce::String error;
};

Restored fromElement (const juce::XmlElement& element);
} // namespace brakvel::responses
