#include "Parameters.h"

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
    return text.trim().upToLastOccurrenceOf (unit, false, true).trim().getFloatValue();
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const juce::StringArray& spaceChoices)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Each parameter carries its unit and text conversion, so hosts, the editor's
    // value labels and brakvel-render all show the same text.
    auto addFloat = [&layout] (const char* id, const char* name, float min, float max, float def, const char* unit)
    {
        const juce::String unitText (unit);
        const auto attributes = juce::AudioParameterFloatAttributes()
                                    .withLabel (unit)
                                    .withStringFromValueFunction ([unitText] (float value, int maximumLength)
                                                                  {
                                                                      const auto text = textForValue (value, unitText);
                                                                      return maximumLength > 0 ? text.substring (0, maximumLength) : text; })
                                    .withValueFromStringFunction ([unitText] (const juce::String& text)
                                                                  { return valueForText (text, unitText); });

        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, parameterVersion },
                                                                 name,
                                                                 juce::NormalisableRange<float> (min, max),
                                                                 def,
                                                                 attributes));
    };

    addFloat (ID::reverb, "Reverb", 0.0f, 100.0f, 50.0f, "%");
    addFloat (ID::lofi, "Lo-Fi", 0.0f, 100.0f, 0.0f, "%");
    addFloat (ID::input, "Input", -24.0f, 24.0f, 0.0f, "dB");
    addFloat (ID::predelay, "PreDelay", 1.0f, 200.0f, 20.0f, "ms");
    addFloat (ID::length, "Length", 1.0f, 100.0f, 100.0f, "%");
    addFloat (ID::width, "Width", 0.0f, 100.0f, 100.0f, "%");
    addFloat (ID::preamp, "Preamp", 0.0f, 24.0f, 0.0f, "dB");
    addFloat (ID::noise, "Noise", 0.0f, 100.0f, 0.0f, "%");
    addFloat (ID::flutter, "Flutter", 0.0f, 100.0f, 0.0f, "%");
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ID::space, parameterVersion },
                                                              "Space",
                                                              spaceChoices,
                                                              0));
    addFloat (ID::output, "Output", -24.0f, 24.0f, 0.0f, "dB");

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
    return { reverb->load(), lofi->load(), input->load(), predelay->load(), length->load(), width->load(),
             preamp->load(), noise->load(), flutter->load(), space->load(), output->load() };
}
} // namespace brakvel
