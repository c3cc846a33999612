#include "PluginEditor.h"

#include "EditorLayout.h"
#include "spaces/SpaceCatalogue.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
// A label above its knob: shows the knob's value in the knob's own format and
// sets the knob from typed text.
void linkLabelToSlider (juce::Label& label, juce::Slider& slider)
{
    // Losing the focus commits, so clicking away keeps what was typed.
    label.setEditable (true, true, false);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, juce::Colours::white);

    auto refresh = [&label, &slider]
    {
        const auto value = slider.getValue();
        const auto text = slider.textFromValueFunction != nullptr
                              ? slider.textFromValueFunction (value)
                              : juce::String (value, 2) + slider.getTextValueSuffix();
        label.setText (text, juce::dontSendNotification);
    };

    refresh();
    slider.onValueChange = refresh;

    // The slider clamps (and snaps) the value, the attachment passes it on, and
    // onValueChange rewrites the label in the standard format.
    label.onTextChange = [&label, &slider]
    {
        jassert (slider.valueFromTextFunction != nullptr);
        slider.setValue (slider.valueFromTextFunction (label.getText()), juce::sendNotificationSync);
    };
}
} // namespace

BrakvelAudioProcessorEditor::BrakvelAudioProcessorEditor (BrakvelAudioProcessor& p,
                                                          juce::AudioProcessorValueTreeState& tree)
    : AudioProcessorEditor (&p), valueTreeState (tree), audioProcessor (p), importer (p.getResponseImporter())
{
    // Served from the image cache when the window is opened again.
    backgroundImage = juce::ImageCache::getFromMemory (BinaryData::background_png, BinaryData::background_pngSize);

    initializeControls();
    setSize (brakvel::layout::editorWidth, brakvel::layout::editorHeight);
}

BrakvelAudioProcessorEditor::~BrakvelAudioProcessorEditor()
{
    stopTimer();

    for (auto& knob : knobs)
        knob.slider.setLookAndFeel (nullptr);

    spaceBox.setLookAndFeel (nullptr);
}

void BrakvelAudioProcessorEditor::initializeControls()
{
    largeKnobLAF = std::make_unique<LargeKnobLookAndFeel>();
    largeKnobLAF->setColour (juce::Slider::thumbColourId, juce::Colours::white);
    largeKnobLAF->setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::transparentWhite);
    largeKnobLAF->setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::transparentWhite);
    outlineKnobLAF = std::make_unique<OutlineKnobLookAndFeel>();

    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i].placement = &brakvel::knobPlacements[i];

    for (auto& knob : knobs)
        knob.slider.setLookAndFeel (knob.placement->large ? static_cast<juce::LookAndFeel*> (largeKnobLAF.get())
                                                          : outlineKnobLAF.get());

    for (auto& knob : knobs)
    {
        addAndMakeVisible (knob.slider);
        knob.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

        // The title is announced by assistive technology together with the value.
        if (auto* parameter = valueTreeState.getParameter (knob.placement->parameterID))
        {
            knob.slider.setTitle (parameter->getName (64));
            knob.attachment = std::make_unique<PolledSliderAttachment> (*parameter, knob.slider);
        }
    }

    // The attachments give each knob its parameter's own text conversion: the
    // labels show and read values exactly as the host does.
    for (auto& knob : knobs)
    {
        addAndMakeVisible (knob.label);
        knob.label.setJustificationType (juce::Justification::centred);
        knob.label.setColour (juce::Label::textColourId, juce::Colours::white);
    }

    for (auto& knob : knobs)
        linkLabelToSlider (knob.label, knob.slider);

    spaceBox.addItemList (BrakvelAudioProcessor::spaceNames, 1);
    spaceBox.setJustificationType (juce::Justification::centred);
    if (auto* parameter = valueTreeState.getParameter (brakvel::ID::space))
        spaceBox.setTitle (parameter->getName (64));
    addAndMakeVisible (spaceBox);

    if (auto* parameter = valueTreeState.getParameter (brakvel::ID::space))
        spaceAttachment = std::make_unique<PolledComboBoxAttachment> (*parameter, spaceBox);

    // the attachment sets the parameter for a space; the entries after the spaces are the editor's
    spaceBox.onChange = [this, setParameter = spaceBox.onChange]
    { selectionChanged (setParameter); };

    updateResponseItems();

    if (const auto* space = valueTreeState.getRawParameterValue (brakvel::ID::space))
        spaceBox.setSelectedId ((int) (1.0f + space->load()), juce::dontSendNotification);

    // The picture is there before the first paint.
    updateSpaceImage (spaceBox.getSelectedId() - 1);

    comboBoxLAF = std::make_unique<RoundedComboBoxLAF>();
    spaceBox.setLookAndFeel (comboBoxLAF.get());
    spaceBox.setColour (juce::ComboBox::backgroundColourId, juce::Colours::white);
    spaceBox.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    spaceBox.setColour (juce::ComboBox::textColourId, juce::Colours::black);

    setSize (brakvel::layout::editorWidth, brakvel::layout::editorHeight);
    controlsReady = true;
    resized();

    startTimerHz (parameterWatchHz);
}

void BrakvelAudioProcessorEditor::resized()
{
    if (! controlsReady)
        return;

    for (auto& knob : knobs)
        knob.slider.setBounds (*knob.placement->bounds);

    for (auto& knob : knobs)
        knob.label.setBounds (knob.placement->labelBounds());

    spaceBox.setBounds (brakvel::layout::spaceBoxBounds);
}

juce::Rectangle<float> BrakvelAudioProcessorEditor::pictureFrame() const
{
    namespace layout = brakvel::layout;
    // The frame is fixed in the background picture's pixels and scales with it.
    const auto sx = (float) getWidth() / layout::artworkWidth;
    const auto sy = (float) getHeight() / layout::artworkHeight;
    return { layout::frameX * sx, layout::frameY * sy, layout::frameSize * sx, layout::frameSize * sy };
}

void BrakvelAudioProcessorEditor::paint (juce::Graphics& g)
{
    namespace layout = brakvel::layout;

    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    const auto& picture = shownPicture.isValid() ? shownPicture : spaceImage;

    if (picture.isNull())
    {
        paintResponseMessage (g);
        return;
    }

    const auto sx = (float) getWidth() / layout::artworkWidth;
    const auto sy = (float) getHeight() / layout::artworkHeight;
    const auto frame = pictureFrame();
    const auto corner = layout::frameCorner * (sx + sy) / 2.0f;

    juce::Path rounded;
    rounded.addRoundedRectangle (frame.getX(), frame.getY(), frame.getWidth(), frame.getHeight(),
                                 corner, corner, true, true, true, true);

    {
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (rounded);
        g.drawImage (picture, frame, juce::RectanglePlacement::stretchToFit);
    }

    paintResponseMessage (g);
}

void BrakvelAudioProcessorEditor::paintResponseMessage (juce::Graphics& g) const
{
    if (responseMessage.isEmpty())
        return;

    // along the foot of the picture's frame, on a dark band
    const auto band = pictureFrame().reduced (12.0f, 0.0f).removeFromBottom (52.0f).withTrimmedBottom (10.0f);
    g.setColour (juce::Colour (0xdd031211));
    g.fillRoundedRectangle (band, 6.0f);
    g.setColour (juce::Colours::white);
    g.setFont (13.0f);
    g.drawFittedText (responseMessage, band.reduced (8.0f, 2.0f).toNearestInt(), juce::Justification::centred, 2, 0.8f);
}

void BrakvelAudioProcessorEditor::updateSpaceImage (int index)
{
    shownSpaceIndex = index;

    // Through the framework's image cache: a host sweeping the space would otherwise
    // have the message thread decode a megapixel picture for every change.
    int size = 0;

    if (const auto* data = brakvel::findArtwork (index, size))
        spaceImage = juce::ImageCache::getFromMemory (data, size);
    else
        spaceImage = {};

    repaint();
}

void BrakvelAudioProcessorEditor::timerCallback()
{
    for (auto& knob : knobs)
        if (knob.attachment != nullptr)
            knob.attachment->refresh();

    if (spaceAttachment != nullptr)
    {
        const juce::ScopedValueSetter<bool> guard (refreshingSelection, true);
        spaceAttachment->refresh();
    }

    if (importer.getChangeCount() != shownImportChange)
        updateResponseItems();

    // Quick changes show only the latest space: a host automating the space
    // faster than pictures decode costs one decode per look at most.
    showPlayingEntry();
}

//==============================================================================
void BrakvelAudioProcessorEditor::selectionChanged (const std::function<void()>& setParameter)
{
    const int id = spaceBox.getSelectedId();

    if (refreshingSelection || id == 0)
    {
        if (setParameter != nullptr)
            setParameter();
        return;
    }

    if (id == loadResponseItem)
    {
        chooser = std::make_unique<juce::FileChooser> ("Load a response", juce::File(), "*.wav;*.wave;*.aif;*.aiff;*.aifc;*.flac;*.ogg");
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safeThis = juce::Component::SafePointer<BrakvelAudioProcessorEditor> (this)] (const juce::FileChooser& fc)
                              {
                                  if (safeThis != nullptr)
                                      safeThis->responseChosen (fc.getResult());
                              });
    }
    else if (id == importedItem)
    {
        importer.pickImported();
    }
    else if (id == reverseItem)
    {
        if (const auto response = importer.getResponse())
            importer.setReversed (! response->reversed);
    }
    else
    {
        // a space; the one the parameter holds switches back from the imported
        // response. The picture follows the parameter at the next look.
        audioProcessor.pickSpace (id - 1);
        return;
    }

    // the entry and picture of what plays, not the command just picked
    showPlayingEntry();
}

void BrakvelAudioProcessorEditor::responseChosen (const juce::File& file)
{
    if (file != juce::File())
        importer.importFile (file);
}

bool BrakvelAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files.size() == 1;
}

void BrakvelAudioProcessorEditor::filesDropped (const juce::StringArray& files, int x, int y)
{
    if (files.size() == 1 && pictureFrame().contains ((float) x, (float) y))
        importer.importFile (juce::File (files[0]));
}

void BrakvelAudioProcessorEditor::updateResponseItems()
{
    shownImportChange = importer.getChangeCount();
    const auto response = importer.getResponse();
    auto* menu = spaceBox.getRootMenu();

    // the thirty spaces stay; what follows them is rebuilt
    spaceBox.clear (juce::dontSendNotification);
    spaceBox.addItemList (BrakvelAudioProcessor::spaceNames, 1);
    spaceBox.addSeparator();
    spaceBox.addItem (juce::String::fromUTF8 ("Load a response\xe2\x80\xa6"), loadResponseItem);

    if (response != nullptr)
    {
        spaceBox.addItem (response->name, importedItem);
        menu->addItem (juce::PopupMenu::Item ("Reverse").setID (reverseItem).setTicked (response->reversed));
    }

    responseMessage = importer.getMessage();
    shownPicture = {};
    shownSpaceIndex = -2; // shown again below
    showPlayingEntry();
}

void BrakvelAudioProcessorEditor::showPlayingEntry()
{
    if (importer.isPlaying() && importer.getResponse() != nullptr)
    {
        if (spaceBox.getSelectedId() != importedItem)
            spaceBox.setSelectedId (importedItem, juce::dontSendNotification);

        if (shownSpaceIndex != brakvel::SpaceLoader::importedSpace)
        {
            shownSpaceIndex = brakvel::SpaceLoader::importedSpace;
            shownPicture = importer.getPicture();
            repaint();
        }

        return;
    }

    const auto* space = valueTreeState.getRawParameterValue (brakvel::ID::space);
    const float value = space != nullptr ? space->load() : 0.0f;

    if (! std::isfinite (value))
        return;

    if (spaceBox.getSelectedId() != (int) value + 1)
        spaceBox.setSelectedId ((int) value + 1, juce::dontSendNotification);

    if (shownPicture.isValid() || (int) value != shownSpaceIndex)
    {
        shownPicture = {};
        updateSpaceImage ((int) value);
    }
}
