#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The block a host stores for the plug-in: the framework's binary wrapper
// (the magic "VC2!", the text length, the UTF-8 text of the parameter tree as
// XML, a 0 byte). Blocks coming back from a host are outside input: they are
// parsed by expat, never by the framework's XML parser.
namespace brakvel::state
{
// Writes the parameter tree as the block the host stores.
void write (const juce::ValueTree& parameters, juce::MemoryBlock& block);
// The same with one more element after the parameters (nullptr: none, and the
// block is the one above, byte for byte).
void write (const juce::ValueTree& parameters, const juce::XmlElement* extra, juce::MemoryBlock& block);

// The document inside a block, or nullptr when the block is not a whole,
// well-formed state document: wrong magic, a text length that is not positive
// or ends inside the document, anything that is not well-formed UTF-8 XML, a
// document type declaration, elements nested deeper than `deepestNesting`, or
// a processing instruction once the root element has started.
std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes);

// Why a block was not taken as a document.
enum class Refusal
{
    none,
    notABlock, // wrong magic, no data, or a text length that is not positive
    notXml, // not well-formed UTF-8 XML
    tooDeep, // elements nested deeper than deepestNesting
    tooManyAttributes, // an element with more than mostAttributes
    processingInstruction, // one inside or after the root element
    doctype // a document type declaration, which could define entities
};

// What parseChecked found: the document, or why there is none.
struct Parsed
{
    std::unique_ptr<juce::XmlElement> document;
    Refusal refusal = Refusal::none;
};

// Whether character data is kept as text elements (a host's wrapper carries
// the plug-in's block as base64 text) or dropped (the parameter tree has none).
enum class Text
{
    dropped,
    kept
};

// parse() with the same limits, saying why a block was refused, and keeping
// the text when asked to.
Parsed parseChecked (const void* data, int sizeInBytes, Text text);

// The refusal in a few words ("elements nested deeper than 64", ...).
juce::String describe (Refusal refusal);

// Our documents nest two deep; anything much deeper is not one of ours.
inline constexpr int deepestNesting = 64;

// Our elements carry two attributes. The framework's element finds an attribute
// by walking its list, so a hostile element with a million of them would take
// minutes to build: such a document is not one of ours.
inline constexpr int mostAttributes = 256;

// The tree to restore from a parsed document. A value text that is not a
// number reads as 0, as any other text the framework cannot read as one; a
// parameter the document does not mention keeps its current value, written
// after the document's own children in ID order. Unknown children stay.
juce::ValueTree toRestore (juce::XmlElement& document, const juce::AudioProcessorValueTreeState& current);
} // namespace brakvel::state
