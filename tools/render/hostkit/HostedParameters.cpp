/*
 * Learns the plug-in's parameters from the host's side and converts between plain units and the
 * normalised 0..1 values the host passes on. The constructor fills the list by matching host IDs
 * against parameterOrder, and the lookups and parsing then read that list. find returns pointers
 * into it, so they must not outlive it. A value given as text goes through parseValue to a plain
 * number, and set normalises it for the plug-in.
 */
#include "HostedParameters.h"

#include "EditDistance.h"
#include "Parameters.h"

namespace brakvel::host
{
namespace
{
float parseNumber (const juce::String& text, bool& ok)
{
    const auto trimmed = text.trim();
    // getFloatValue gives 0 for text that holds no number, so ok is what tells such text from a
    // real zero.
    ok = trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789.-+eE") && trimmed.containsAnyOf ("0123456789");
    return trimmed.getFloatValue();
}
} // namespace

juce::uint32 vst3ParameterIdFor (const juce::String& parameterId)
{
    // JUCE's VST3 client hashes the ID and clears the top bit for hosts that
    // dislike negative IDs
    return (juce::uint32) parameterId.hashCode() & 0x7fffffffu;
}

float HostedParameter::toNormalised (float plain) const
{
    // Choices lie at equal steps: index 3 of 5 is 3 / 4 = 0.75. A single choice has no steps, and
    // returning 0 avoids dividing by zero.
    if (isChoice())
        return choices.size() > 1 ? plain / (float) (choices.size() - 1) : 0.0f;

    // Brakvel's ranges are linear
    return juce::jlimit (0.0f, 1.0f, (plain - minimum) / (maximum - minimum));
}

float HostedParameter::toPlain (float normalised) const
{
    // Rounding brings back a whole index when the normalised value is slightly off: with 5
    // choices, 0.74 * 4 = 2.96 becomes 3.
    if (isChoice())
        return (float) juce::roundToInt (normalised * (float) (choices.size() - 1));

    return minimum + normalised * (maximum - minimum);
}

juce::String HostedParameter::formatPlain (float plain) const
{
    if (isChoice())
        return juce::String (juce::roundToInt (plain));

    // Two decimals guarantee a point, so the zeros trimmed first are those after it: 12.50 becomes
    // 12.5, and 40.00 becomes 40. and then 40.
    return juce::String (plain, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

HostedParameters::HostedParameters (juce::AudioPluginInstance& instance)
{
    for (auto* parameter : instance.getParameters())
    {
        const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);

        if (hosted == nullptr)
            continue;

        // VST3: the parameter ID as a decimal string; LV2: the parameter's URI,
        // the plug-in's URI, ':' and the ID
        const auto hostId = hosted->getParameterID();
        const auto vst3Id = (juce::uint32) hostId.getLargeIntValue();

        for (const auto* id : parameterOrder)
        {
            // A hash cannot be turned back into an ID, so the known IDs are hashed and compared
            // instead. In the URI test, the ':' stops an ID from matching the end of a longer one.
            // A host parameter that matches no known ID is left out of the list.
            if (! (hostId.containsOnly ("0123456789") && vst3ParameterIdFor (id) == vst3Id)
                && ! hostId.endsWith (juce::String (":") + id))
                continue;

            HostedParameter entry;
            entry.id = id;
            entry.name = parameter->getName (64);
            // the unit the plug-in gives the host (none for a choice)
            entry.unit = parameter->getLabel();
            entry.parameter = parameter;

            if (parameter->isDiscrete())
            {
                const int steps = parameter->getNumSteps();

                // Asks for the text at the normalised position of each step; four steps give 0,
                // 1/3, 2/3 and 1.
                for (int i = 0; i < steps; ++i)
                    entry.choices.add (parameter->getText ((float) i / (float) juce::jmax (1, steps - 1), 128));

                entry.minimum = 0.0f;
                entry.maximum = (float) (steps - 1);
            }
            else
            {
                // the controller's texts at both ends of the range ("1.00 ms") carry the plain limits
                entry.minimum = parameter->getText (0.0f, 64).getFloatValue();
                entry.maximum = parameter->getText (1.0f, 64).getFloatValue();
            }

            // toPlain reads the choices and limits, so this must come after they are filled in.
            entry.defaultValue = entry.toPlain (parameter->getDefaultValue());
            parameters.push_back (entry);
        }
    }

    // host order is the plug-in's declared order
    std::sort (parameters.begin(), parameters.end(), [] (const auto& a, const auto& b)
               { return a.parameter->getParameterIndex() < b.parameter->getParameterIndex(); });
}

const HostedParameter* HostedParameters::find (const juce::String& id) const
{
    for (const auto& parameter : parameters)
        if (parameter.id.equalsIgnoreCase (id.trim()))
            return &parameter;

    return nullptr;
}

juce::StringArray HostedParameters::ids() const
{
    juce::StringArray result;

    for (const auto& parameter : parameters)
        result.add (parameter.id);

    return result;
}

juce::StringArray HostedParameters::spaceNames() const
{
    if (const auto* space = find (ID::space))
        return space->choices;

    return {};
}

int HostedParameters::findSpace (const juce::String& nameOrIndex) const
{
    const auto names = spaceNames();
    bool isNumber = false;
    const auto number = parseNumber (nameOrIndex, isNumber);

    // Text that reads as a number is taken as an index and never tried as a name. It must be
    // whole: 2.5 is cut to 2, which no longer equals 2.5, and gives -1.
    if (isNumber)
    {
        const int index = (int) number;
        return (float) index == number && index >= 0 && index < names.size() ? index : -1;
    }

    const auto wanted = nameOrIndex.trim().replaceCharacter ('_', ' ');

    for (int i = 0; i < names.size(); ++i)
        if (names[i].equalsIgnoreCase (wanted))
            return i;

    return -1;
}

juce::String HostedParameters::parseValue (const HostedParameter& parameter, const juce::String& text, float& plain) const
{
    if (parameter.isChoice())
    {
        const int index = findSpace (text);

        if (index >= 0)
        {
            plain = (float) index;
            return {};
        }

        // The same '_' for ' ' swap as in findSpace, so an underscore does not count as a typing
        // error in the distance.
        const auto suggestions = closestMatches (text.replaceCharacter ('_', ' '), parameter.choices, 3);
        return "unknown space '" + text + "' (did you mean " + suggestions.joinIntoString (", ")
               + "? --list-spaces shows all " + juce::String (parameter.choices.size()) + ")";
    }

    // the unit may follow the number, as the plug-in's own text has it ("50%", "40 ms", "-6 dB")
    auto number = text.trim();

    if (parameter.unit.isNotEmpty() && number.endsWithIgnoreCase (parameter.unit))
        number = number.dropLastCharacters (parameter.unit.length()).trimEnd();

    bool ok = false;
    const auto value = parseNumber (number, ok);

    if (! ok)
        return "'" + text + "' is not a number for " + parameter.id + (parameter.unit.isNotEmpty() ? " (in " + parameter.unit + ")" : juce::String());

    // A value out of range is refused here because toNormalised would silently clamp it to the
    // nearest limit. plain is written only on success.
    if (value < parameter.minimum || value > parameter.maximum)
        return parameter.id + " " + text + " is outside its range " + parameter.formatPlain (parameter.minimum) + " to "
               + parameter.formatPlain (parameter.maximum) + " " + parameter.unit;

    plain = value;
    return {};
}

void HostedParameters::set (const HostedParameter& parameter, float plain)
{
    parameter.parameter->setValueNotifyingHost (parameter.toNormalised (plain));
}
} // namespace brakvel::host
