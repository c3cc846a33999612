#include "EditorFixture.h"

#include <limits>
#include <thread>

namespace brakvel::test
{
namespace
{
// Counts the gestures and values a host hears from the editor.
struct HostListener : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    int changes = 0, begins = 0, ends = 0;
};
} // namespace

// A host changing values on its audio thread tells the editor nothing: the
// editor looks, and its knobs, labels and selector follow on the message thread.
TEST_F (EditorFixture, ControlsFollowValuesSetOnAnotherThread)
{
    std::thread host ([this]
                      {
                          setParameter (ID::predelay, 150.0f);
                          setParameter (ID::output, -6.0f);
                          setParameter (ID::space, 12.0f); });
    host.join();

    const int predelay = knobIndex ("PreDelay");
    const int output = knobIndex ("Output");
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return knob (predelay).getValue() == 150.0 && knob (output).getValue() == -6.0
                                             && spaceBox().getSelectedId() == 13; }));
    EXPECT_EQ (label (predelay).getText(), "150.00 ms");
    EXPECT_EQ (label (output).getText(), "-6.00 dB");
}

// A value that is not finite leaves the knob where it was.
TEST_F (EditorFixture, ANonFiniteValueLeavesTheKnobAsItWas)
{
    const int reverb = knobIndex ("Reverb");
    processor.apvts.getParameter (ID::reverb)->setValue (std::numeric_limits<float>::quiet_NaN());
    pumpMessages (50);
    EXPECT_EQ (knob (reverb).getValue(), 50.0);
    EXPECT_EQ (label (reverb).getText(), "50.00 %");
}

// The user's changes reach the host as gestures: a typed value or a pick in the
// selector is one gesture each.
TEST_F (EditorFixture, UserChangesReachTheHostAsGestures)
{
    const int width = knobIndex ("Width");
    auto* parameter = processor.apvts.getParameter (ID::width);
    HostListener heard;
    parameter->addListener (&heard);

    label (width).setText ("25", juce::sendNotificationSync);
    EXPECT_EQ (heard.begins, 1);
    EXPECT_EQ (heard.ends, 1);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (ID::width)->load(), 25.0f);
    parameter->removeListener (&heard);

    auto* space = processor.apvts.getParameter (ID::space);
    HostListener spaceHeard;
    space->addListener (&spaceHeard);
    spaceBox().setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (spaceHeard.begins, 1);
    EXPECT_EQ (spaceHeard.ends, 1);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (ID::space)->load(), 4.0f);
    space->removeListener (&spaceHeard);
}
} // namespace brakvel::test
