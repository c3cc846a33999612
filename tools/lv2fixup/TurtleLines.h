#pragma once

#include <string>
#include <vector>

namespace brakvel::lv2
{
// The Turtle the framework writes, one statement part a line: the helpers the
// menders read it with.
std::vector<std::string> splitLines (const std::string& text);

// The line without its leading and trailing spaces and tabs.
std::string trimmed (const std::string& text);
} // namespace brakvel::lv2
