// The text every parameter gives a host for its value and its unit, and how it
// reads text typed into a host's field.

#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// The id must belong to a parameter of the processor: getParameter returns null for any other, and
// the result is dereferenced without a check.
juce::RangedAudioParameter& parameter (BrakvelAudioProcessor& processor, const char* id)
{
    return *processor.apvts.getParameter (id);
}

struct UnitCase
{
    const char* id;
    // Empty for a parameter without a unit, as for the space choice.
    const char* unit;
};

const UnitCase units[] = {
    { "reverb", "%" },
    { "lofi", "%" },
    { "input", "dB" },
    { "predelay", "ms" },
    { "length", "%" },
    { "width", "%" },
    { "preamp", "dB" },
    { "noise", "%" },
    { "flutter", "%" },
    { "space", "" },
    { "output", "dB" },
};

struct TextCase
{
    const char* id;
    // In the parameter's own units, not from 0 to 1; for the space it is the index of the choice.
    float plain;
    const char* text;
};

// Numbers are rounded to two decimals, so 12.345 reads as 12.35, while a space reads as its name.
const TextCase texts[] = {
    { "predelay", 20.0f, "20.00 ms" },
    { "predelay", 1.0f, "1.00 ms" },
    { "predelay", 200.0f, "200.00 ms" },
    { "input", -6.0f, "-6.00 dB" },
    { "output", -24.0f, "-24.00 dB" },
    { "preamp", 24.0f, "24.00 dB" },
    { "reverb", 50.0f, "50.00 %" },
    { "length", 12.345f, "12.35 %" },
    { "flutter", 0.0f, "0.00 %" },
    { "space", 0.0f, "Shallow Cave" },
    { "space", 26.0f, "Glass Vase" },
};

struct TypedCase
{
    const char* id;
    const char* typed;
    float plain;
};

// The unit may be missing, joined to the number or set off by blanks. A number outside the range
// goes to the nearer end, as -5 % does to 0.
const TypedCase typed[] = {
    { "predelay", "20", 20.0f },
    { "predelay", "20 ms", 20.0f },
    { "predelay", "20ms", 20.0f },
    { "predelay", " 35.5 ms ", 35.5f },
    { "predelay", "500 ms", 200.0f }, // limited to the range
    { "input", "-6 dB", -6.0f },
    { "output", "-6dB", -6.0f },
    { "preamp", "3.25", 3.25f },
    { "reverb", "50%", 50.0f },
    { "reverb", "50 %", 50.0f },
    { "lofi", "-5 %", 0.0f },
    { "space", "Glass Vase", 26.0f },
};
} // namespace

TEST (ParameterText, EachParameterCarriesItsUnit)
{
    BrakvelAudioProcessor processor;

    for (const auto& c : units)
        EXPECT_EQ (parameter (processor, c.id).getLabel(), c.unit) << c.id;
}

TEST (ParameterText, ValuesReadAsTheEditorShowsThem)
{
    BrakvelAudioProcessor processor;

    for (const auto& c : texts)
    {
        auto& p = parameter (processor, c.id);
        // getText expects a value from 0 to 1, hence the conversion. The limit of 128 characters
        // is longer than any text in the table, so nothing is cut off here.
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.plain), 128), c.text) << c.id << " " << c.plain;
        // a host that asks for a shorter number gets the front of it
        if (juce::String (c.id) != "space")
        {
            // With four characters, 20.00 ms becomes 20.0 and -24.00 dB becomes -24. with its
            // point.
            EXPECT_EQ (p.getText (p.convertTo0to1 (c.plain), 4), juce::String (c.text).substring (0, 4)) << c.id;
        }
    }
}

TEST (ParameterText, TypedTextReadsAsTheEditorReadsIt)
{
    BrakvelAudioProcessor processor;

    for (const auto& c : typed)
    {
        auto& p = parameter (processor, c.id);
        // getValueForText answers from 0 to 1, so the result is turned back into plain units; the
        // tolerance covers float rounding on the way.
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (c.typed)), c.plain, 1.0e-4f) << c.id << " '" << c.typed << "'";
    }
}
