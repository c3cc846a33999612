#include "Parameters.h"

namespace brakvel
{
juce::String unitFor (const juce::String& parameterID)
{
    if (parameterID == ID::input || parameterID == ID::output || parameterID == ID::preamp)
        return "dB";
    if (parameterID == ID::predelay)
        return "ms";
    if (parameterID == ID::space)
        return {};
    return "%";
}

juce::String textForValue (float plainValue, const juce::String& unit)
{
    const auto number = juce::String::formatted ("%.2f", (double) plainValue);
    return unit.isEmpty() ? number : number + " " + unit;
}

float valueForText (const juce::String& text, const juce::String& unit)
{
    // the number in front; the unit, with or without a space, may follow
    return text.trim().upToLastOccurrenceOf (unit, false, true).trim().getFloatValue();
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const juce::StringArray& spaceChoices)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto addFloat = [&layout] (const char* id, const char* name, float min, float max, float def)
    {
        const auto unit = unitFor (id);
        const auto attributes = juce::AudioParameterFloatAttributes()
                                    .withLabel (unit)
                                    .withStringFromValueFunction ([unit] (float value, int maximumLength)
                                                                  {
                                                                      const auto text = textForValue (value, unit);
                                                                      return maximumLength > 0 ? text.substring (0, maximumLength) : text;
                                                                  })
                                    .withValueFromStringFunction ([unit] (const juce::String& text)
                                                                  { return valueForText (text, unit); });

        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, parameterVersion },
                                                                 name,
                                                                 juce::NormalisableRange<float> (min, max),
                                                                 def,
                                                                 attributes));
    };

    addFloat (ID::reverb, "Reverb", 0.0f, 100.0f, 50.0f);
    addFloat (ID::lofi, "Lo-Fi", 0.0f, 100.0f, 0.0f);
    addFloat (ID::input, "Input", -24.0f, 24.0f, 0.0f);
    addFloat (ID::predelay, "PreDelay", 1.0f, 200.0f, 20.0f);
    addFloat (ID::length, "Length", 1.0f, 100.0f, 100.0f);
    addFloat (ID::width, "Width", 0.0f, 100.0f, 100.0f);
    addFloat (ID::preamp, "Preamp", 0.0f, 24.0f, 0.0f);
    addFloat (ID::noise, "Noise", 0.0f, 100.0f, 0.0f);
    addFloat (ID::flutter, "Flutter", 0.0f, 100.0f, 0.0f);
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ID::space, parameterVersion },
                                                              "Space",
                                                              spaceChoices,
                                                              0));
    addFloat (ID::output, "Output", -24.0f, 24.0f, 0.0f);

    return layout;
}

ParameterReader::ParameterReader (juce::AudioProcessorValueTreeState& tree)
    : reverb (tree.getRawParameterValue (ID::reverb)),
      lofi (tree.getRawParameterValue (ID::lofi)),
      input (tree.getRawParameterValue (ID::input)),
      predelay (tree.getRawParameterValue (ID::predelay)),
      length (tree.getRawParameterValue (ID::length)),
      width (tree.getRawParameterValue (ID::width)),
      preamp (tree.getRawParameterValue (ID::preamp)),
      noise (tree.getRawParameterValue (ID::noise)),
      flutter (tree.getRawParameterValue (ID::flutter)),
      space (tree.getRawParameterValue (ID::space)),
      output (tree.getRawParameterValue (ID::output))
{
    jassert (reverb && lofi && input && predelay && length && width && preamp && noise && flutter && space && output);
}

ParameterValues ParameterReader::read() const noexcept
{
    return { reverb->load(), lofi->load(),    input->load(),   predelay->load(), length->load(), width->load(),
             preamp->load(), noise->load(),   flutter->load(), space->load(),    output->load() };
}
} // namespace brakvel
