/*
 * Checks the text beside the editor's knobs and the space selector in both directions: a changed
 * parameter must appear as text, and typed text, double clicks and selector picks must reach the
 * parameter. Knobs and labels are found by title through knobIndex, and the same index picks the
 * parameter's ID in knobParameterIDs. Changes made on the test's own thread are checked right
 * after a synchronous notification, while a change from another thread needs the message loop
 * pumped first. The last test builds its own processor and editor, because the parameter has to be
 * set before the editor exists.
 */
#include "EditorFixture.h"

#include <thread>

namespace brakvel::test
{
TEST_F (EditorFixture, LabelsShowTheDefaultValuesWithTwoDecimalsAndUnit)
{
    const std::vector<std::pair<juce::String, juce::String>> expected {
        { "Reverb", "50.00 %" },
        { "Lo-Fi", "0.00 %" },
        { "Input", "0.00 dB" },
        { "PreDelay", "20.00 ms" },
        { "Length", "100.00 %" },
        { "Width", "100.00 %" },
        { "Preamp", "0.00 dB" },
        { "Noise", "0.00 %" },
        { "Flutter", "0.00 %" },
        { "Output", "0.00 dB" },
    };

    for (const auto& [title, text] : expected)
        EXPECT_EQ (label (knobIndex (title)).getText(), text) << title;
}

TEST_F (EditorFixture, LabelFollowsHostAutomation)
{
    std::thread host ([this]
                      { setParameter (brakvel::ID::input, -6.0f); });
    host.join();

    // The write is finished once the thread is joined, but the label follows only as messages are
    // dispatched, so its text is polled rather than read once.
    EXPECT_TRUE (pumpMessagesUntil ([this]
                                    { return label (knobIndex ("Input")).getText() == "-6.00 dB"; }))
        << label (knobIndex ("Input")).getText();
    // Equal here means within 4 ULPs of a double, so a rounding error the size of a float's would
    // fail.
    EXPECT_DOUBLE_EQ (knob (knobIndex ("Input")).getValue(), -6.0);
}

namespace
{
struct TypedCase
{
    const char* knob;
    const char* typed;
    float value; // what the parameter becomes
    const char* shown; // what the label shows afterwards
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in TypedCase's namespace.
// A failing case then prints as PreDelay <- "35 ms" instead of as raw bytes.
void PrintTo (const TypedCase& c, std::ostream* os) { *os << c.knob << " <- \"" << c.typed << "\""; }

class TypedValue : public EditorFixture,
                   public ::testing::WithParamInterface<TypedCase>
{
};
} // namespace

TEST_P (TypedValue, SetsTheParameterAndReformatsTheLabel)
{
    const auto& typed = GetParam();
    const auto index = knobIndex (typed.knob);
    auto& valueLabel = label (index);

    // The synchronous notification runs the label's listeners before setText returns, so the
    // checks below need no message loop.
    valueLabel.setText (typed.typed, juce::sendNotificationSync);

    const auto* parameter = processor.apvts.getParameter (knobParameterIDs[(size_t) index]);
    ASSERT_NE (parameter, nullptr);
    EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), typed.value, 1.0e-3f);
    EXPECT_EQ (valueLabel.getText(), juce::String (typed.shown));
}

INSTANTIATE_TEST_SUITE_P (
    TypedText,
    TypedValue,
    ::testing::Values (TypedCase { "PreDelay", "35 ms", 35.0f, "35.00 ms" }, // with the suffix
                       TypedCase { "PreDelay", "35ms", 35.0f, "35.00 ms" }, // the unit without its space
                       TypedCase { "PreDelay", "35", 35.0f, "35.00 ms" }, // nothing after the number
                       TypedCase { "PreDelay", "  12.5 ms", 12.5f, "12.50 ms" }, // leading white space
                       TypedCase { "Reverb", "42 % %", 42.0f, "42.00 %" }, // the suffix twice
                       TypedCase { "Input", "-7.25 dB", -7.25f, "-7.25 dB" }, // a sign
                       TypedCase { "Reverb", "loud", 0.0f, "0.00 %" }, // no number: 0
                       TypedCase { "PreDelay", "fast", 1.0f, "1.00 ms" }, // no number: 0, clamped
                       TypedCase { "PreDelay", "500 ms", 200.0f, "200.00 ms" }, // above the range
                       TypedCase { "Output", "-99 dB", -24.0f, "-24.00 dB" }, // below the range
                       TypedCase { "Length", "1e1 %", 10.0f, "10.00 %" })); // an exponent

TEST_F (EditorFixture, DoubleClickReturnsAKnobToItsDefault)
{
    struct Case
    {
        const char* knob;
        double moved;
        const char* defaultText;
    };

    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();

    for (auto c : { Case { "Reverb", 80.0, "50.00 %" }, Case { "PreDelay", 150.0, "20.00 ms" }, Case { "Length", 5.0, "100.00 %" } })
    {
        auto& slider = knob (knobIndex (c.knob));
        slider.setValue (c.moved, juce::sendNotificationSync);
        // The knob must have left its default first, or the double click would prove nothing.
        ASSERT_NE (label (knobIndex (c.knob)).getText(), juce::String (c.defaultText));

        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent doubleClick (mouse, { 10.0f, 10.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider,
                                            now, { 10.0f, 10.0f }, now, 2, false);
        slider.mouseDoubleClick (doubleClick);

        EXPECT_EQ (label (knobIndex (c.knob)).getText(), juce::String (c.defaultText)) << c.knob;
        EXPECT_EQ (slider.getValue(), slider.getDoubleClickReturnValue()) << c.knob;
    }
}

TEST_F (EditorFixture, PickingASpaceSetsTheParameterToItemIdMinusOne)
{
    auto& box = spaceBox();
    // the spaces, then the entry that imports a response
    ASSERT_EQ (box.getNumItems(), numSpaces + 1);
    // Item indices count from 0, so the import entry sits at index numSpaces, right after the last
    // space.
    EXPECT_EQ (box.getItemId (numSpaces), BrakvelAudioProcessorEditor::loadResponseItem);

    for (int i = 0; i < numSpaces; ++i)
    {
        // IDs start at 1 because a ComboBox keeps 0 for "nothing selected".
        EXPECT_EQ (box.getItemId (i), i + 1);
        EXPECT_EQ (box.getItemText (i), BrakvelAudioProcessor::spaceNames[i]);
    }

    box.setSelectedId (12, juce::sendNotificationSync);
    EXPECT_EQ ((int) processor.apvts.getRawParameterValue (brakvel::ID::space)->load(), 11);
}

TEST (EditorOpening, SelectorShowsTheCurrentSpace)
{
    BrakvelAudioProcessor processor;
    auto* space = processor.apvts.getParameter (brakvel::ID::space);
    space->setValueNotifyingHost (space->convertTo0to1 (17.0f));

    BrakvelAudioProcessorEditor editor (processor, processor.apvts);
    // Finds the selector by its place among the editor's children, so adding or reordering
    // components can shift it. Another type at that index gives null and stops the test.
    auto* box = dynamic_cast<juce::ComboBox*> (editor.getChildComponent (20));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getSelectedId(), 18);
    EXPECT_EQ (box->getText(), BrakvelAudioProcessor::spaceNames[17]);
}
} // namespace brakvel::test
