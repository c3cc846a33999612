// Changes of the space or the length while audio plays: an engine that comes in
// starts warm, with the reverb of what was already played, so that a change
// sounds like the fixed settings it moves between.

#include "EngineTestUtils.h"

#include "spaces/TailSegment.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

using namespace brakvel;
using namespace brakvel::test;

namespace
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> noise (int length, juce::int64 seed)
{
    juce::AudioBuffer<float> signal (2, length);
    juce::Random random (seed);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
            signal.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

    return signal;
}

// A decaying noise response long enough for every stretch of the tail (the
// last ones in partitions of 16,384 samples).
juce::AudioBuffer<float> decayingResponse (int length)
{
    auto response = noise (length, 7);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
            response.setSample (channel, i, response.getSample (channel, i) * std::exp (-4.0f * (float) i / (float) length));

    return response;
}

// Feeds [from, to) of the input to an engine in blocks of `block`, into the output at the same place.
void feed (SpaceEngine& engine, const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, int from, int to, int block)
{
    for (int start = from; start < to; start += block)
    {
        const int n = juce::jmin (block, to - start);
        const juce::dsp::AudioBlock<const float> in (input.getArrayOfReadPointers(), 2, (size_t) start, (size_t) n);
        juce::dsp::AudioBlock<float> out (output.getArrayOfWritePointers(), 2, (size_t) start, (size_t) n);
        engine.process (in, out);
    }
}

void record (InputHistory& history, const juce::AudioBuffer<float>& input, int from, int to)
{
    const juce::dsp::AudioBlock<const float> in (input);
    history.write (in, (size_t) from, (size_t) (to - from));
}

double largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from, int to)
{
    double largest = 0.0;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = from; i < to; ++i)
            largest = juce::jmax (largest, (double) std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
    return largest;
}
} // namespace

// The oracle: an engine that played the input from its start. An engine primed
// with the input up to some point (and caught up on what followed before it
// came in) then plays the rest to the same samples within rounding, whatever
// the block size, in real time (the worker computing ahead) and offline.
TEST (WarmStart, PrimedEngineContinuesAsIfItHadPlayedAllAlong)
{
    const int responseLength = 100000;
    const auto input = noise (300000, 3);

    struct Case
    {
        int block, primedAt, caughtUpAt;
        bool offline;
    };

    const Case cases[] = {
        { 64, 150000, 150000, true }, // primed right where it comes in
        { 64, 150003, 151000, true }, // caught up on 997 samples at the pick-up
        { 512, 37, 1000, true }, // less input than the response is long
        { 1, 200000, 200013, true },
        { 4096, 123456, 139000, true },
        { 64, 150000, 150500, false },
        { 480, 250001, 250001, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "block " << c.block << ", primed at " << c.primedAt << ", caught up at " << c.caughtUpAt
                                         << (c.offline ? ", offline" : ", real time"));
        EngineFactory factory;
        factory.setNonRealtime (c.offline);
        const auto spec = makeSpec (rate, c.block);
        const int end = juce::jmin (input.getNumSamples(), c.caughtUpAt + 60000);

        auto reference = factory.build (decayingResponse (responseLength), 0, spec, 1);
        auto warm = factory.build (decayingResponse (responseLength), 0, spec, 2);
        ASSERT_NE (reference, nullptr);
        ASSERT_NE (warm, nullptr);
        ASSERT_NE (warm->getTail(), nullptr);

        juce::AudioBuffer<float> expected (2, input.getNumSamples()), played (2, input.getNumSamples());
        expected.clear();
        played.clear();
        feed (*reference, input, expected, 0, end, c.block);

        InputHistory recent (2, 1 << 19);
        record (recent, input, 0, c.primedAt);
        warm->prime (recent, 0, c.primedAt);
        EXPECT_EQ (warm->getPrimedPosition(), c.primedAt);
        record (recent, input, c.primedAt, c.caughtUpAt);
        warm->catchUp (recent, 1 << 14);
        EXPECT_EQ (warm->getPrimedPosition(), c.caughtUpAt);
        feed (*warm, input, played, c.caughtUpAt, end, c.block);

        const double level = expected.getMagnitude (0, c.caughtUpAt, end - c.caughtUpAt);
        ASSERT_GT (level, 0.01);
        EXPECT_LT (largestDifference (expected, played, c.caughtUpAt, end), 1.0e-5 * level);
    }
}

// An engine never primed takes nothing at the pick-up, and one primed after
// silence only starts as a fresh one: both play as an engine built by the spec
// does, to the bit.
TEST (WarmStart, AfterSilenceOrUnprimedAnEnginePlaysAsAFreshOne)
{
    EngineFactory factory;
    factory.setNonRealtime (true);
    const auto spec = makeSpec (rate, 256);
    const auto input = noise (20000, 5);
    auto fresh = factory.build (decayingResponse (30000), 0, spec, 1);
    auto untouched = factory.build (decayingResponse (30000), 0, spec, 2);

    InputHistory recent (2, 1 << 15);
    record (recent, input, 0, 10000);
    untouched->catchUp (recent, 1 << 14);
    EXPECT_EQ (untouched->getPrimedPosition(), -1);

    juce::AudioBuffer<float> a (2, input.getNumSamples()), b (2, input.getNumSamples()), c (2, input.getNumSamples());
    a.clear();
    b.clear();
    c.clear();
    feed (*fresh, input, a, 10000, 20000, 256);
    feed (*untouched, input, b, 10000, 20000, 256);
    EXPECT_EQ (largestDifference (a, b, 10000, 20000), 0.0);

    auto afterSilence = factory.build (decayingResponse (30000), 0, spec, 3);
    juce::AudioBuffer<float> silence (2, 7000);
    silence.clear();
    InputHistory silent (2, 1 << 15);
    record (silent, silence, 0, 7000);
    afterSilence->prime (silent, 0, 7000);
    EXPECT_EQ (afterSilence->getPrimedPosition(), 7000);
    feed (*afterSilence, input, c, 10000, 20000, 256);
    EXPECT_EQ (largestDifference (a, c, 10000, 20000), 0.0);
}

//==============================================================================
namespace
{
struct Lane
{
    const char* id;
    std::function<float (double seconds)> value;
};

// An offline render (the builds land on the block, so every run is the same)
// of a 220 Hz sine through the reverb alone, with the parameters of `lanes`
// set before every block, in blocks whose sizes come from `nextBlock`.
juce::AudioBuffer<float> renderWet (int space, const std::vector<Lane>& lanes, double seconds, const std::function<int()>& nextBlock)
{
    BrakvelAudioProcessor processor;
    processor.setNonRealtime (true);
    processor.apvts.getParameter (ID::space)->setValueNotifyingHost (spaceNormalised (space));
    setPlain (processor, ID::reverb, 100.0f);

    for (const auto& lane : lanes)
        setPlain (processor, lane.id, lane.value (0.0));

    processor.prepareToPlay (rate, 4096);

    const int length = (int) (seconds * rate);
    juce::AudioBuffer<float> output (2, length);
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;

    for (int start = 0; start < length;)
    {
        const int n = juce::jmin (nextBlock(), length - start);
        block.setSize (2, n, false, false, true);

        for (const auto& lane : lanes)
            setPlain (processor, lane.id, lane.value ((double) start / rate));

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < n; ++i)
                block.setSample (channel, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (start + i) / rate));

        processor.processBlock (block, midi);

        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, start, block, channel, 0, n);

        start += n;
    }

    return output;
}

double rmsDb (const juce::AudioBuffer<float>& signal, int from, int count)
{
    double sum = 0.0;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = from; i < from + count; ++i)
            sum += (double) signal.getSample (channel, i) * signal.getSample (channel, i);
    return 10.0 * std::log10 (sum / (2.0 * count) + 1.0e-30);
}

double largestSecondDifference (const juce::AudioBuffer<float>& signal, int from)
{
    double largest = 0.0;
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* x = signal.getReadPointer (channel);
        for (int i = juce::jmax (1, from); i + 1 < signal.getNumSamples(); ++i)
            largest = juce::jmax (largest, (double) std::abs (x[i + 1] - 2.0f * x[i] + x[i - 1]));
    }
    return largest;
}

std::function<int()> fixedBlocks (int size)
{
    return [size]
    { return size; };
}

std::function<int()> randomBlocks (juce::int64 seed)
{
    return [random = std::make_shared<juce::Random> (seed)]
    { return 1 + random->nextInt (2048); };
}

struct BlockPattern
{
    const char* name;
    std::function<std::function<int()>()> make;
};

const BlockPattern blockPatterns[] = {
    { "1", []
      { return fixedBlocks (1); } },
    { "64", []
      { return fixedBlocks (64); } },
    { "4096", []
      { return fixedBlocks (4096); } },
    { "random", []
      { return randomBlocks (11); } },
};

struct FixedRender
{
    float value; // of the automated parameter
    juce::AudioBuffer<float> output;
};

// The automated render against fixed renders of the values it passes: from
// `settle` on, every 50 ms window's level lies within 1 dB of the range that
// the levels of the fixed renders near the window's values span there (those
// whose value lies within `near` of what the automation passes in the window
// and the largest block and two crossfades before),
// and no second difference is larger than twice the largest of theirs.
void expectLikeTheFixedRenders (const juce::AudioBuffer<float>& automated, const std::function<float (double)>& lane,
                                const std::vector<FixedRender>& fixed, float near, double settle)
{
    const int window = (int) (0.05 * rate);
    const int from = (int) (settle * rate);
    const double lag = 4096.0 / rate + 0.04;

    for (int start = from; start + window <= automated.getNumSamples(); start += window)
    {
        // a change lands at the block after it, may wait for a crossfade to end and then fades in
        const auto first = lane ((double) start / rate - lag), last = lane ((double) (start + window) / rate);
        double low = 1.0e9, high = -1.0e9;

        for (const auto& [value, render] : fixed)
        {
            if (value < juce::jmin (first, last) - near || value > juce::jmax (first, last) + near)
                continue;

            low = juce::jmin (low, rmsDb (render, start, window));
            high = juce::jmax (high, rmsDb (render, start, window));
        }

        const double level = rmsDb (automated, start, window);
        EXPECT_GE (level, low - 1.0) << "window at " << (double) start / rate << " s, fixed " << low << " to " << high << " dB";
        EXPECT_LE (level, high + 1.0) << "window at " << (double) start / rate << " s";
    }

    double fixedLargest = 0.0;
    for (const auto& [value, render] : fixed)
        fixedLargest = juce::jmax (fixedLargest, largestSecondDifference (render, from));

    EXPECT_LE (largestSecondDifference (automated, from), 2.0 * fixedLargest);
}
} // namespace

TEST (WarmChange, LengthRampSoundsLikeTheFixedLengthsItPasses)
{
    const double seconds = 3.0;
    const std::function<float (double)> ramp = [] (double t)
    { return (float) juce::jmap (juce::jlimit (0.0, 1.0, (t - 0.5) / 2.0), 100.0, 10.0); };

    std::vector<FixedRender> fixed;
    for (float length = 100.0f; length >= 10.0f; length -= 15.0f)
        fixed.push_back ({ length, renderWet (hangar, { { ID::length, [length] (double)
                                                          { return length; } } },
                                              seconds, fixedBlocks (512)) });

    for (const auto& pattern : blockPatterns)
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << pattern.name);
        expectLikeTheFixedRenders (renderWet (hangar, { { ID::length, ramp } }, seconds, pattern.make()), ramp, fixed, 15.0f, 0.25);
    }
}

TEST (WarmChange, SpaceStepSoundsLikeTheFixedSpaces)
{
    const double seconds = 2.5;
    const std::function<float (double)> step = [] (double t)
    { return t < 1.2 ? (float) hangar : (float) cardboard; };

    std::vector<FixedRender> fixed;
    for (int space : { hangar, cardboard })
        fixed.push_back ({ (float) space, renderWet (space, {}, seconds, fixedBlocks (512)) });

    for (const auto& pattern : blockPatterns)
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << pattern.name);
        // until the change, the fixed render of the first space alone; from it on, both
        expectLikeTheFixedRenders (renderWet (hangar, { { ID::space, step } }, seconds, pattern.make()), step, fixed, 0.0f, 0.25);
    }
}

// In real time the loader primes the engine while the audio thread plays on,
// and the pick-up catches it up on the blocks played meanwhile: the change
// sounds like the fixed lengths too.
TEST (WarmChange, RealTimeLengthChangeComesInWarm)
{
    const double seconds = 2.5;
    const int blockSize = 256;
    const int changeAt = 188 * blockSize; // about a second in

    BrakvelAudioProcessor processor;
    processor.apvts.getParameter (ID::space)->setValueNotifyingHost (spaceNormalised (hangar));
    setPlain (processor, ID::reverb, 100.0f);
    processor.prepareToPlay (rate, blockSize);
    const int lengthBefore = processor.getSpaceLoader().getEngineSlots().getActiveResponseLength();

    const int length = (int) (seconds * rate);
    juce::AudioBuffer<float> output (2, length);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < length; start += blockSize)
    {
        if (start == changeAt)
            setPlain (processor, ID::length, 40.0f);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (channel, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (start + i) / rate));

        processor.processBlock (block, midi);

        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, start, block, channel, 0, juce::jmin (blockSize, length - start));

        if (start >= changeAt)
        {
            // the message thread's poll starts the loader; the blocks come about as fast as a host's
            if (start == changeAt)
                processor.getSpaceLoader().pollLoader();
            std::this_thread::sleep_for (std::chrono::milliseconds (4));
        }
    }

    ASSERT_NE (processor.getSpaceLoader().getEngineSlots().getActiveResponseLength(), lengthBefore) << "the change never came in";

    std::vector<FixedRender> fixed;
    for (float fixedLength : { 100.0f, 40.0f })
        fixed.push_back ({ fixedLength, renderWet (hangar, { { ID::length, [fixedLength] (double)
                                                               { return fixedLength; } } },
                                                   seconds, fixedBlocks (blockSize)) });

    // the build and the priming take a while in real time: any window may be like either fixed length
    const std::function<float (double)> lane = [] (double t)
    { return t < 1.0 ? 100.0f : 40.0f; };
    expectLikeTheFixedRenders (output, lane, fixed, 60.0f, 0.25);
}
