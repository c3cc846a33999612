// brakvel-lv2-units FILE
//
// Writes the LV2 unit of each parameter that has one, "id=units:xx" a line, in
// host order, for brakvel-lv2-fixup's --units-file. The units are read from the
// plug-in's parameter table (source/Parameters.h), which also gives the
// parameters their labels, so they are written down once. The file is replaced
// only when its text changes, so the bundle's mending does not run again for nothing.

#include "Parameters.h"

#include <iostream>
#include <map>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "brakvel-lv2-units: " << message << "\n";
    return 1;
}

// The LV2 unit of each unit the parameters use.
const std::map<juce::String, juce::String> lv2Units { { "%", "units:pc" }, { "dB", "units:db" }, { "ms", "units:ms" } };
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return fail ("usage: brakvel-lv2-units FILE");

    juce::String lines;

    for (const auto& spec : brakvel::parameterSpecs)
    {
        const juce::String unit (spec.unit);

        if (unit.isEmpty())
            continue;

        const auto lv2Unit = lv2Units.find (unit);

        if (lv2Unit == lv2Units.end())
            return fail ("no LV2 unit for the unit \"" + unit + "\" of " + spec.id);

        lines << spec.id << "=" << lv2Unit->second << "\n";
    }

    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));

    if (file.existsAsFile() && file.loadFileAsString() == lines)
        return 0;

    if (! file.replaceWithText (lines, false, false, "\n"))
        return fail ("cannot write " + file.getFullPathName());

    return 0;
}
