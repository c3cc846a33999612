#include "PluginEditor.h"

BrakvelAudioProcessorEditor::BrakvelAudioProcessorEditor (BrakvelAudioProcessor& p, juce::AudioProcessorValueTreeState& tree)
    : AudioProcessorEditor (&p), audioProcessor (p), valueTreeState (tree)
{
    setSize (800, 600);
}

BrakvelAudioProcessorEditor::~BrakvelAudioProcessorEditor() = default;

void BrakvelAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void BrakvelAudioProcessorEditor::resized() {}
