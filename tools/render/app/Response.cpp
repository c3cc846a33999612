/*
 * Adds an imported response by editing the plug-in's own state: the block is taken out of the
 * hosted state, parsed, given the new response element and restored. Every refusal returns before
 * the restore, which is the only step that changes the instance.
 */
#include "Response.h"

#include "StateFile.h"
#include "StateReading.h"
#include "responses/ImportedResponse.h"
#include "responses/ResponseState.h"
#include "state/StateDocument.h"

namespace brakvel::render
{
juce::String applyResponse (juce::AudioPluginInstance& instance, const juce::File& file, bool reverse)
{
    const auto imported = importResponseFile (file, reverse);

    if (imported.response == nullptr)
        return imported.error;

    juce::MemoryBlock hosted;
    instance.getStateInformation (hosted);
    const auto block = host::pluginBlockOf (hosted);
    auto document = state::parse (block.getData(), (int) block.getSize());

    if (document == nullptr)
        return "the plug-in's state could not be read to add the response to";

    // the response plays: it replaces one a --state brought
    document->deleteAllChildElementsWithTagName (responses::elementName);
    // The document takes ownership of the released element, and it must be in place before the XML
    // is turned into binary.
    document->addChildElement (responses::toElement (*imported.response, true).release());

    juce::MemoryBlock withResponse;
    juce::AudioProcessor::copyXmlToBinary (*document, withResponse);
    host::restorePluginBlock (instance, withResponse);
    return {};
}
} // namespace brakvel::render
