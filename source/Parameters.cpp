/*
 * Turns the parameter table into the plug-in's JUCE parameters and carries their values towards
 * the audio code. createParameterLayout runs while the processor's tree is being constructed;
 * ParameterReader then looks up that tree's atomics, so the tree must hold every ID in the table.
 * read() copies the values raw, and FiniteParameterValues::apply makes such a copy finite and in
 * range, remembering the last good value of each parameter between calls.
 */
#include "Parameters.h"

#include <cmath>
#include <string_view>

namespace brakvel
{
namespace
{
// "20.00 ms": two decimals and the unit, as hosts and the editor's labels show it.
juce::String textForValue (float plainValue, const juce::String& unit)
{
    return juce::String::formatted ("%.2f", (double) plainValue) + " " + unit;
}

// "20", "20 ms" and "20ms" all read 20: the number in front, the unit may follow.
float valueForText (const juce::String& text, const juce::String& unit)
{
    // The unit is matched in any case and text without it is kept whole, so "20 MS" gives 20 too.
    // Text with no number in front reads as 0.
    return text.trim().upToLastOccurrenceOf (unit, false, true).trim().getFloatValue();
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const juce::StringArray& spaceChoices)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Each parameter carries its unit and text conversion, so hosts, the editor's
    // value labels and brakvel-render all show the same text.
    auto addFloat = [&layout] (const ParameterSpec& spec)
    {
        // Both lambdas capture this by value, since they live on in the parameter after this call
        // returns.
        const juce::String unitText (spec.unit);
        const auto attributes = juce::AudioParameterFloatAttributes()
                                    .withLabel (spec.unit)
                                    .withStringFromValueFunction ([unitText] (float value, int maximumLength)
                                                                  {
                                                                      const auto text = textForValue (value, unitText);
                                                                      // A limit of 0 or less means no cut; with 5, "20.00
                                                                      // ms" becomes "20.00".
                                                                      return maximumLength > 0 ? text.substring (0, maximumLength) : text; })
                                    .withValueFromStringFunction ([unitText] (const juce::String& text)
                                                                  { return valueForText (text, unitText); });

        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { spec.id, parameterVersion },
                                                                 spec.name,
                                                                 juce::NormalisableRange<float> (spec.minimum, spec.maximum),
                                                                 spec.defaultValue,
                                                                 attributes));
    };

    for (const auto& spec : parameterSpecs)
    {
        // Compares characters, where == on two plain pointers would compare addresses. The choice
        // takes its range from spaceChoices, not from the table.
        if (std::string_view (spec.id) == ID::space)
            layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ID::space, parameterVersion },
                                                                      spec.name,
                                                                      spaceChoices,
                                                                      (int) spec.defaultValue));
        else
            addFloat (spec);
    }

    return layout;
}

ParameterReader::ParameterReader (juce::AudioProcessorValueTreeState& tree)
{
    for (size_t i = 0; i < parameterSpecs.size(); ++i)
    {
        // The tree owns these atomics and must outlive the reader.
        values[i] = tree.getRawParameterValue (parameterSpecs[i].id);
        jassert (values[i] != nullptr);
    }
}

ParameterValues ParameterReader::read() const noexcept
{
    // Each load is atomic, the set is not: a change arriving midway can mix old and new values.
    ParameterValues plain {};
    for (size_t i = 0; i < parameterSpecs.size(); ++i)
        plain.*(parameterSpecs[i].value) = values[i]->load();
    return plain;
}

FiniteParameterValues::FiniteParameterValues() noexcept
{
    for (const auto& spec : parameterSpecs)
        lastFinite.*(spec.value) = spec.defaultValue;
}

ParameterValues FiniteParameterValues::apply (const ParameterValues& raw) noexcept
{
    for (const auto& spec : parameterSpecs)
    {
        const float value = raw.*(spec.value);

        // An infinity is held back, not clamped: after an Input of 6, infinity leaves 6, while 30
        // is stored as 24.
        if (std::isfinite (value))
            lastFinite.*(spec.value) = juce::jlimit (spec.minimum, spec.maximum, value);
    }

    return lastFinite;
}
} // namespace brakvel
