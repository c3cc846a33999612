#pragma once

#include <string>

namespace brakvel::lv2
{
// Mends the editor's description (ui.ttl, as JUCE's LV2 client writes it):
//  - ui:noUserResize is a feature, not extension data: it leaves the
//    lv2:extensionData list (it stays among the optional features);
//  - opts:interface is extension data, not a feature: it leaves the
//    lv2:optionalFeature list (it stays among the extension data).
// Mending a mended description changes nothing. False, with a one-line reason
// in `error`, when the text holds no UI subject with those lists.
bool mendUiDescription (const std::string& turtle, std::string& mended, std::string& error);
} // namespace brakvel::lv2
