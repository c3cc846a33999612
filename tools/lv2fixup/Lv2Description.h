#pragma once

#include <map>
#include <string>

namespace brakvel::lv2
{
// What the plug-in's LV2 description (dsp.ttl, as JUCE's LV2 client writes it)
// lacks or states wrongly, and what it should say instead.
struct DescriptionFixes
{
    std::string pluginUri; // the plug-in's subject, without <>
    std::string pluginClass; // added beside lv2:Plugin, e.g. "lv2:ReverbPlugin"
    std::map<std::string, std::string> units; // parameter IRI suffix -> unit, e.g. "input" -> "units:db"
};

// Mends a description:
//  - the plug-in block gets `pluginClass` beside lv2:Plugin;
//  - each enumerated parameter's scale points carry plain values (min ... max),
//    the values hosts send back in patch:Set messages, instead of the
//    normalised 0 ... 1 the client writes against its plain range;
//  - each parameter named in `units` gets its units:unit;
//  - the maintainer's bare e-mail address becomes a mailto: IRI.
// Mending a mended description changes nothing. False, with a one-line reason
// in `error`, when the text is not the kind of description expected.
bool mendDescription (const std::string& turtle, const DescriptionFixes& fixes, std::string& mended, std::string& error);
} // namespace brakvel::lv2
