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
    : AudioProcessorEditor (&p), valueTreeState (tree)
{
    // Served from the image cache when the window is opened again.
    backgroundImage = juce::ImageCache::getFromMemory (BinaryData::background_png, BinaryData::background_pngSize);

    initializeControls();
    setSize (brakvel::layout::editorWidth, brakvel::layout::editorHeight);
}

BrakvelAudioProcessorEditor::~BrakvelAudioProcessorEditor()
{
    stopTimer();

    for (auto& knob : getKnobs())
        knob.slider.setLookAndFeel (nullptr);

    spaceBox.setLookAndFeel (nullptr);
}

std::array<BrakvelAudioProcessorEditor::Knob, BrakvelAudioProcessorEditor::numKnobs>
    BrakvelAudioProcessorEditor::getKnobs()
{
    namespace ID = brakvel::ID;
    namespace layout = brakvel::layout;

    return { {
        { reverbSlider, reverbLabel, reverbAttachment, ID::reverb, layout::reverbKnobBounds },
        { lofiSlider, lofiLabel, lofiAttachment, ID::lofi, layout::lofiKnobBounds },
        { inputSlider, inputLabel, inputAttachment, ID::input, layout::inputKnobBounds },
        { predelaySlider, predelayLabel, predelayAttachment, ID::predelay, layout::predelayKnobBounds },
        { lengthSlider, lengthLabel, lengthAttachment, ID::length, layout::lengthKnobBounds },
        { widthSlider, widthLabel, widthAttachment, ID::width, layout::widthKnobBounds },
        { preampSlider, preampLabel, preampAttachment, ID::preamp, layout::preampKnobBounds },
        { noiseSlider, noiseLabel, noiseAttachment, ID::noise, layout::noiseKnobBounds },
        { flutterSlider, flutterLabel, flutterAttachment, ID::flutter, layout::flutterKnobBounds },
        { outputSlider, outputLabel, outputAttachment, ID::output, layout::outputKnobBounds },
    } };
}

void BrakvelAudioProcessorEditor::initializeControls()
{
    largeKnobLAF = std::make_unique<LargeKnobLookAndFeel>();
    largeKnobLAF->setColour (juce::Slider::thumbColourId, juce::Colours::white);
    largeKnobLAF->setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::transparentWhite);
    largeKnobLAF->setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::transparentWhite);
    outlineKnobLAF = std::make_unique<OutlineKnobLookAndFeel>();

    auto knobs = getKnobs();

    for (int i = 0; i < numKnobs; ++i)
        knobs[(size_t) i].slider.setLookAndFeel (i < numLargeKnobs ? static_cast<juce::LookAndFeel*> (largeKnobLAF.get())
                                                                   : outlineKnobLAF.get());

    auto showKnob = [this] (Knob& knob)
    {
        addAndMakeVisible (knob.slider);
        knob.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

        // Announced by assistive technology together with the value.
        if (auto* parameter = valueTreeState.getParameter (knob.parameterID))
            knob.slider.setTitle (parameter->getName (64));
    };

    auto attach = [this] (Knob& knob)
    {
        if (auto* parameter = valueTreeState.getParameter (knob.parameterID))
            knob.attachment = std::make_unique<SliderAttachment> (*parameter, knob.slider);
    };

    for (int i = 0; i < numLargeKnobs; ++i)
    {
        showKnob (knobs[(size_t) i]);
        attach (knobs[(size_t) i]);
    }

    for (int i = numLargeKnobs; i < numKnobs; ++i)
        showKnob (knobs[(size_t) i]);

    for (int i = numLargeKnobs; i < numKnobs; ++i)
        attach (knobs[(size_t) i]);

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

    auto knobs = getKnobs();

    for (auto& knob : knobs)
        knob.slider.setBounds (knob.bounds);

    for (int i = 0; i < numKnobs; ++i)
    {
        const auto& knob = knobs[(size_t) i];
        knob.label.setBounds (i < numLargeKnobs ? brakvel::layout::largeKnobLabelBounds (knob.slider.getBounds())
                                                : brakvel::layout::smallKnobLabelBounds (knob.slider.getBounds()));
    }

    spaceBox.setBounds (brakvel::layout::spaceBoxBounds);
}

void BrakvelAudioProcessorEditor::paint (juce::Graphics& g)
{
    namespace layout = brakvel::layout;

    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    if (spaceImage.isNull())
        return;

    // The frame is fixed in the background picture's pixels and scales with it.
    const auto sx = (float) getWidth() / layout::artworkWidth;
    const auto sy = (float) getHeight() / layout::artworkHeight;
    const juce::Rectangle<float> frame (layout::frameX * sx,
                                        layout::frameY * sy,
                                        layout::frameSize * sx,
                                        layout::frameSize * sy);
    const auto corner = layout::frameCorner * (sx + sy) / 2.0f;

    juce::Path rounded;
    rounded.addRoundedRectangle (frame.getX(), frame.getY(), frame.getWidth(), frame.getHeight(),
                                 corner, corner, true, true, true, true);

    juce::Graphics::ScopedSaveState clipped (g);
    g.reduceClipRegion (rounded);
    g.drawImage (spaceImage, frame, juce::RectanglePlacement::stretchToFit);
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
    for (auto& knob : getKnobs())
        if (knob.attachment != nullptr)
            knob.attachment->refresh();

    if (spaceAttachment != nullptr)
        spaceAttachment->refresh();

    // Quick changes show only the latest space: a host automating the space
    // faster than pictures decode costs one decode per look at most.
    const auto* space = valueTreeState.getRawParameterValue (brakvel::ID::space);
    const float value = space != nullptr ? space->load() : 0.0f;

    if (std::isfinite (value) && (int) value != shownSpaceIndex)
        updateSpaceImage ((int) value);
}
