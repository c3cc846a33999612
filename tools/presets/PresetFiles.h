#pragma once

#include "presets/FactoryPresets.h"

#include <cstdint>
#include <string>
#include <vector>

namespace brakvel::presets
{
// The framework's own base64 text of a memory block ("<size>.<characters>", its
// alphabet, six bits at a time from the lowest bit up): the form in which the
// plug-in's LV2 side stores and reads its state block.
std::string frameworkBase64 (const std::vector<std::uint8_t>& bytes);

// The LV2 presets, one pset:Preset per factory preset, each holding the state
// block under `stateKey` (the plug-in's state property).
std::string lv2PresetsTurtle (const std::string& pluginUri, const std::string& stateKey);

// The bundle's manifest with the presets announced (rdfs:seeAlso presets.ttl).
// Announcing them again replaces the earlier announcement.
std::string manifestWithPresets (const std::string& manifest, const std::string& pluginUri);

// The URI of a preset: below the plug-in's, named by its slug.
std::string presetUri (const std::string& pluginUri, const FactoryPreset& preset);

// A .vstpreset file: the "VST3" header, version 1, the component's class ID as
// 32 hexadecimal characters, the component state chunk ("Comp": the state block)
// and the chunk list.
std::vector<std::uint8_t> vstPresetFile (const std::string& classId, const FactoryPreset& preset);

// The component's class ID as a .vstpreset names it: the words 0xABCDEF01 and
// 0x9182FAEB, then the manufacturer and plug-in codes, as hexadecimal text.
std::string componentClassId (const std::string& manufacturerCode, const std::string& pluginCode);
} // namespace brakvel::presets
