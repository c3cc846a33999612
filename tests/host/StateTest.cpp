// The plug-in's state through the host's save and restore calls.

#include "ExpectedParameters.h"
#include "HostFixture.h"
#include "StateFile.h"

#include "Parameters.h"

namespace
{
// Four bytes of magic and four of length come before the text, so a block of eight or fewer has no
// content. The size is tested first so that memcmp cannot read past a short block.
bool startsWithMagic (const juce::MemoryBlock& block)
{
    return block.getSize() > 8 && std::memcmp (block.getData(), "VC2!", 4) == 0;
}

// The parameter values of the plug-in's own block, by ID.
juce::NamedValueSet valuesInBlock (const juce::MemoryBlock& pluginBlock)
{
    // Stays empty when the block cannot be parsed. A missing ID then reads as 0, so callers check
    // the document or the count before trusting single values.
    juce::NamedValueSet values;

    if (const auto document = juce::AudioProcessor::getXmlFromBinary (pluginBlock.getData(), (int) pluginBlock.getSize()))
        for (const auto* child : document->getChildIterator())
            values.set (child->getStringAttribute ("id"), child->getDoubleAttribute ("value"));

    return values;
}

// A value well inside each range and away from its default.
const std::pair<const char*, float> changed[] = {
    { brakvel::ID::reverb, 12.5f },
    { brakvel::ID::lofi, 80.0f },
    { brakvel::ID::input, -6.0f },
    { brakvel::ID::predelay, 150.0f },
    { brakvel::ID::length, 40.0f },
    { brakvel::ID::width, 30.0f },
    { brakvel::ID::preamp, 9.0f },
    { brakvel::ID::noise, 25.0f },
    { brakvel::ID::flutter, 60.0f },
    { brakvel::ID::space, 26.0f },
    { brakvel::ID::output, 3.0f },
};
} // namespace

TEST (HostState, BlockIsThePluginsVc2Block)
{
    auto instance = brakvel::test::loadBrakvel();
    ASSERT_NE (instance, nullptr);

    juce::MemoryBlock hosted;
    // The host's state and the plug-in's block inside it use the same frame, so the magic alone
    // does not tell them apart. componentState takes the inner one out.
    instance->getStateInformation (hosted);
    EXPECT_TRUE (startsWithMagic (hosted));

    // inside the host's wrapper: the plug-in's own block, its parameter document
    const auto pluginBlock = brakvel::host::componentState (hosted);
    ASSERT_TRUE (startsWithMagic (pluginBlock));
    const auto document = juce::AudioProcessor::getXmlFromBinary (pluginBlock.getData(), (int) pluginBlock.getSize());
    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (document->hasTagName ("PARAMS"));
    EXPECT_EQ (document->getNumChildElements(), brakvel::test::expectedParameterCount);

    const auto values = valuesInBlock (pluginBlock);
    // Nothing was set on this instance, so these are the defaults, in the parameters' own units
    // and not the host's 0 to 1.
    EXPECT_DOUBLE_EQ ((double) values[brakvel::ID::reverb], 50.0);
    EXPECT_DOUBLE_EQ ((double) values[brakvel::ID::predelay], 20.0);
    EXPECT_DOUBLE_EQ ((double) values[brakvel::ID::length], 100.0);
}

TEST (HostState, SaveChangeEverythingRestore)
{
    auto instance = brakvel::test::loadBrakvel();
    ASSERT_NE (instance, nullptr);
    brakvel::host::HostedParameters parameters (*instance);

    // a non-default starting point, so "restored" cannot mean "back to defaults"
    brakvel::host::HostedParameters::set (*parameters.find (brakvel::ID::reverb), 70.0f);
    // Reverb thus passes through three distinct values: 50 by default, 70 when saved and 12.5 when
    // changed. A restore that does nothing and one that resets to defaults both fail.
    brakvel::host::HostedParameters::set (*parameters.find (brakvel::ID::space), 3.0f);

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    const auto savedValues = valuesInBlock (brakvel::host::componentState (saved));
    ASSERT_EQ (savedValues.size(), brakvel::test::expectedParameterCount);
    EXPECT_DOUBLE_EQ ((double) savedValues[brakvel::ID::reverb], 70.0);
    EXPECT_DOUBLE_EQ ((double) savedValues[brakvel::ID::space], 3.0);

    // The host's normalised values, in the order of parameters.all(); the comparison after the
    // restore pairs them by index.
    std::vector<float> before;
    for (const auto& parameter : parameters.all())
        before.push_back (parameter.parameter->getValue());

    for (const auto& [id, plain] : changed)
        brakvel::host::HostedParameters::set (*parameters.find (id), plain);

    // Shows that the changes arrived inside the plug-in. Without this, a set that did nothing
    // would leave the saved values in place and the restore would seem to work.
    juce::MemoryBlock changedState;
    instance->getStateInformation (changedState);
    const auto changedValues = valuesInBlock (brakvel::host::componentState (changedState));

    for (const auto& [id, plain] : changed)
        EXPECT_NEAR ((double) changedValues[id], plain, 1.0e-3) << id << " did not reach the plug-in";

    instance->setStateInformation (saved.getData(), (int) saved.getSize());

    // the host's view and the plug-in's own block both come back
    for (size_t i = 0; i < parameters.all().size(); ++i)
        EXPECT_NEAR (parameters.all()[i].parameter->getValue(), before[i], 1.0e-6f) << parameters.all()[i].id;

    // A second save asks the plug-in itself, since the host's parameters could show the old values
    // without the plug-in having taken them.
    juce::MemoryBlock restored;
    instance->getStateInformation (restored);
    const auto restoredValues = valuesInBlock (brakvel::host::componentState (restored));

    // Goes through parameterOrder and not just the changed list, so a parameter disturbed by the
    // restore is caught too.
    for (const auto* id : brakvel::parameterOrder)
        EXPECT_NEAR ((double) restoredValues[id], (double) savedValues[id], 1.0e-4) << id;
}

// brakvel-render's --save-state / --state files, and a bare plug-in block.
TEST (HostState, StateFilesRoundTripInBothForms)
{
    brakvel::test::ScratchFolder folder;
    auto source = brakvel::test::loadBrakvel();
    ASSERT_NE (source, nullptr);
    brakvel::host::HostedParameters sourceParameters (*source);
    // Two kinds of value: a continuous one and a choice, which is compared by its name below.
    brakvel::host::HostedParameters::set (*sourceParameters.find (brakvel::ID::lofi), 42.0f);
    brakvel::host::HostedParameters::set (*sourceParameters.find (brakvel::ID::space), 12.0f);

    const auto hostedFile = folder.file ("hosted.state");
    // saveState and loadState answer with an error text; an empty string is success.
    ASSERT_EQ (brakvel::host::saveState (*source, hostedFile), juce::String());

    juce::MemoryBlock hosted;
    ASSERT_TRUE (hostedFile.loadFileAsData (hosted));
    const auto bareFile = folder.file ("bare.state");
    // The same settings with the host's wrapper taken off, so both files must load to the same
    // values.
    const auto bare = brakvel::host::componentState (hosted);
    ASSERT_TRUE (bareFile.replaceWithData (bare.getData(), bare.getSize()));

    for (const auto& file : { hostedFile, bareFile })
    {
        SCOPED_TRACE (file.getFileName());
        // A fresh instance for each file, so values left by the first load cannot make the second
        // one pass.
        auto target = brakvel::test::loadBrakvel();
        ASSERT_NE (target, nullptr);
        brakvel::host::HostedParameters parameters (*target);
        ASSERT_EQ (brakvel::host::loadState (*target, file), juce::String());

        const auto* lofi = parameters.find (brakvel::ID::lofi);
        // getValue is normalised, so toPlain brings it back to the units of the 42 set above.
        EXPECT_NEAR (lofi->toPlain (lofi->parameter->getValue()), 42.0f, 1.0e-3f);
        // Space 12 was set by number and the names count from 0, so entry 12 is the text the
        // target has to show.
        EXPECT_EQ (parameters.find (brakvel::ID::space)->parameter->getCurrentValueAsText(),
                   sourceParameters.spaceNames()[12]);
    }

    const auto junk = folder.file ("junk.state");
    ASSERT_TRUE (junk.replaceWithText ("not a state"));
    auto target = brakvel::test::loadBrakvel();
    ASSERT_NE (target, nullptr);
    // A file that is there but holds something else and a file that is not there give different
    // messages, so a user can tell a wrong file from a wrong path.
    EXPECT_TRUE (brakvel::host::loadState (*target, junk).contains ("not a Brakvel state"));
    EXPECT_TRUE (brakvel::host::loadState (*target, folder.file ("missing.state")).contains ("not readable"));
}
