/*
 * Checks which channel layouts the processor takes by three routes: the framework's check, a real
 * layout change, and the processor's own check called directly. One helper turns the table rows
 * into JUCE layouts, and each answer is compared with the expected one. The first and last tables
 * share layouts with a second input bus but expect different answers, because the framework's
 * check counts the buses first.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

// Buses are listed in order, the main one first. An empty list means no bus at all, while a
// disabled set is a bus that exists with zero channels, so the two are separate cases.
struct LayoutCase
{
    const char* what;
    std::vector<Set> inputs, outputs;
    bool accepted;
};

// Reads only the two bus lists, so a caller that needs just the layout can leave the name empty.
juce::AudioProcessor::BusesLayout makeLayout (const LayoutCase& c)
{
    juce::AudioProcessor::BusesLayout layout;
    for (const auto& set : c.inputs)
        layout.inputBuses.add (set);
    for (const auto& set : c.outputs)
        layout.outputBuses.add (set);
    return layout;
}
} // namespace

TEST (BusLayouts, AcceptsStereoOrMonoInWithStereoOutOnly)
{
    const LayoutCase cases[] = {
        { "stereo/stereo", { Set::stereo() }, { Set::stereo() }, true },
        { "mono/stereo", { Set::mono() }, { Set::stereo() }, true },
        { "mono/mono", { Set::mono() }, { Set::mono() }, false },
        { "stereo/mono", { Set::stereo() }, { Set::mono() }, false },
        { "stereo/5.1", { Set::stereo() }, { Set::create5point1() }, false },
        { "stereo/quad", { Set::stereo() }, { Set::quadraphonic() }, false },
        { "no input bus", {}, { Set::stereo() }, false },
        { "disabled input", { Set::disabled() }, { Set::stereo() }, false },
        { "no output bus", { Set::stereo() }, {}, false },
        { "5.1 in", { Set::create5point1() }, { Set::stereo() }, false },
        // there is one input bus: a layout with a second is declined whatever it holds
        { "second input disabled", { Set::stereo(), Set::disabled() }, { Set::stereo() }, false },
        { "second input mono", { Set::mono(), Set::mono() }, { Set::stereo() }, false },
        { "second input stereo", { Set::stereo(), Set::stereo() }, { Set::stereo() }, false },
        { "second input quad", { Set::stereo(), Set::quadraphonic() }, { Set::stereo() }, false },
    };

    BrakvelAudioProcessor processor;

    // asked as the framework's wrappers ask, with the bus count checked first
    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (makeLayout (c)), c.accepted) << c.what;
}

TEST (BusLayouts, MonoInputIsAppliedAndRejectedLayoutKeepsThePrevious)
{
    BrakvelAudioProcessor processor;
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);

    // A refused layout returns false and must leave the stereo output as it was, so the count
    // stays 2.
    EXPECT_FALSE (processor.setBusesLayout (makeLayout ({ "", { Set::mono() }, { Set::mono() }, false })));
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);

    // The same processor still accepts a valid layout after the refusal, and its input count drops
    // from 2 to 1.
    EXPECT_TRUE (processor.setBusesLayout (makeLayout ({ "", { Set::mono() }, { Set::stereo() }, true })));
    EXPECT_EQ (processor.getTotalNumInputChannels(), 1);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

// A host may put a layout with a second input bus to the processor's own check
// without the framework's bus count in front of it: that bus may be off, mono or
// stereo, nothing wider.
TEST (BusLayouts, OwnCheckJudgesASecondInputBusByItsWidth)
{
    // Stereo with a disabled second bus is accepted here but declined in the first test. The quad
    // main input shows that a good second bus does not make up for a bad first one.
    const LayoutCase cases[] = {
        { "second input disabled", { Set::stereo(), Set::disabled() }, { Set::stereo() }, true },
        { "second input mono", { Set::mono(), Set::mono() }, { Set::stereo() }, true },
        { "second input stereo", { Set::stereo(), Set::stereo() }, { Set::stereo() }, true },
        { "second input quad", { Set::stereo(), Set::quadraphonic() }, { Set::stereo() }, false },
        { "second input 5.1", { Set::mono(), Set::create5point1() }, { Set::stereo() }, false },
        { "bad main input, good second", { Set::quadraphonic(), Set::stereo() }, { Set::stereo() }, false },
    };

    const BrakvelAudioProcessor processor;

    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (makeLayout (c)), c.accepted) << c.what;
}
