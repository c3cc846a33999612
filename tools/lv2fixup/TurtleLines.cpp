/*
 * Splits text into lines and strips their outer blanks for line-by-line matching.
 */
#include "TurtleLines.h"

#include <sstream>

namespace brakvel::lv2
{
std::vector<std::string> splitLines (const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream (text);

    // A final newline adds no empty line, and a carriage return is kept.
    for (std::string line; std::getline (stream, line);)
        lines.push_back (line);

    return lines;
}

std::string trimmed (const std::string& text)
{
    const auto first = text.find_first_not_of (" \t");

    if (first == std::string::npos)
        return {};

    return text.substr (first, text.find_last_not_of (" \t") + 1 - first);
}
} // namespace brakvel::lv2
