// Audio through the VST3 boundary, rendered the way brakvel-render bounces.

#include "HostFixture.h"

#include "Parameters.h"

using namespace brakvel;

namespace
{
// The tests leave out this many samples at the start, or after a change of gain, because the
// output is still on its way to the new level there.
constexpr int rampSamples = 2 * test::testBlock; // the output gain ramp

float toGain (float decibels) { return juce::Decibels::decibelsToGain (decibels); }

// Covers from up to but not including to. An empty range divides by 1 and gives 0 instead of a
// NaN.
double rms (const juce::AudioBuffer<float>& buffer, int channel, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);
    return std::sqrt (sum / juce::jmax (1, to - from));
}
} // namespace

// With no reverb in the mix the plug-in is two gains: input and output.
TEST (HostRender, DryMixIsInputTimesGains)
{
    struct Case
    {
        int channels;
        float inputDb, outputDb;
    };

    // Unity, a net -1.5 dB, mono at a net -6 dB, and two large gains that cancel. The last would
    // show a limit or a loss between the input and output stages.
    const Case cases[] = { { 2, 0.0f, 0.0f }, { 2, -6.0f, 4.5f }, { 1, 12.0f, -18.0f }, { 2, -24.0f, 24.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " ch, in " + juce::String (c.inputDb) + " dB, out " + juce::String (c.outputDb) + " dB");
        const auto input = test::sineBursts (c.channels, 1.0);
        const auto output = test::render ({ &input, { { ID::reverb, 0.0f }, { ID::input, c.inputDb }, { ID::output, c.outputDb } }, {} });
        ASSERT_EQ (output.getNumChannels(), 2);
        ASSERT_EQ (output.getNumSamples(), input.getNumSamples());

        // Decibels add where gains multiply: 12 dB in and -18 dB out make 3.98 * 0.126, about 0.5.
        const float gain = toGain (c.inputDb) * toGain (c.outputDb);
        float worst = 0.0f;

        for (int channel = 0; channel < 2; ++channel)
        {
            // For mono, channel 1 becomes jmin (1, 0) = 0, so both outputs are held against the
            // one input channel.
            const int source = juce::jmin (channel, c.channels - 1); // mono feeds both sides
            for (int i = rampSamples; i < input.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (output.getSample (channel, i) - input.getSample (source, i) * gain));
        }

        // The allowance grows with gains above 1, as float rounding does, and stays at 1.0e-5 for
        // gains below.
        EXPECT_LE (worst, 1.0e-5f * juce::jmax (1.0f, gain));
    }
}

// Automation reaches the plug-in at the block it is written before, no sooner.
TEST (HostRender, AutomatedOutputGainLandsAtTheBlockBoundary)
{
    const auto input = test::sineBursts (2, 1.5);
    // Points are time:value. The two at 1 s make a step: 0 dB up to there, -12 dB from there on.
    const auto output = test::render ({ &input, { { ID::reverb, 0.0f } }, { "output=0:0,1:0,1:-12" } });
    ASSERT_EQ (output.getNumSamples(), input.getNumSamples());

    // Rounds 1 s up to the start of a block. At a rate of 48000 with blocks of 512, for example,
    // 48511 / 512 is 94 and the change lands at 48128; a time already on a boundary stays put.
    const int changeBlock = ((int) test::testRate + test::testBlock - 1) / test::testBlock * test::testBlock;
    float before = 0.0f, after = 0.0f;

    for (int channel = 0; channel < 2; ++channel)
    {
        // Runs right up to the boundary, so a change arriving a block early shows here. The ramp
        // after the boundary belongs to neither loop.
        for (int i = 0; i < changeBlock; ++i)
            before = juce::jmax (before, std::abs (output.getSample (channel, i) - input.getSample (channel, i)));

        for (int i = changeBlock + rampSamples; i < input.getNumSamples(); ++i)
            after = juce::jmax (after, std::abs (output.getSample (channel, i) - input.getSample (channel, i) * toGain (-12.0f)));
    }

    EXPECT_LE (before, 1.0e-6f);
    EXPECT_LE (after, 1.0e-6f);
}

TEST (HostRender, SameSettingsRenderBitIdentically)
{
    const auto input = test::sineBursts (2, 1.5);
    const test::RenderRequest request { &input,
                                        { { ID::space, 5.0f }, { ID::flutter, 40.0f }, { ID::lofi, 30.0f }, { ID::preamp, 6.0f }, { ID::length, 70.0f }, { ID::noise, 0.0f } },
                                        { "reverb=0:30,1:80" },
                                        0.5 };
    const auto first = test::render (request);
    const auto second = test::render (request);

    ASSERT_EQ (first.getNumSamples(), second.getNumSamples());
    // Two silent renders would also be identical, so there has to be sound to compare.
    ASSERT_GT (first.getMagnitude (0, first.getNumSamples()), 0.0f);

    // Compares bits, which is stricter than ==: 0.0 and -0.0 count as different. The lengths were
    // asserted equal above because this reads the first one's length from both.
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (std::memcmp (first.getReadPointer (channel), second.getReadPointer (channel), sizeof (float) * (size_t) first.getNumSamples()), 0)
            << "channel " << channel;
}

// An automated space change crossfades: the sound changes from that block on,
// without a jump that the material itself does not have.
TEST (HostRender, AutomatedSpaceChangeIsHeardAndDoesNotClick)
{
    const auto input = test::sineBursts (2, 3.0, 330.0);
    const double changeTime = 1.1; // inside a burst, with the first space's tail ringing
    // One point at 1.1 s is enough here: the space has to hold at 0 until then, or the comparison
    // up to the change would fail.
    const auto changeText = "space=0:0," + juce::String (changeTime) + ":26";

    // No automation and no space given, so this render relies on the default space being the one
    // the automation starts from.
    const auto steady = test::render ({ &input, { { ID::reverb, 100.0f } }, {} });
    const auto changed = test::render ({ &input, { { ID::reverb, 100.0f } }, { changeText } });
    ASSERT_EQ (steady.getNumSamples(), changed.getNumSamples());

    const int changeSample = ((int) (changeTime * test::testRate) + test::testBlock - 1) / test::testBlock * test::testBlock;

    // identical up to the change
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (std::memcmp (steady.getReadPointer (channel), changed.getReadPointer (channel), sizeof (float) * (size_t) changeSample), 0);

    // clearly different after it (Glass Vase against Shallow Cave)
    juce::AudioBuffer<float> difference (changed);
    // Adding the steady render at a gain of -1 leaves only what the change of space did.
    for (int channel = 0; channel < 2; ++channel)
        difference.addFrom (channel, 0, steady, channel, 0, steady.getNumSamples(), -1.0f);

    // Starts 50 ms after the change to leave the crossfade out. The difference then has to exceed
    // a fifth of the steady render's level.
    const int from = changeSample + (int) (0.05 * test::testRate), to = steady.getNumSamples();
    EXPECT_GT (rms (difference, 0, from, to), 0.2 * rms (steady, 0, from, to));

    // no click: the largest step around the change stays within what the rest has
    const int window = (int) (0.05 * test::testRate);

    for (int channel = 0; channel < 2; ++channel)
    {
        // The 50 ms on either side of the change are measured apart from the rest. If the largest
        // step elsewhere is 0.04, one of up to 0.05 passes here.
        const float around = test::largestStep (changed, channel, changeSample - window, changeSample + window);
        const float elsewhere = juce::jmax (test::largestStep (changed, channel, 0, changeSample - window),
                                            test::largestStep (changed, channel, changeSample + window, changed.getNumSamples()));
        EXPECT_LE (around, 1.25f * elsewhere) << "channel " << channel;
    }
}
