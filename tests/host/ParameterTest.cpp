// The parameters as a host sees them through the VST3 boundary.

#include "ExpectedParameters.h"
#include "HostFixture.h"

#include "Parameters.h"

using brakvel::test::expectedParameterCount;
using brakvel::test::expectedParameters;

// The host sees one parameter more than the table holds. The size is asserted first because the
// loop and the bypass check index the list directly.
TEST (HostParameters, TheExpectedTableInOrderThenTheHostBypass)
{
    auto instance = brakvel::test::loadBrakvel();
    ASSERT_NE (instance, nullptr);

    const auto& all = instance->getParameters();
    ASSERT_EQ (all.size(), expectedParameterCount + 1);

    for (int i = 0; i < expectedParameterCount; ++i)
    {
        const auto& expected = expectedParameters[i];
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (all[i]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (all[i]->getName (64), expected.name) << "index " << i;
        // The hosted ID is a number written as text. It is read as 64 bits and then narrowed, so
        // an ID above 2147483647 and its negative spelling both end as the same unsigned 32-bit
        // value.
        EXPECT_EQ ((juce::uint32) hosted->getParameterID().getLargeIntValue(), brakvel::host::vst3ParameterIdFor (expected.id))
            << expected.id;
        EXPECT_TRUE (all[i]->isAutomatable()) << expected.id;
    }

    // JUCE's client adds the bypass last; the plug-in has none of its own
    EXPECT_EQ (instance->getBypassParameter(), all[expectedParameterCount]);
}

TEST (HostParameters, RangesAndDefaultsInPlainUnits)
{
    auto instance = brakvel::test::loadBrakvel();
    ASSERT_NE (instance, nullptr);
    brakvel::host::HostedParameters parameters (*instance);
    // The instance itself has one parameter more, the bypass, so this count also checks that
    // `HostedParameters` leaves it out.
    ASSERT_EQ ((int) parameters.all().size(), expectedParameterCount);

    for (const auto& want : expectedParameters)
    {
        SCOPED_TRACE (want.id);
        const auto* parameter = parameters.find (want.id);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->name, want.name);
        EXPECT_FLOAT_EQ (parameter->minimum, want.minimum);
        EXPECT_FLOAT_EQ (parameter->maximum, want.maximum);
        // The default gets a wider tolerance than the range ends, since a value carried as a 0 to
        // 1 float loses a little when it is scaled back to plain units.
        EXPECT_NEAR (parameter->defaultValue, want.defaultValue, 1.0e-4f);
        EXPECT_EQ (parameter->unit, want.unit);
        // a fresh instance sits at its defaults
        EXPECT_NEAR (parameter->toPlain (parameter->parameter->getValue()), want.defaultValue, 1.0e-4f);
    }
}

TEST (HostParameters, SpaceShowsItsNameAndSnapsToItems)
{
    auto instance = brakvel::test::loadBrakvel();
    ASSERT_NE (instance, nullptr);
    brakvel::host::HostedParameters parameters (*instance);
    const auto* space = parameters.find (brakvel::ID::space);
    ASSERT_NE (space, nullptr);

    EXPECT_EQ (space->parameter->getCurrentValueAsText(), "Shallow Cave");
    // The steps count the items, not the gaps between them.
    EXPECT_EQ (space->parameter->getNumSteps(), brakvel::numSpaces);
    ASSERT_EQ (space->choices.size(), brakvel::numSpaces);
    EXPECT_EQ (space->choices[0], "Shallow Cave");
    EXPECT_EQ (space->choices[26], "Glass Vase");
    EXPECT_EQ (space->choices[brakvel::numSpaces - 1], brakvel::spaceRows[brakvel::numSpaces - 1].name);

    // the framework's choice mapping over thirty items: nearest item
    const std::pair<float, int> cases[] = { { 0.0f, 0 }, { 1.0f, brakvel::numSpaces - 1 }, { 0.51f, 15 }, { 0.49f, 14 } };

    // A value is scaled by the last index, 29, and rounded: 0.51 gives 14.79 and so item 15, 0.49
    // gives 14.21 and so item 14. The two lie on either side of the midpoint, where a truncating
    // mapping would give 14 for both.
    for (const auto& [normalised, index] : cases)
        EXPECT_EQ (space->parameter->getText (normalised, 64), space->choices[index]) << normalised;
}

TEST (HostParameters, ValueTextsFollowTheHostsWrites)
{
    auto instance = brakvel::test::loadBrakvel();
    ASSERT_NE (instance, nullptr);
    brakvel::host::HostedParameters parameters (*instance);

    const auto* predelay = parameters.find (brakvel::ID::predelay);
    // `set` takes plain units, while the parameter stores 0 to 1. The value is therefore checked
    // twice, once by converting the stored number back and once by reading the number at the start
    // of the displayed text.
    brakvel::host::HostedParameters::set (*predelay, 150.0f);
    EXPECT_NEAR (predelay->toPlain (predelay->parameter->getValue()), 150.0f, 1.0e-3f);
    EXPECT_NEAR (predelay->parameter->getCurrentValueAsText().getFloatValue(), 150.0f, 1.0e-3f);

    const auto* space = parameters.find (brakvel::ID::space);
    brakvel::host::HostedParameters::set (*space, 26.0f);
    EXPECT_EQ (space->parameter->getCurrentValueAsText(), "Glass Vase");
}

// What a host shows in its generic editor, automation lanes and pop-ups: the
// plug-in's own text and unit, read through the controller.
TEST (HostParameters, TextsAndUnitsAsTheEditorShowsThem)
{
    auto instance = brakvel::test::loadBrakvel();
    ASSERT_NE (instance, nullptr);
    brakvel::host::HostedParameters parameters (*instance);

    // One row: the plain value is normalised before the parameter is asked for its text, so a row
    // tests the range mapping and the formatting together.
    struct TextCase
    {
        const char* id;
        float plain;
        const char* text;
    };

    // Numeric values show two decimals, a space and the unit, even for whole numbers; the space
    // shows its item's name alone.
    const TextCase texts[] = {
        { brakvel::ID::predelay, 20.0f, "20.00 ms" },
        { brakvel::ID::predelay, 200.0f, "200.00 ms" },
        { brakvel::ID::input, -6.0f, "-6.00 dB" },
        { brakvel::ID::output, 24.0f, "24.00 dB" },
        { brakvel::ID::preamp, 0.0f, "0.00 dB" },
        { brakvel::ID::reverb, 50.0f, "50.00 %" },
        { brakvel::ID::length, 10.0f, "10.00 %" },
        { brakvel::ID::width, 100.0f, "100.00 %" },
        { brakvel::ID::space, 26.0f, "Glass Vase" },
    };

    for (const auto& c : texts)
    {
        const auto* parameter = parameters.find (c.id);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->parameter->getText (parameter->toNormalised (c.plain), 128), c.text) << c.id;
    }

    // The space has an empty unit, which must come through as empty and not as a placeholder.
    const std::pair<const char*, const char*> units[] = {
        { brakvel::ID::reverb, "%" },
        { brakvel::ID::input, "dB" },
        { brakvel::ID::predelay, "ms" },
        { brakvel::ID::length, "%" },
        { brakvel::ID::output, "dB" },
        { brakvel::ID::space, "" },
    };

    for (const auto& [id, unit] : units)
    {
        EXPECT_EQ (parameters.find (id)->parameter->getLabel(), unit) << id;
        EXPECT_EQ (parameters.find (id)->unit, unit) << id; // brakvel-render shows the same
    }
}

TEST (HostParameters, TypedTextReadsAsTheEditorReadsIt)
{
    auto instance = brakvel::test::loadBrakvel();
    ASSERT_NE (instance, nullptr);
    brakvel::host::HostedParameters parameters (*instance);

    // The opposite direction to the displayed texts: what a user types, and the plain value it
    // must end at.
    struct TypedCase
    {
        const char* id;
        const char* typed;
        float plain;
    };

    // The unit may be missing, attached or set off by a space. Flutter's 250 % lies above its
    // range and ends at the maximum of 100, where the command-line options refuse such a value.
    const TypedCase typed[] = {
        { brakvel::ID::predelay, "20", 20.0f },
        { brakvel::ID::predelay, "20 ms", 20.0f },
        { brakvel::ID::predelay, "20ms", 20.0f },
        { brakvel::ID::input, "-6 dB", -6.0f },
        { brakvel::ID::output, "-6", -6.0f },
        { brakvel::ID::reverb, "50%", 50.0f },
        { brakvel::ID::noise, "50 %", 50.0f },
        { brakvel::ID::flutter, "250 %", 100.0f },
        { brakvel::ID::space, "Glass Vase", 26.0f },
    };

    for (const auto& c : typed)
    {
        const auto* parameter = parameters.find (c.id);
        ASSERT_NE (parameter, nullptr);
        // `getValueForText` answers in 0 to 1, so the result is converted back before it is
        // compared in plain units.
        EXPECT_NEAR (parameter->toPlain (parameter->parameter->getValueForText (c.typed)), c.plain, 1.0e-3f)
            << c.id << " '" << c.typed << "'";
    }
}

// brakvel-render's parameter options: each end of each range is taken, a
// hundredth past it is refused (a space index one past either end too).
TEST (HostParameters, OptionValuesAreTakenAtEachEndAndRefusedJustPastIt)
{
    auto instance = brakvel::test::loadBrakvel();
    ASSERT_NE (instance, nullptr);
    brakvel::host::HostedParameters parameters (*instance);

    for (const auto& want : expectedParameters)
    {
        SCOPED_TRACE (want.id);
        const auto* parameter = parameters.find (want.id);
        ASSERT_NE (parameter, nullptr);
        // Wrapping one side in a juce::String compares the characters; two bare C strings would
        // compare their addresses.
        const bool isSpace = juce::String (want.id) == brakvel::ID::space;
        // The space counts in whole items, so its next value outside is one away: 29 is taken and
        // 30 refused.
        const float past = isSpace ? 1.0f : 0.01f;

        const std::pair<float, bool> cases[] = {
            { want.minimum, true },
            { want.maximum, true },
            { want.minimum - past, false },
            { want.maximum + past, false },
        };

        for (const auto& [value, taken] : cases)
        {
            // Two decimals are just enough to write the hundredth past an end; fewer would round
            // it back into the range and the refusal would never be tested. The space is written
            // without decimals, as an index.
            const auto text = isSpace ? juce::String ((int) value) : juce::String (value, 2);
            // The start value lets a parse that reports success without storing anything fail the
            // comparison below.
            float plain = -1000.0f;
            const auto error = parameters.parseValue (*parameter, text, plain);
            EXPECT_EQ (error.isEmpty(), taken) << text << ": " << error;

            // After a refusal only the error text counts; nothing is expected of `plain`.
            if (taken)
            {
                EXPECT_FLOAT_EQ (plain, value) << text;
            }
        }
    }
}
