#include "StateDocument.h"

#include "Parameters.h"

#include <expat.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace brakvel::state
{
namespace
{
constexpr juce::uint32 magic = 0x21324356; // "VC2!", as the framework writes it
constexpr int headerSize = 8; // the magic and the text length

// Builds the document from expat's events, without recursion: an element's
// children are collected while it is open and linked to it when it closes.
// Character data is kept only when asked for: the parameter tree has no place
// for text, a host's wrapper around it has.
class Builder
{
public:
    explicit Builder (Text textToKeep)
        : parser (XML_ParserCreate ("UTF-8")), // whatever encoding the document declares
          text (textToKeep)
    {
        if (parser == nullptr)
            return;

        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, startElement, endElement);
        XML_SetProcessingInstructionHandler (parser, processingInstruction);
        XML_SetStartDoctypeDeclHandler (parser, startDoctype);

        if (text == Text::kept)
            XML_SetCharacterDataHandler (parser, characterData);
    }

    ~Builder()
    {
        if (parser != nullptr)
            XML_ParserFree (parser);
    }

    Parsed parse (const char* document, int length)
    {
        Parsed result;

        if (parser == nullptr)
            result.refusal = Refusal::notXml;
        else if (XML_Parse (parser, document, length, XML_TRUE) != XML_STATUS_OK || refused)
            result.refusal = refused ? reason : Refusal::notXml;
        else
            result.document = std::move (root);

        return result;
    }

private:
    struct OpenElement
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
        std::string pendingText; // expat hands text over in pieces
    };

    // Stops the parser; expat may still report an event or two, which are ignored.
    void refuse (Refusal why)
    {
        refused = true;
        reason = why;
        XML_StopParser (parser, XML_FALSE);
    }

    // Text gathered so far becomes a child of its own, before the next element.
    void keepPendingText()
    {
        if (openElements.empty() || openElements.back().pendingText.empty())
            return;

        auto& open = openElements.back();
        open.children.emplace_back (juce::XmlElement::createTextElement (juce::String::fromUTF8 (open.pendingText.data(), (int) open.pendingText.size())));
        open.pendingText.clear();
    }

    void open (const XML_Char* name, const XML_Char** attributes)
    {
        if ((int) openElements.size() >= deepestNesting)
            return refuse (Refusal::tooDeep);

        keepPendingText();

        auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));

        for (int i = 0; attributes[i] != nullptr; i += 2)
        {
            if (i / 2 >= mostAttributes)
                return refuse (Refusal::tooManyAttributes);

            // expat has refused duplicate names already
            element->setAttribute (juce::Identifier (juce::String::fromUTF8 (attributes[i])),
                                   juce::String::fromUTF8 (attributes[i + 1]));
        }

        openElements.push_back ({ std::move (element), {}, {} });
        rootStarted = true;
    }

    void close()
    {
        keepPendingText();
        auto closing = std::move (openElements.back());
        openElements.pop_back();

        // prepended from the last, so that linking each child costs the same
        for (auto child = closing.children.rbegin(); child != closing.children.rend(); ++child)
            closing.element->prependChildElement (child->release());

        if (openElements.empty())
            root = std::move (closing.element);
        else
            openElements.back().children.push_back (std::move (closing.element));
    }

    // No exception may unwind through expat: running out of memory refuses the document.
    template <typename Event>
    static void handle (void* userData, Event&& event)
    {
        auto& builder = *static_cast<Builder*> (userData);

        if (builder.refused)
            return;

        try
        {
            event (builder);
        }
        catch (const std::exception&)
        {
            builder.refuse (Refusal::notXml);
        }
    }

    static void startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        handle (userData, [&] (Builder& builder)
                { builder.open (name, attributes); });
    }

    static void endElement (void* userData, const XML_Char*)
    {
        handle (userData, [] (Builder& builder)
                { builder.close(); });
    }

    // Before the root (the declaration's neighbours) a processing instruction is
    // harmless; inside or after it, none of ours has one.
    static void processingInstruction (void* userData, const XML_Char*, const XML_Char*)
    {
        handle (userData, [] (Builder& builder)
                {
                    if (builder.rootStarted)
                        builder.refuse (Refusal::processingInstruction); });
    }

    // A document type declaration could define entities: none of ours has one.
    static void startDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        handle (userData, [] (Builder& builder)
                { builder.refuse (Refusal::doctype); });
    }

    // Text outside the root (white space around it) has no element to go to.
    static void characterData (void* userData, const XML_Char* characters, int length)
    {
        handle (userData, [&] (Builder& builder)
                {
                    if (! builder.openElements.empty())
                        builder.openElements.back().pendingText.append (characters, (size_t) length); });
    }

    XML_Parser parser;
    Text text;
    Refusal reason = Refusal::none;
    std::vector<OpenElement> openElements;
    std::unique_ptr<juce::XmlElement> root;
    bool rootStarted = false;
    bool refused = false;
};

bool isXmlWhitespace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
} // namespace

void write (const juce::ValueTree& parameters, juce::MemoryBlock& block)
{
    if (const auto xml = parameters.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
}

void write (const juce::ValueTree& parameters, const juce::XmlElement* extra, juce::MemoryBlock& block)
{
    if (extra == nullptr)
        return write (parameters, block);

    if (auto xml = parameters.createXml())
    {
        xml->addChildElement (new juce::XmlElement (*extra));
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    }
}

std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes)
{
    return parseChecked (data, sizeInBytes, Text::dropped).document;
}

Parsed parseChecked (const void* data, int sizeInBytes, Text text)
{
    Parsed notABlock;
    notABlock.refusal = Refusal::notABlock;

    if (data == nullptr || sizeInBytes <= headerSize)
        return notABlock;

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return notABlock;

    // A length past the data reads what is there; the text ends at its first 0 byte.
    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (declaredLength <= 0)
        return notABlock;

    const auto* document = bytes + headerSize;
    const auto* end = std::find (document, document + std::min (declaredLength, sizeInBytes - headerSize), '\0');

    // white space before the declaration is no reason to refuse a document
    while (document < end && isXmlWhitespace (*document))
        ++document;

    try
    {
        return Builder (text).parse (document, (int) (end - document));
    }
    catch (const std::exception&)
    {
        Parsed failed;
        failed.refusal = Refusal::notXml;
        return failed;
    }
}

juce::String describe (Refusal refusal)
{
    switch (refusal)
    {
        case Refusal::none: return "a whole document";
        case Refusal::notABlock: return "not a state block";
        case Refusal::notXml: return "its text is not well-formed XML";
        case Refusal::tooDeep: return "elements nested deeper than " + juce::String (deepestNesting);
        case Refusal::tooManyAttributes: return "an element with more than " + juce::String (mostAttributes) + " attributes";
        case Refusal::processingInstruction: return "a processing instruction inside the document";
        case Refusal::doctype: return "a document type declaration (entities)";
    }

    return {};
}

juce::ValueTree toRestore (juce::XmlElement& document, const juce::AudioProcessorValueTreeState& current)
{
    // The framework reads the text "nan" as a NaN, which a parameter would take as its value.
    for (auto* child : document.getChildIterator())
        if (child->hasAttribute ("value") && std::isnan (child->getDoubleAttribute ("value")))
            child->setAttribute ("value", 0.0);

    // The framework would return a parameter the document does not mention to its default.
    juce::StringArray missing;

    for (const auto* id : parameterOrder)
        if (document.getChildByAttribute ("id", id) == nullptr)
            missing.add (id);

    missing.sort (false);

    for (const auto& id : missing)
    {
        auto* child = document.createNewChildElement ("PARAM");
        child->setAttribute ("id", id);
        child->setAttribute ("value", (double) current.getRawParameterValue (id)->load());
    }

    return juce::ValueTree::fromXml (document);
}
} // namespace brakvel::state
