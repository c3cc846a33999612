#include "Lv2UiDescription.h"

#include "TurtleLines.h"

#include <sstream>
#include <vector>

namespace brakvel::lv2
{
namespace
{
// The object list of `predicate`, one object a line as the client writes it:
// "\tpredicate" then "\t\tobject ," ... "\t\tobject ;" (or "." at the end of
// the subject). Removes `object` from it, moving the list's terminator to the
// new last object; false when there is no such list.
bool removeFromList (std::vector<std::string>& lines, const std::string& predicate, const std::string& object)
{
    std::size_t line = 0;

    while (line < lines.size() && trimmed (lines[line]) != predicate)
        ++line;

    if (line == lines.size())
        return false;

    for (auto item = line + 1; item < lines.size(); ++item)
    {
        const auto text = trimmed (lines[item]);

        if (text.size() < 2)
            return false;

        const auto terminator = text.back();
        const auto name = trimmed (text.substr (0, text.size() - 1));

        if (name == object)
        {
            if (terminator != ',')
            {
                if (item == line + 1)
                    return false; // the only object: the predicate would be left empty

                auto& previous = lines[item - 1];
                previous[previous.find_last_not_of (" \t")] = terminator;
            }

            lines.erase (lines.begin() + (std::ptrdiff_t) item);
            return true;
        }

        if (terminator != ',')
            return true; // the list ends without the object: nothing to remove
    }

    return false;
}

bool removeNoUserResizeFromExtensionData (std::vector<std::string>& lines)
{
    return removeFromList (lines, "lv2:extensionData", "ui:noUserResize");
}

bool removeOptionsInterfaceFromOptionalFeatures (std::vector<std::string>& lines)
{
    return removeFromList (lines, "lv2:optionalFeature", "opts:interface");
}
} // namespace

bool mendUiDescription (const std::string& turtle, std::string& mended, std::string& error)
{
    auto lines = splitLines (turtle);

    if (! removeNoUserResizeFromExtensionData (lines))
    {
        error = "no lv2:extensionData list of one object a line";
        return false;
    }

    if (! removeOptionsInterfaceFromOptionalFeatures (lines))
    {
        error = "no lv2:optionalFeature list of one object a line";
        return false;
    }

    mended.clear();

    for (const auto& line : lines)
        mended += line + "\n";

    return true;
}
} // namespace brakvel::lv2
