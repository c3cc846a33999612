/*
 * Parses state files into the plug-in's own block and its parameter values, and builds the wrapped
 * form that the hosted instance accepts. A file may be a hosted wrapper with the block inside as
 * base64, or the bare block; readState brings both to the same inner parse. Refused input ends in
 * `error` and unreadable settings in `damage`, and callers must look at both before using the
 * rest. hostedStateFor goes the other way, while pluginBlockOf and parametersOf unpack a state the
 * plug-in has just returned.
 */
#include "StateReading.h"

#include "Parameters.h"
#include "state/StateDocument.h"

namespace brakvel::host
{
namespace
{
// The framework's base64 text starts with the decoded size and a dot, and the
// framework sizes the block by that number unchecked: a size that no state of
// ours could have (or no number at all) leaves the block empty, as damage,
// rather than asking for that much memory.
void decodeBase64 (const juce::String& text, juce::MemoryBlock& block)
{
    // In "3.abc" the declared size is 3.
    const auto declaredSize = text.upToFirstOccurrenceOf (".", false, false);
    // At most eight digits, so the number cannot overflow before it is compared with the limit.
    const bool plausible = text.contains (".") && declaredSize.isNotEmpty() && declaredSize.length() <= 8
                           && declaredSize.containsOnly ("0123456789") && declaredSize.getLargeIntValue() <= largestStateFile;

    // A failed decode may leave a partly filled block, so it is emptied as well.
    if (! plausible || ! block.fromBase64Encoding (text))
        block.reset();
}

// The elements JUCE's VST3 hosting wraps the component and controller states in.
constexpr const char* hostedStateTag = "VST3PluginState";
constexpr const char* componentTag = "IComponent";
constexpr const char* controllerTag = "IEditController";

// The two other refusals mean unrecognised or broken data, which readState handles apart from
// this, so a damaged file is not reported as a hostile one.
bool isHostile (state::Refusal refusal)
{
    return refusal != state::Refusal::none && refusal != state::Refusal::notABlock && refusal != state::Refusal::notXml;
}

bool isBrakvelParameter (const juce::String& id)
{
    for (const auto* known : parameterOrder)
        if (id == known)
            return true;

    return false;
}

// Looks at direct children alone. An element with an id but no value is stored as empty text, and
// a repeated id keeps its last value.
void collectParameters (const juce::XmlElement& document, juce::StringPairArray& values)
{
    for (const auto* child : document.getChildIterator())
        if (child->hasAttribute ("id"))
            values.set (child->getStringAttribute ("id"), child->getStringAttribute ("value"));
}
} // namespace

StateContents readState (const void* data, size_t size, const juce::String& name)
{
    StateContents contents;

    // Comes before the casts to int below. A pipe that runs over the limit arrives from
    // readStateFile one byte too long and is refused here.
    if ((juce::int64) size > largestStateFile)
    {
        contents.error = "the state file holds " + juce::String ((juce::int64) size) + " bytes; a Brakvel state is a few kilobytes, or megabytes with an imported response (refused above "
                         + juce::String (largestStateFile / 1024) + " KiB): " + name;
        return contents;
    }

    // Text is kept because the wrapper carries its states as text inside elements. The inner parse
    // can drop it, since parameters are read from attributes.
    const auto outer = state::parseChecked (data, (int) size, state::Text::kept);

    if (outer.refusal == state::Refusal::notABlock)
    {
        contents.error = "not a Brakvel state file: " + name;
        return contents;
    }

    if (isHostile (outer.refusal))
    {
        contents.error = "the state file is refused (" + state::describe (outer.refusal) + "): " + name;
        return contents;
    }

    if (outer.document == nullptr)
    {
        contents.damage = "the state in " + name + " is damaged (its text is not XML); the plug-in ignores it, so the render uses the default settings";
        return contents;
    }

    if (outer.document->hasTagName (hostedStateTag))
    {
        // Without a component element the block stays empty, and the inner parse below decides
        // what that means.
        if (const auto* component = outer.document->getChildByName (componentTag))
            decodeBase64 (component->getAllSubText().trim(), contents.pluginBlock);

        if (const auto* controller = outer.document->getChildByName (controllerTag))
        {
            const auto text = controller->getAllSubText().trim();
            // Kept as the encoded text, not decoded, so hostedStateFor can put it back as it was.
            contents.controllerText.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        }
    }
    else
    {
        contents.pluginBlock.append (data, size); // a bare plug-in block
    }

    // Both kinds of file meet here, so a bare block passes the same checks as one taken from a
    // wrapper.
    const auto inner = state::parseChecked (contents.pluginBlock.getData(), (int) contents.pluginBlock.getSize(), state::Text::dropped);

    if (isHostile (inner.refusal))
    {
        contents.error = "the plug-in's settings in the state file are refused (" + state::describe (inner.refusal) + "): " + name;
        return contents;
    }

    if (inner.document == nullptr)
    {
        contents.damage = "the plug-in's settings in " + name + " are damaged (not valid text); the plug-in ignores them, so the render uses the default settings";
        return contents;
    }

    collectParameters (*inner.document, contents.values);

    bool namesOne = false;

    // One known name is enough; unknown ids stay in `values` beside it.
    for (const auto& id : contents.values.getAllKeys())
        namesOne = namesOne || isBrakvelParameter (id);

    // The values remain filled in even though the file is refused, so `error` has to be tested
    // first.
    if (! namesOne)
        contents.error = "not a Brakvel state (it names none of Brakvel's parameters): " + name;

    return contents;
}

// Builds a new document from the block and the controller text alone, so other elements of the
// file's wrapper do not reach the plug-in.
juce::MemoryBlock hostedStateFor (const StateContents& contents)
{
    juce::XmlElement wrapper (hostedStateTag);
    // toBase64Encoding writes the size and dot that decodeBase64 looks for, so the result can be
    // read back by pluginBlockOf.
    wrapper.createNewChildElement (componentTag)->addTextElement (contents.pluginBlock.toBase64Encoding());

    // Contents built from a plug-in block alone, as in restorePluginBlock, have no controller
    // text, and the element is then left out.
    if (! contents.controllerText.isEmpty())
        wrapper.createNewChildElement (controllerTag)->addTextElement (contents.controllerText.toString());

    juce::MemoryBlock block;
    // Adds the binary header JUCE expects in front of the XML.
    juce::AudioProcessor::copyXmlToBinary (wrapper, block);
    return block;
}

// Gives an empty block when the state does not parse, has no component element or does not decode.
juce::MemoryBlock pluginBlockOf (const juce::MemoryBlock& hostedState)
{
    juce::MemoryBlock block;
    const auto parsed = state::parseChecked (hostedState.getData(), (int) hostedState.getSize(), state::Text::kept);

    if (parsed.document != nullptr)
        if (const auto* component = parsed.document->getChildByName (componentTag))
            decodeBase64 (component->getAllSubText().trim(), block);

    return block;
}

// False leaves `values` as it was. True means that the block parsed, not that it held any
// parameters.
bool parametersOf (const juce::MemoryBlock& pluginBlock, juce::StringPairArray& values)
{
    const auto parsed = state::parseChecked (pluginBlock.getData(), (int) pluginBlock.getSize(), state::Text::dropped);

    if (parsed.document == nullptr)
        return false;

    collectParameters (*parsed.document, values);
    return true;
}
} // namespace brakvel::host
