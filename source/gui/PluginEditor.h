#pragma once

#include "LargeKnobLookAndFeel.h"
#include "OutlineKnobLookAndFeel.h"
#include "PolledAttachments.h"
#include "PluginProcessor.h"
#include "RoundedComboBoxLAF.h"

#include <array>

// The fixed 800 x 600 window: two large and eight small knobs with editable value
// labels, the space selector and the picture of the selected space. It only binds
// controls to the parameters; loading responses is the processor's business.
class BrakvelAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    private juce::Timer
{
public:
    BrakvelAudioProcessorEditor (BrakvelAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree);
    ~BrakvelAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Shows the picture of space `index`, or none for an index outside the
    // catalogue. Message thread only.
    void updateSpaceImage (int index);

    // How often the editor looks at the parameters to show their values and the
    // space's picture (a host may change them on its audio thread, which must not
    // be asked to post anything).
    static constexpr int parameterWatchHz = 60;

private:
    using SliderAttachment = PolledSliderAttachment;

    // One knob with everything that belongs to it, in knob order.
    struct Knob
    {
        juce::Slider& slider;
        juce::Label& label;
        std::unique_ptr<SliderAttachment>& attachment;
        const char* parameterID;
        const juce::Rectangle<int>& bounds;
    };

    static constexpr int numKnobs = 10;
    static constexpr int numLargeKnobs = 2;

    std::array<Knob, numKnobs> getKnobs();
    void initializeControls();

    juce::AudioProcessorValueTreeState& valueTreeState;

    juce::Image backgroundImage;

    juce::Slider reverbSlider, lofiSlider, inputSlider, predelaySlider, lengthSlider, widthSlider, preampSlider,
        noiseSlider, flutterSlider, outputSlider;
    juce::Label reverbLabel, lofiLabel, inputLabel, predelayLabel, lengthLabel, widthLabel, preampLabel, noiseLabel,
        flutterLabel, outputLabel;
    std::unique_ptr<SliderAttachment> reverbAttachment, lofiAttachment, inputAttachment, predelayAttachment,
        lengthAttachment, widthAttachment, preampAttachment, noiseAttachment, flutterAttachment, outputAttachment;

    // Declared after the components that use them, so they are destroyed first;
    // the destructor detaches them before that.
    std::unique_ptr<LargeKnobLookAndFeel> largeKnobLAF;
    std::unique_ptr<OutlineKnobLookAndFeel> outlineKnobLAF;

    juce::ComboBox spaceBox;
    std::unique_ptr<PolledComboBoxAttachment> spaceAttachment;
    juce::Image spaceImage;
    std::unique_ptr<RoundedComboBoxLAF> comboBoxLAF;

    bool controlsReady = false;

    // Shows the parameters' values and the picture of the space the parameter holds, where they changed.
    void timerCallback() override;
    int shownSpaceIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrakvelAudioProcessorEditor)
};
