#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct ExpectedParameter
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
};

const ExpectedParameter expectedParameters[] = {
    { "reverb", "Reverb", 0.0f, 100.0f, 50.0f },
    { "lofi", "Lo-Fi", 0.0f, 100.0f, 0.0f },
    { "input", "Input", -24.0f, 24.0f, 0.0f },
    { "predelay", "PreDelay", 1.0f, 200.0f, 20.0f },
    { "length", "Length", 1.0f, 100.0f, 100.0f },
    { "width", "Width", 0.0f, 100.0f, 100.0f },
    { "preamp", "Preamp", 0.0f, 24.0f, 0.0f },
    { "noise", "Noise", 0.0f, 100.0f, 0.0f },
    { "flutter", "Flutter", 0.0f, 100.0f, 0.0f },
    { "space", "Space", 0.0f, (float) (brakvel::numSpaces - 1), 0.0f },
    { "output", "Output", -24.0f, 24.0f, 0.0f },
};
} // namespace

TEST (Parameters, HostSeesElevenInOrderWithNamesRangesAndDefaults)
{
    BrakvelAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 11);

    for (int i = 0; i < 11; ++i)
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
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), expected.defaultValue);
        EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (expected.id)->load(), expected.defaultValue);
        EXPECT_EQ (parameter->getVersionHint(), 1);
    }
}

TEST (Parameters, FloatRangesAreLinearAndContinuous)
{
    BrakvelAudioProcessor processor;
    auto* predelay = processor.apvts.getParameter ("predelay");
    EXPECT_NEAR (predelay->getDefaultValue(), 19.0f / 199.0f, 1e-6f);
    EXPECT_FLOAT_EQ (predelay->convertFrom0to1 (0.5f), 100.5f);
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
    const Case cases[] = { { 0.0f, 0 }, { 1.0f, brakvel::numSpaces - 1 }, { 0.51f, 15 }, { 0.49f, 14 } };

    BrakvelAudioProcessor processor;
    auto* space = processor.apvts.getParameter ("space");

    for (const auto& c : cases)
    {
        space->setValueNotifyingHost (c.normalised);
        EXPECT_EQ ((int) processor.apvts.getRawParameterValue ("space")->load(), c.index) << c.normalised;
    }
}
