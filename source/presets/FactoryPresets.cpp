/*
 * Finds a preset by name or slug, reads its values by parameter ID and packs them into a state
 * block. The block is built by walking idsInTreeOrder, asking presetValue for each number and
 * printing it with valueText. An ID therefore has to stand in both lists: one that presetValue
 * doesn't know would be written as 0.
 */
#include "FactoryPresets.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace brakvel
{
namespace
{
// The IDs in the order a fresh parameter tree holds its children (sorted).
constexpr const char* idsInTreeOrder[] = { "flutter", "input", "length", "lofi", "noise", "output",
                                           "preamp", "predelay", "reverb", "space", "width" };

// As the framework's value tree writes a double: a whole number with one decimal place.
std::string valueText (float value)
{
    // Nine significant digits are enough to read the same float back: 35 gives "35.0", 0.1f gives
    // "0.100000001".
    char text[32];

    if (value == std::floor (value))
        std::snprintf (text, sizeof (text), "%.1f", (double) value);
    else
        std::snprintf (text, sizeof (text), "%.9g", (double) value);

    return text;
}

std::string normalisedName (const std::string& name)
{
    std::string result;

    // The cast matters because std::tolower is undefined for a negative char.
    for (const auto character : name)
        result += character == '_' ? ' ' : (char) std::tolower ((unsigned char) character);

    return result;
}
} // namespace

bool presetValue (const FactoryPreset& preset, const std::string& parameterId, float& value)
{
    const std::pair<const char*, float> values[] = {
        { "reverb", preset.reverb }, { "lofi", preset.lofi }, { "input", preset.input }, { "predelay", preset.predelay }, { "length", preset.length }, { "width", preset.width }, { "preamp", preset.preamp }, { "noise", preset.noise }, { "flutter", preset.flutter }, { "space", (float) preset.space }, { "output", preset.output }
    };

    for (const auto& [id, plain] : values)
    {
        if (parameterId == id)
        {
            value = plain;
            return true;
        }
    }

    return false;
}

std::vector<std::uint8_t> presetStateBlock (const FactoryPreset& preset)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS>";

    for (const auto* id : idsInTreeOrder)
    {
        float value = 0.0f;
        presetValue (preset, id, value);
        xml += "<PARAM id=\"" + std::string (id) + "\" value=\"" + valueText (value) + "\"/>";
    }

    xml += "</PARAMS>";

    std::vector<std::uint8_t> block { 'V', 'C', '2', '!' };
    const auto length = (std::uint32_t) xml.size();

    // The length goes out lowest byte first and leaves out the closing 0 byte: 300 becomes 2C 01
    // 00 00 in hex.
    for (int shift = 0; shift < 32; shift += 8)
        block.push_back ((std::uint8_t) (length >> shift));

    block.insert (block.end(), xml.begin(), xml.end());
    block.push_back (0);
    return block;
}

std::string presetSlug (const FactoryPreset& preset)
{
    std::string slug;

    // Other characters are dropped and hyphens are not merged, so "A - B" would give "a---b".
    for (const char* character = preset.name; *character != 0; ++character)
    {
        if (std::isalnum ((unsigned char) *character))
            slug += (char) std::tolower ((unsigned char) *character);
        else if (*character == '-' || *character == ' ')
            slug += '-';
    }

    return slug;
}

const FactoryPreset* findFactoryPreset (const std::string& name)
{
    // Only the name comparison ignores case; a slug must match exactly. "DRUM_ROOM" and
    // "drum-room" find Drum Room, "Drum-Room" finds nothing.
    const auto wanted = normalisedName (name);

    for (const auto& preset : factoryPresets)
        if (normalisedName (preset.name) == wanted || presetSlug (preset) == name)
            return &preset;

    return nullptr;
}
} // namespace brakvel
