#include "StateFile.h"

namespace brakvel::host
{
namespace
{
// The element JUCE's VST3 hosting wraps the component and controller states in.
constexpr const char* hostedStateTag = "VST3PluginState";
constexpr const char* componentTag = "IComponent";
} // namespace

juce::String saveState (juce::AudioPluginInstance& instance, const juce::File& file)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);

    if (state.isEmpty())
        return "the plug-in returned an empty state";

    juce::TemporaryFile temporary (file);

    if (! temporary.getFile().replaceWithData (state.getData(), state.getSize()) || ! temporary.overwriteTargetFileWithTemporary())
        return "cannot write the state to " + file.getFullPathName();

    return {};
}

juce::String loadState (juce::AudioPluginInstance& instance, const juce::File& file)
{
    juce::MemoryBlock data;

    if (! file.existsAsFile() || ! file.loadFileAsData (data))
        return "state file not readable: " + file.getFullPathName();

    const auto document = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());

    if (document == nullptr)
        return "not a Brakvel state file: " + file.getFullPathName();

    if (document->hasTagName (hostedStateTag))
    {
        instance.setStateInformation (data.getData(), (int) data.getSize());
        return {};
    }

    restorePluginBlock (instance, data);
    return {};
}

void restorePluginBlock (juce::AudioPluginInstance& instance, const juce::MemoryBlock& block)
{
    // wrapped the way the host stores it
    juce::XmlElement wrapped (hostedStateTag);
    wrapped.createNewChildElement (componentTag)->addTextElement (block.toBase64Encoding());
    juce::MemoryBlock hosted;
    juce::AudioProcessor::copyXmlToBinary (wrapped, hosted);
    instance.setStateInformation (hosted.getData(), (int) hosted.getSize());
}

namespace
{
// JUCE's binary frame around XML text: a magic number, the text's length, the text.
bool hasValidFrame (const juce::MemoryBlock& data)
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!"

    if (data.getSize() < 8)
        return false;

    const auto* bytes = static_cast<const char*> (data.getData());
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    return juce::ByteOrder::littleEndianInt (bytes) == magic && length > 0 && length <= data.getSize() - 8;
}

// The plug-in's parameters in one of its own blocks: ID -> value text.
bool readParameters (const juce::MemoryBlock& block, juce::StringPairArray& values)
{
    if (! hasValidFrame (block))
        return false;

    const auto* text = static_cast<const char*> (block.getData()) + 8;
    const auto length = (int) juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4);
    const auto end = std::find (text, text + length, '\0');

    if (! juce::CharPointer_UTF8::isValidString (text, (int) (end - text)))
        return false;

    const auto document = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    if (document == nullptr)
        return false;

    for (const auto* child : document->getChildIterator())
        if (child->hasAttribute ("id"))
            values.set (child->getStringAttribute ("id"), child->getStringAttribute ("value"));

    return values.size() > 0;
}

juce::MemoryBlock pluginBlockOf (const juce::MemoryBlock& data, const juce::XmlElement& document)
{
    return document.hasTagName (hostedStateTag) ? componentState (data) : data;
}
} // namespace

StateLoad loadStateChecked (juce::AudioPluginInstance& instance, const juce::File& file)
{
    StateLoad result;
    juce::MemoryBlock data;

    if (! file.existsAsFile() || ! file.loadFileAsData (data))
    {
        result.error = "state file not readable: " + file.getFullPathName();
        return result;
    }

    if (! hasValidFrame (data))
    {
        result.error = "not a Brakvel state file: " + file.getFullPathName();
        return result;
    }

    const auto document = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());

    if (document == nullptr)
    {
        result.damage = "the state in " + file.getFullPathName()
                        + " is damaged (its text is not XML); the plug-in ignores it, so the render uses the default settings";
        return result;
    }

    result.error = loadState (instance, file);

    if (result.error.isNotEmpty())
        return result;

    juce::StringPairArray written;

    if (! readParameters (pluginBlockOf (data, *document), written))
    {
        result.damage = "the plug-in's settings in " + file.getFullPathName()
                        + " are damaged (not valid text); the plug-in ignores them, so the render uses the default settings";
        return result;
    }

    // what the plug-in holds now, against what the file says
    juce::MemoryBlock now;
    instance.getStateInformation (now);
    juce::StringPairArray taken;
    const auto nowDocument = juce::AudioProcessor::getXmlFromBinary (now.getData(), (int) now.getSize());

    if (nowDocument == nullptr || ! readParameters (pluginBlockOf (now, *nowDocument), taken))
        return result;

    juce::StringArray ignored;

    for (const auto& id : written.getAllKeys())
    {
        const auto fileText = written[id].trim();
        const bool isNumber = fileText.isNotEmpty() && fileText.containsOnly ("0123456789.-+eE");

        if (! isNumber || std::abs (fileText.getDoubleValue() - taken[id].getDoubleValue()) > 1.0e-4 * (1.0 + std::abs (fileText.getDoubleValue())))
            ignored.add (id + "=" + (fileText.isEmpty() ? "(empty)" : fileText.quoted()));
    }

    if (! ignored.isEmpty())
        result.damage = "the plug-in's settings in " + file.getFullPathName() + " were not all taken as written (damaged?): "
                        + ignored.joinIntoString (", ");

    return result;
}

juce::MemoryBlock componentState (const juce::MemoryBlock& hostedState)
{
    juce::MemoryBlock block;

    if (const auto document = juce::AudioProcessor::getXmlFromBinary (hostedState.getData(), (int) hostedState.getSize()))
        if (const auto* component = document->getChildByName (componentTag))
            block.fromBase64Encoding (component->getAllSubText());

    return block;
}
} // namespace brakvel::host
