#pragma once

#include "PluginProcessor.h"

class BrakvelAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    BrakvelAudioProcessorEditor (BrakvelAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree);
    ~BrakvelAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    BrakvelAudioProcessor& audioProcessor;
    juce::AudioProcessorValueTreeState& valueTreeState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrakvelAudioProcessorEditor)
};
