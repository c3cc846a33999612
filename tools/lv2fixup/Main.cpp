// brakvel-lv2-fixup BUNDLE --uri URI --class CLASS [--unit ID=UNIT]... [--units-file FILE]
//
// Mends the dsp.ttl of a built LV2 bundle in place (see Lv2Description.h), and
// its ui.ttl if it has one (see Lv2UiDescription.h).
// A units file holds one ID=UNIT a line (brakvel-lv2-units writes it).
// The file is replaced only once the mended text is written in full.

#include "Lv2Description.h"
#include "Lv2UiDescription.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace
{
int fail (const std::string& message)
{
    std::cerr << "brakvel-lv2-fixup: " << message << "\n";
    return 1;
}

// "input=units:db" -> units["input"] = "units:db"; false when either side is empty.
bool addUnit (const std::string& assignment, std::map<std::string, std::string>& units)
{
    const auto equals = assignment.find ('=');

    if (equals == std::string::npos || equals == 0 || equals + 1 == assignment.size())
        return false;

    units[assignment.substr (0, equals)] = assignment.substr (equals + 1);
    return true;
}

bool readUnits (const std::string& path, std::map<std::string, std::string>& units, std::string& error)
{
    std::ifstream input (path, std::ios::binary);

    if (! input)
    {
        error = "cannot read " + path;
        return false;
    }

    std::string line;

    for (int number = 1; std::getline (input, line); ++number)
    {
        if (! line.empty() && ! addUnit (line, units))
        {
            error = path + ":" + std::to_string (number) + ": not ID=UNIT: " + line;
            return false;
        }
    }

    return true;
}

using Mender = std::function<bool (const std::string& text, std::string& mended, std::string& error)>;

// Reads the file, mends it and replaces it when the mended text differs.
int mendFile (const std::string& path, const Mender& mend)
{
    std::ifstream input (path, std::ios::binary);

    if (! input)
        return fail ("cannot read " + path);

    std::ostringstream text;
    text << input.rdbuf();

    std::string mended, error;

    if (! mend (text.str(), mended, error))
        return fail (path + ": " + error);

    if (mended == text.str())
        return 0;

    const auto temporary = path + ".mending";
    {
        std::ofstream output (temporary, std::ios::binary | std::ios::trunc);
        output << mended;
        output.close();

        if (! output)
        {
            std::remove (temporary.c_str());
            return fail ("cannot write " + temporary);
        }
    }

    if (std::rename (temporary.c_str(), path.c_str()) != 0)
    {
        std::remove (temporary.c_str());
        return fail ("cannot replace " + path);
    }

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return fail ("usage: brakvel-lv2-fixup BUNDLE --uri URI --class CLASS [--unit ID=UNIT]... [--units-file FILE]");

    const std::string bundle = argv[1];
    brakvel::lv2::DescriptionFixes fixes;

    for (int i = 2; i < argc; ++i)
    {
        const std::string option = argv[i];

        if (i + 1 >= argc)
            return fail ("option " + option + " needs a value");

        const std::string value = argv[++i];

        if (option == "--uri")
            fixes.pluginUri = value;
        else if (option == "--class")
            fixes.pluginClass = value;
        else if (option == "--unit" && addUnit (value, fixes.units))
            continue;
        else if (option == "--units-file")
        {
            std::string error;

            if (! readUnits (value, fixes.units, error))
                return fail (error);
        }
        else
            return fail ("unknown option or malformed value: " + option + " " + value);
    }

    if (fixes.pluginUri.empty() || fixes.pluginClass.empty())
        return fail ("--uri and --class are required");

    const auto mendsDescription = [&fixes] (const std::string& text, std::string& mended, std::string& error)
    { return brakvel::lv2::mendDescription (text, fixes, mended, error); };

    if (const auto status = mendFile (bundle + "/dsp.ttl", mendsDescription); status != 0)
        return status;

    if (std::ifstream (bundle + "/ui.ttl").good())
        return mendFile (bundle + "/ui.ttl", brakvel::lv2::mendUiDescription);

    return 0;
}
