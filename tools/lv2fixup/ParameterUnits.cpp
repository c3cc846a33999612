// brakvel-lv2-units FILE
//
// Writes the LV2 unit of each parameter that has one, "id=units:xx" a line, for
// brakvel-lv2-fixup's --units-file. The units are read from the processor's own
// parameters (their labels, set in source/Parameters.cpp), so they are written
// down once. The file is replaced only when its text changes, so the bundle's
// mending does not run again for nothing.

#include "PluginProcessor.h"

#include <iostream>
#include <map>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "brakvel-lv2-units: " << message << "\n";
    return 1;
}

// The LV2 unit of each label the parameters use.
const std::map<juce::String, juce::String> lv2Units { { "%", "units:pc" }, { "dB", "units:db" }, { "ms", "units:ms" } };
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return fail ("usage: brakvel-lv2-units FILE");

    const juce::ScopedJuceInitialiser_GUI framework;
    juce::String lines;

    {
        BrakvelAudioProcessor processor;

        for (auto* parameter : processor.getParameters())
        {
            const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            const auto label = parameter->getLabel();

            if (ranged == nullptr || label.isEmpty())
                continue;

            const auto unit = lv2Units.find (label);

            if (unit == lv2Units.end())
                return fail ("no LV2 unit for the label \"" + label + "\" of " + ranged->getParameterID());

            lines << ranged->getParameterID() << "=" << unit->second << "\n";
        }
    }

    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));

    if (file.existsAsFile() && file.loadFileAsString() == lines)
        return 0;

    if (! file.replaceWithText (lines, false, false, "\n"))
        return fail ("cannot write " + file.getFullPathName());

    return 0;
}
