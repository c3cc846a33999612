#include "StateDocument.h"

#include "Parameters.h"

#include <expat.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace brakvel::state
{
namespace
{
constexpr juce::uint32 magic = 0x21324356; // "VC2!", as the framework writes it
constexpr int headerSize = 8; // the magic and the text length

// Our elements carry two attributes. The framework's element finds an attribute
// by walking its list, so a hostile element with a million of them would take
// minutes to build: such a document is not one of ours.
constexpr int mostAttributes = 256;

// Builds the document from expat's events, without recursion: an element's
// children are collected while it is open and linked to it when it closes.
// Character data is not kept: the parameter tree has no place for text.
class Builder
{
public:
    Builder() : parser (XML_ParserCreate ("UTF-8")) // whatever encoding the document declares
    {
        if (parser == nullptr)
            return;

        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, startElement, endElement);
        XML_SetProcessingInstructionHandler (parser, processingInstruction);
        XML_SetStartDoctypeDeclHandler (parser, startDoctype);
    }

    ~Builder()
    {
        if (parser != nullptr)
            XML_ParserFree (parser);
    }

    std::unique_ptr<juce::XmlElement> parse (const char* text, int length)
    {
        if (parser == nullptr || XML_Parse (parser, text, length, XML_TRUE) != XML_STATUS_OK || refused)
            return {};

        return std::move (root);
    }

private:
    struct OpenElement
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    // Stops the parser; expat may still report an event or two, which are ignored.
    void refuse()
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }

    void open (const XML_Char* name, const XML_Char** attributes)
    {
        if ((int) openElements.size() >= deepestNesting)
            return refuse();

        auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));

        for (int i = 0; attributes[i] != nullptr; i += 2)
        {
            if (i / 2 >= mostAttributes)
                return refuse();

            // expat has refused duplicate names already
            element->setAttribute (juce::Identifier (juce::String::fromUTF8 (attributes[i])),
                                   juce::String::fromUTF8 (attributes[i + 1]));
        }

        openElements.push_back ({ std::move (element), {} });
        rootStarted = true;
    }

    void close()
    {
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
            builder.refuse();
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
                        builder.refuse(); });
    }

    // A document type declaration could define entities: none of ours has one.
    static void startDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        handle (userData, [] (Builder& builder)
                { builder.refuse(); });
    }

    XML_Parser parser;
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

std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerSize)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};

    // A length past the data reads what is there; the text ends at its first 0 byte.
    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (declaredLength <= 0)
        return {};

    const auto* text = bytes + headerSize;
    const auto* end = std::find (text, text + std::min (declaredLength, sizeInBytes - headerSize), '\0');

    // white space before the declaration is no reason to refuse a document
    while (text < end && isXmlWhitespace (*text))
        ++text;

    try
    {
        return Builder().parse (text, (int) (end - text));
    }
    catch (const std::exception&)
    {
        return {};
    }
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
