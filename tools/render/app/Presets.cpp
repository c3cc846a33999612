/*
 * Looks factory presets up by name, restores one through the same call as a saved plug-in block,
 * and prints the list.
 */
#include "Presets.h"

#include "StateFile.h"
#include "presets/FactoryPresets.h"
#include "spaces/SpaceList.h"

#include <iostream>

namespace brakvel::render
{
juce::String checkPresetName (const juce::String& name)
{
    if (findFactoryPreset (name.toStdString()) != nullptr)
        return {};

    return "unknown preset '" + name + "' (see --list-presets)";
}

void applyPreset (juce::AudioPluginInstance& instance, const juce::String& name)
{
    const auto* preset = findFactoryPreset (name.toStdString());
    jassert (preset != nullptr);

    // Stays in a local so its bytes are alive while MemoryBlock copies them.
    const auto block = presetStateBlock (*preset);
    host::restorePluginBlock (instance, juce::MemoryBlock (block.data(), block.size()));
}

void listPresets()
{
    // preset.space indexes spaceRows; padding lines up the columns.
    for (const auto& preset : factoryPresets)
        std::cout << juce::String (preset.name).paddedRight (' ', 22) << juce::String (spaceRows[preset.space].name).paddedRight (' ', 25)
                  << preset.purpose << "\n";

    std::cout << std::flush;
}
} // namespace brakvel::render
