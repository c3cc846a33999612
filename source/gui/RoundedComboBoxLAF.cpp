#include "RoundedComboBoxLAF.h"

// The box looks the same pressed, focused or disabled, so only its size matters.
void RoundedComboBoxLAF::drawComboBox (juce::Graphics& g,
                                       int width,
                                       int height,
                                       bool,
                                       int,
                                       int,
                                       int,
                                       int,
                                       juce::ComboBox&)
{
    const auto w = (float) width;
    const auto h = (float) height;

    g.setColour (juce::Colours::white);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 10.0f);

    // The chevron scales with the height: its tip sits h / 2 from the right edge.
    juce::Path chevron;
    chevron.startNewSubPath (w - 0.7f * h, 0.4f * h);
    chevron.lineTo (w - 0.5f * h, 0.6f * h);
    chevron.lineTo (w - 0.3f * h, 0.4f * h);

    g.setColour (juce::Colours::black);
    g.strokePath (chevron, juce::PathStrokeType (2.0f));
}
