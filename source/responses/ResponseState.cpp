/*
 * Carries an imported response to and from the XML element a project saves. toElement writes the
 * settings as attributes and the embedded block as base 64; fromElement checks and decodes that
 * text, then leaves the audio checks to importEmbedded. A failure comes back as a null response
 * with a readable error.
 */
#include "ResponseState.h"

namespace brakvel::responses
{
namespace
{
// Saved projects hold these names, so changing one makes older states lose that value.
constexpr const char* nameAttribute = "name";
constexpr const char* rateAttribute = "rate";
constexpr const char* reverseAttribute = "reverse";
constexpr const char* playingAttribute = "playing";
constexpr const char* audioAttribute = "audio";
} // namespace

std::unique_ptr<juce::XmlElement> toElement (const ImportedResponse& response, bool playing)
{
    auto element = std::make_unique<juce::XmlElement> (elementName);
    element->setAttribute (nameAttribute, response.name);
    // Kept beside the audio because the embedded file holds the rate only in whole hertz.
    element->setAttribute (rateAttribute, response.sampleRate);
    element->setAttribute (reverseAttribute, response.reversed ? 1 : 0);
    element->setAttribute (playingAttribute, playing ? 1 : 0);

    // Without a block the audio attribute is left out, and fromElement then reports the response
    // as unreadable.
    if (response.embedded != nullptr)
        element->setAttribute (audioAttribute, juce::Base64::toBase64 (response.embedded->getData(), response.embedded->getSize()));

    return element;
}

Restored fromElement (const juce::XmlElement& element)
{
    Restored restored;
    const auto name = element.getStringAttribute (nameAttribute, "response");
    // Set before the audio is checked, so it can be true beside a null response; callers must test
    // both.
    restored.playing = element.getIntAttribute (playingAttribute) != 0;

    // more than the longest file could take is not a response of ours
    const auto& text = element.getStringAttribute (audioAttribute);
    // Seconds by rate, two channels of four bytes, a third more for base 64, and 4096 to spare:
    // 122884096 bytes.
    const auto longestBytes = (size_t) (longestImportSeconds * highestImportRate * 2 * 4 * 4 / 3 + 4096);
    // room for the whole decoded block at once, rather than growing it byte by byte
    juce::MemoryOutputStream audio ((size_t) text.length() / 4 * 3 + 4);

    // The cheap tests come first, so text that is too long is refused before any decoding.
    if (text.isEmpty() || text.getNumBytesAsUTF8() > longestBytes || ! juce::Base64::convertFromBase64 (audio, text))
    {
        restored.error = "the imported response " + name + " in this project could not be read";
        return restored;
    }

    // A missing rate attribute reads as 0 and a missing reverse attribute as forwards.
    auto result = importEmbedded (audio.getMemoryBlock(), name, element.getDoubleAttribute (rateAttribute),
                                  element.getIntAttribute (reverseAttribute) != 0);

    if (result.response == nullptr)
        restored.error = "the imported response " + name + " in this project could not be read: " + result.error;

    restored.response = std::move (result.response);
    return restored;
}
} // namespace brakvel::responses
