/*
 * Builds the factory presets in the two forms plug-in hosts load: LV2 Turtle text and binary
 * .vstpreset files. Both carry the same bytes from presetStateBlock, as base64 text inside a
 * Turtle literal or raw in a chunk. The preset descriptions and the manifest entries take their
 * subjects from presetUri, so a host can follow one to the other. The functions keep no state and
 * return their result without touching the disk.
 */
#include "PresetFiles.h"

#include <cstdio>

namespace brakvel::presets
{
namespace
{
const std::string presetsMarker = "# The factory presets, in presets.ttl";

// Lowest byte first, whatever the machine: 0x0130 in 4 bytes becomes 30 01 00 00. `size` is at
// most 8, since a shift by 64 or more is undefined.
void appendLittleEndian (std::vector<std::uint8_t>& bytes, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back ((std::uint8_t) (value >> (8 * i)));
}

std::string turtleString (const std::string& text)
{
    std::string quoted = "\"";

    for (const auto character : text)
    {
        // A bare quote would end the Turtle literal early and a bare backslash would start an
        // escape, so each gets a backslash in front: a"b becomes "a\"b".
        if (character == '"' || character == '\\')
            quoted += '\\';
        quoted += character;
    }

    return quoted + "\"";
}
} // namespace

std::string frameworkBase64 (const std::vector<std::uint8_t>& bytes)
{
    // The position in this string is the six-bit value, so '.' stands for 0 and 'A' for 1.
    // Standard base64 orders both alphabet and bits differently and cannot read this text.
    static constexpr char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto numBits = bytes.size() * 8;
    // Rounds up, so leftover bits still get a character: one byte has 8 bits and takes (8 + 5) / 6
    // = 2. The byte 0x01 gives "1.A."; an empty block gives "0.".
    const auto numCharacters = (numBits + 5) / 6;
    std::string text = std::to_string (bytes.size()) + ".";

    for (std::size_t character = 0; character < numCharacters; ++character)
    {
        int value = 0;

        for (std::size_t bit = 0; bit < 6; ++bit)
        {
            const auto position = character * 6 + bit;

            // Bits past the end count as zero, which pads the last character and keeps the index
            // inside `bytes`.
            if (position < numBits && ((bytes[position / 8] >> (position % 8)) & 1) != 0)
                value |= 1 << bit;
        }

        text += alphabet[value];
    }

    return text;
}

std::string presetUri (const std::string& pluginUri, const FactoryPreset& preset)
{
    return pluginUri + "/presets/" + presetSlug (preset);
}

std::string lv2PresetsTurtle (const std::string& pluginUri, const std::string& stateKey)
{
    std::string turtle = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                         "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                         "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                         "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";

    for (const auto& preset : factoryPresets)
    {
        turtle += "\n<" + presetUri (pluginUri, preset) + ">\n"
                  + "\ta pset:Preset ;\n"
                  + "\tlv2:appliesTo <" + pluginUri + "> ;\n"
                  + "\trdfs:label " + turtleString (preset.name) + " ;\n"
                  + "\trdfs:comment " + turtleString (preset.purpose) + " ;\n"
                  + "\tstate:state [\n"
                  + "\t\t<" + stateKey + "> " + turtleString (frameworkBase64 (presetStateBlock (preset))) + "\n"
                  + "\t] .\n";
    }

    return turtle;
}

std::string manifestWithPresets (const std::string& manifest, const std::string& pluginUri)
{
    // Everything from the marker on is dropped, so entries that must survive belong above it.
    // Without a marker, find returns npos and the whole manifest is kept.
    auto text = manifest.substr (0, manifest.find (presetsMarker));

    // Trims the blank lines at the end to a single newline; otherwise each rerun would leave one
    // more blank line above the marker.
    while (text.size() >= 2 && text[text.size() - 1] == '\n' && text[text.size() - 2] == '\n')
        text.pop_back();

    text += "\n" + presetsMarker + "\n";

    for (const auto& preset : factoryPresets)
        text += "\n<" + presetUri (pluginUri, preset) + ">\n"
                + "\ta pset:Preset ;\n"
                + "\tlv2:appliesTo <" + pluginUri + "> ;\n"
                + "\trdfs:seeAlso <presets.ttl> .\n";

    return text;
}

std::vector<std::uint8_t> vstPresetFile (const std::string& classId, const FactoryPreset& preset)
{
    // Magic, version, class ID and list offset: 48 bytes. The offsets below rest on this sum, so
    // `classId` must be exactly 32 characters long.
    constexpr std::uint64_t headerSize = 4 + 4 + 32 + 8;
    const auto state = presetStateBlock (preset);

    std::vector<std::uint8_t> file { 'V', 'S', 'T', '3' };
    appendLittleEndian (file, 1, 4);
    file.insert (file.end(), classId.begin(), classId.end());
    // With a 100-byte state, the state fills bytes 48 to 147 and the list starts at 148; its one
    // entry then gives offset 48 and size 100.
    appendLittleEndian (file, headerSize + state.size(), 8); // where the chunk list starts

    file.insert (file.end(), state.begin(), state.end());

    file.insert (file.end(), { 'L', 'i', 's', 't' });
    appendLittleEndian (file, 1, 4);
    file.insert (file.end(), { 'C', 'o', 'm', 'p' });
    appendLittleEndian (file, headerSize, 8);
    appendLittleEndian (file, state.size(), 8);
    return file;
}

std::string componentClassId (const std::string& manufacturerCode, const std::string& pluginCode)
{
    // These 16 digits plus two per code character make the 32 that vstPresetFile needs when both
    // codes have four characters.
    std::string id = "ABCDEF019182FAEB";

    for (const auto character : manufacturerCode + pluginCode)
    {
        char hex[3];
        // Going through unsigned char keeps a character above 0x7F from being sign-extended to
        // eight digits, of which the buffer would hold only the first two.
        std::snprintf (hex, sizeof (hex), "%02X", (unsigned) (unsigned char) character);
        id += hex;
    }

    return id;
}
} // namespace brakvel::presets
