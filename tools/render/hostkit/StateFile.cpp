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

    // a bare plug-in block: wrap it the way the host stores it
    juce::XmlElement wrapped (hostedStateTag);
    wrapped.createNewChildElement (componentTag)->addTextElement (data.toBase64Encoding());
    juce::MemoryBlock hosted;
    juce::AudioProcessor::copyXmlToBinary (wrapped, hosted);
    instance.setStateInformation (hosted.getData(), (int) hosted.getSize());
    return {};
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
