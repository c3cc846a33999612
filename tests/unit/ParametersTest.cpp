/*
 * Pins down the parameter list a host sees and how plain values, positions from 0 to 1 and choice
 * indices turn into one another. Parameters are compared with the expected table by position, so
 * their order counts as much as their content. Values set through the host's route are read back
 * from the raw values in apvts, and the last test also reads them through ParameterReader, which
 * fills a struct by way of the member pointers in parameterSpecs.
 */
#include "ExpectedParameters.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <vector>

using brakvel::test::expectedParameterCount;
using brakvel::test::expectedParameters;

TEST (Parameters, HostSeesTheExpectedTableInOrderWithNamesRangesDefaultsAndUnits)
{
    BrakvelAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // Stops the test on a wrong count, because the loop uses one index for both lists.
    ASSERT_EQ (parameters.size(), expectedParameterCount);

    for (int i = 0; i < expectedParameterCount; ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.id);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), expected.id);
        EXPECT_EQ (parameter->getName (100), expected.name);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().start, expected.minimum);
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().end, expected.maximum);
        // getDefaultValue answers from 0 to 1 while the table holds plain values. The next check
        // shows that a new processor really starts at that default.
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), expected.defaultValue);
        EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (expected.id)->load(), expected.defaultValue);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_EQ (parameter->getLabel(), expected.unit);
    }
}

TEST (Parameters, FloatRangesAreLinearAndContinuous)
{
    BrakvelAudioProcessor processor;
    auto* predelay = processor.apvts.getParameter ("predelay");
    // The range runs from 1 to 200 and the default is 20, which gives (20 - 1) / (200 - 1) = 19 /
    // 199.
    EXPECT_NEAR (predelay->getDefaultValue(), 19.0f / 199.0f, 1e-6f);
    // The middle of a linear range is 1 + 0.5 * 199 = 100.5; a skewed range would give another
    // number.
    EXPECT_FLOAT_EQ (predelay->convertFrom0to1 (0.5f), 100.5f);
    // An interval of 0 means that values don't snap to steps.
    EXPECT_FLOAT_EQ (predelay->getNormalisableRange().interval, 0.0f);

    // values outside a range are limited to it
    predelay->setValueNotifyingHost (predelay->convertTo0to1 (500.0f));
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("predelay")->load(), 200.0f);
}

TEST (Parameters, SpaceChoicesAreTheCatalogue)
{
    BrakvelAudioProcessor processor;
    auto* space = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("space"));
    ASSERT_NE (space, nullptr);
    EXPECT_EQ (space->choices, BrakvelAudioProcessor::spaceNames);
    EXPECT_EQ (space->getCurrentValueAsText(), "Shallow Cave");
}

TEST (Parameters, SpaceNormalisedMapping)
{
    struct Case
    {
        float normalised;
        int index;
    };
    // The two middle cases show rounding to the nearest index. With a last index of 29, 0.51 * 29
    // = 14.79 becomes 15 and 0.49 * 29 = 14.21 becomes 14; cutting off the fraction would give 14
    // for both.
    const Case cases[] = { { 0.0f, 0 }, { 1.0f, brakvel::numSpaces - 1 }, { 0.51f, 15 }, { 0.49f, 14 } };

    BrakvelAudioProcessor processor;
    auto* space = processor.apvts.getParameter ("space");

    for (const auto& c : cases)
    {
        space->setValueNotifyingHost (c.normalised);
        EXPECT_EQ ((int) processor.apvts.getRawParameterValue ("space")->load(), c.index) << c.normalised;
    }
}

// Each parameter reaches a field of its own in the block's values, and every
// field has its parameter: a row pointing at another row's field would leave
// one field at zero and overwrite the other.
TEST (Parameters, TheBlockReadFillsEachFieldFromItsOwnParameter)
{
    // The struct has room for exactly one float per row. Together with the check that no two rows
    // share a field, this proves that no field is left without a parameter.
    static_assert (sizeof (brakvel::ParameterValues) == brakvel::parameterSpecs.size() * sizeof (float));

    BrakvelAudioProcessor processor;
    std::vector<float> written;

    for (const auto& spec : brakvel::parameterSpecs)
    {
        // a value of its own within the range, different from every other parameter's
        const auto step = (float) (written.size() + 1) / (float) (brakvel::parameterSpecs.size() + 2);
        // With eleven rows the steps would run from 1/13 to 11/13, so no value lies on an end of
        // its range, where limiting could hide an error.
        const auto plain = spec.minimum + (spec.maximum - spec.minimum) * step;
        auto* parameter = processor.apvts.getParameter (spec.id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        // Keeps the stored value instead of plain, since a choice is rounded to a whole index.
        // That is why the comparison below can be exact.
        written.push_back (processor.apvts.getRawParameterValue (spec.id)->load());
    }

    // Read only after all parameters are set, so a field overwritten by a later row shows up.
    const auto values = brakvel::ParameterReader (processor.apvts).read();

    for (size_t i = 0; i < written.size(); ++i)
    {
        const auto& spec = brakvel::parameterSpecs[i];
        EXPECT_EQ (values.*(spec.value), written[i]) << spec.id;

        // Looking at the earlier rows only is enough to compare each pair once.
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE (spec.value, brakvel::parameterSpecs[j].value) << spec.id << " and " << brakvel::parameterSpecs[j].id;
    }
}
