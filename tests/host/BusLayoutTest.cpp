// The bus arrangements a host may propose.

#include "HostFixture.h"

namespace
{
using Set = juce::AudioChannelSet;

struct Proposal
{
    const char* description;
    std::vector<Set> inputs, outputs;
    bool accepted;
};
} // namespace

TEST (HostBusLayouts, StereoOrMonoInStereoOutOnly)
{
    const Proposal proposals[] = {
        { "stereo -> stereo", { Set::stereo() }, { Set::stereo() }, true },
        { "mono -> stereo", { Set::mono() }, { Set::stereo() }, true },
        { "mono -> mono", { Set::mono() }, { Set::mono() }, false },
        { "stereo -> mono", { Set::stereo() }, { Set::mono() }, false },
        { "stereo -> 5.1", { Set::stereo() }, { Set::create5point1() }, false },
        { "5.1 -> stereo", { Set::create5point1() }, { Set::stereo() }, false },
        { "quad -> quad", { Set::quadraphonic() }, { Set::quadraphonic() }, false },
        // A disabled bus is not in this table: VST3 switches buses with activateBus,
        // which JUCE's host applies without asking the plug-in, so through this
        // boundary such a proposal is always taken.
    };

    auto instance = brakvel::test::loadBrakvel();
    ASSERT_NE (instance, nullptr);

    for (const auto& proposal : proposals)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.addArray (proposal.inputs.data(), (int) proposal.inputs.size());
        layout.outputBuses.addArray (proposal.outputs.data(), (int) proposal.outputs.size());

        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), proposal.accepted) << proposal.description;
        EXPECT_EQ (instance->setBusesLayout (layout), proposal.accepted) << proposal.description;

        if (proposal.accepted)
        {
            EXPECT_EQ (instance->getBusesLayout(), layout) << proposal.description;
        }
    }
}

// A declined proposal leaves the arrangement that was in force.
TEST (HostBusLayouts, DeclinedLayoutKeepsThePreviousOne)
{
    auto instance = brakvel::test::loadBrakvel();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (brakvel::host::setInputChannels (*instance, 1));

    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (Set::mono());
    mono.outputBuses.add (Set::mono());
    EXPECT_FALSE (instance->setBusesLayout (mono));
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 1);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
}
