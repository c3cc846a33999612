#pragma once

#include "Knob.h"
#include "LargeKnobLookAndFeel.h"
#include "OutlineKnobLookAndFeel.h"
#include "PolledAttachments.h"
#include "PluginProcessor.h"
#include "RoundedComboBoxLAF.h"

#include <array>

// The fixed 800 x 600 window: two large and eight small knobs with editable value
// labels, the space selector and the picture of the selected space. It binds
// controls to the parameters; the selector's list also offers importing a
// response ("Load a response…", a file dropped on the picture), which the
// processor's importer reads on its own thread.
class BrakvelAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::FileDragAndDropTarget,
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

    // The selector's entries after the thirty spaces.
    static constexpr int loadResponseItem = 1001;
    static constexpr int importedItem = 1002;
    static constexpr int reverseItem = 1003;

    // A file dropped on the space picture is imported (elsewhere it is ignored).
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // What the file chooser of "Load a response…" hands back (none: cancelled).
    void responseChosen (const juce::File& file);

    // The space picture's frame in the editor's pixels.
    juce::Rectangle<float> pictureFrame() const;

    // The line about the last import or restore, as shown (empty: hidden).
    juce::String getResponseMessage() const { return responseMessage; }

private:
    void initializeControls();

    juce::AudioProcessorValueTreeState& valueTreeState;

    juce::Image backgroundImage;

    // in the order of brakvel::knobPlacements
    std::array<brakvel::Knob, brakvel::knobPlacements.size()> knobs;

    // Declared after the components that use them, so they are destroyed first;
    // the destructor detaches them before that.
    std::unique_ptr<LargeKnobLookAndFeel> largeKnobLAF;
    std::unique_ptr<OutlineKnobLookAndFeel> outlineKnobLAF;

    juce::ComboBox spaceBox;
    std::unique_ptr<PolledComboBoxAttachment> spaceAttachment;
    juce::Image spaceImage;
    std::unique_ptr<RoundedComboBoxLAF> comboBoxLAF;

    bool controlsReady = false;

    BrakvelAudioProcessor& audioProcessor;
    brakvel::ResponseImporter& importer;
    // painted along the foot of the picture's frame (no child: the controls stay as they are)
    juce::String responseMessage;
    std::unique_ptr<juce::FileChooser> chooser;
    int shownImportChange = -1;
    // set while the attachment shows the parameter, which is no pick
    bool refreshingSelection = false;

    // The selector's entries after the spaces, for the imported response as it is now.
    void updateResponseItems();
    // The entry of what plays: the imported response or the parameter's space.
    void showPlayingEntry();
    void selectionChanged (const std::function<void()>& setParameter);
    void paintResponseMessage (juce::Graphics& g) const;

    // Shows the parameters' values and the picture of the space the parameter holds, where they changed.
    void timerCallback() override;
    int shownSpaceIndex = -1;
    juce::Image shownPicture; // the imported response's, while it plays

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrakvelAudioProcessorEditor)
};
