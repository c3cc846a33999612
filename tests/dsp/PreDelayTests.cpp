#include <dsp/PreDelay.h>

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace
{
// A pre-delay prepared at one rate, its input gain at unity.
struct PreDelayFixture
{
    explicit PreDelayFixture (double rate, juce::uint32 maximumBlock = 512) : sampleRate (rate)
    {
        preDelay.prepare ({ sampleRate, maximumBlock, 2 });
    }

    // Runs a signal (same on both channels) through in blocks; returns the left output.
    std::vector<float> run (const std::vector<float>& signal, float predelayMs, float flutter, int blockSize = 512)
    {
        const int length = (int) signal.size();
        juce::AudioBuffer<float> buffer (2, length);
        buffer.copyFrom (0, 0, signal.data(), length);
        buffer.copyFrom (1, 0, signal.data(), length);

        for (int start = 0; start < length; start += blockSize)
        {
            const int n = juce::jmin (blockSize, length - start);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, n);
            preDelay.setPreDelay (predelayMs);
            preDelay.setFlutter (flutter);
            preDelay.process (juce::dsp::AudioBlock<float> (block));
        }

        for (int i = 0; i < length; ++i)
            EXPECT_EQ (buffer.getSample (0, i), buffer.getSample (1, i)) << "channels differ at " << i;

        const auto* out = buffer.getReadPointer (0);
        return { out, out + length };
    }

    double sampleRate;
    brakvel::PreDelay preDelay;
};

// Through a linear-interpolating delay a ramp n stays a ramp, n - d: the output
// reads off the delay in samples at every sample.
std::vector<float> makeIndexRamp (int length)
{
    std::vector<float> ramp ((size_t) length);
    for (int i = 0; i < length; ++i)
        ramp[(size_t) i] = (float) i;
    return ramp;
}

TEST (PreDelay, LineHoldsHalfASecond)
{
    for (auto [rate, expected] : { std::pair { 44100.0, 22050 }, std::pair { 48000.0, 24000 }, std::pair { 96000.0, 48000 } })
    {
        PreDelayFixture fixture (rate);
        EXPECT_EQ (fixture.preDelay.getMaximumDelayInSamples(), expected) << rate;
    }
}

// 1 ms at 44.1 kHz is 44.1 samples: an impulse splits 0.9 / 0.1 across samples 44 and 45.
TEST (PreDelay, ImpulseLandsAtTheFractionalDelay)
{
    PreDelayFixture fixture (44100.0);
    std::vector<float> impulse (128, 0.0f);
    impulse[0] = 1.0f;

    const auto out = fixture.run (impulse, 1.0f, 0.0f);

    for (size_t i = 0; i < out.size(); ++i)
    {
        if (i == 44)
            EXPECT_NEAR (out[i], 0.9f, 1.0e-4f);
        else if (i == 45)
            EXPECT_NEAR (out[i], 0.1f, 1.0e-4f);
        else
            EXPECT_EQ (out[i], 0.0f) << i;
    }
}

struct DelayCase
{
    double sampleRate;
    float predelayMs;
    double expectedSamples;
};

TEST (PreDelay, WithoutFlutterTheDelayIsExactlyThePreDelay)
{
    const DelayCase cases[] = { { 44100.0, 1.0f, 44.1 }, { 48000.0, 1.0f, 48.0 }, { 44100.0, 20.0f, 882.0 }, { 48000.0, 200.0f, 9600.0 }, { 44100.0, 200.0f, 8820.0 }, { 96000.0, 33.3f, 3196.8 } };

    for (const auto& c : cases)
    {
        PreDelayFixture fixture (c.sampleRate);
        const int length = (int) c.expectedSamples + 600;
        const auto out = fixture.run (makeIndexRamp (length), c.predelayMs, 0.0f, 256);

        for (int i = (int) c.expectedSamples + 2; i < length; ++i)
            ASSERT_NEAR ((float) i - out[(size_t) i], c.expectedSamples, 2.0e-3) << c.sampleRate << " Hz, " << c.predelayMs << " ms, sample " << i;
    }
}

// Flutter 1 on 200 ms: the delay follows 200 ms + (sin * 0.5 + 0.5) * 20 ms with
// the oscillator at 3.5 Hz, whatever the block size.
TEST (PreDelay, FullFlutterSwingsTheDelayBetween200And220ms)
{
    constexpr double rate = 44100.0;
    const int length = (int) (rate * 1.5);
    const auto ramp = makeIndexRamp (length);

    for (int blockSize : { 512, 97, 1 })
    {
        PreDelayFixture fixture (rate);
        const float startPhase = fixture.preDelay.getFlutterPhase();
        const auto out = fixture.run (ramp, 200.0f, 1.0f, blockSize);

        // the oscillator as the product runs it: a float phase, 2 pi as 6.2831855f
        constexpr float twoPi = 6.2831855f;
        const float increment = 3.5f * twoPi / (float) rate;
        float phase = startPhase;
        double shortest = 1.0e9, longest = 0.0;

        for (int i = 0; i < length; ++i)
        {
            const float modulation = (std::sin (phase) * 0.5f + 0.5f) * 0.02f;
            phase += increment;
            if (phase > twoPi)
                phase -= twoPi;

            if (i < 10000)
                continue; // the line is still filling

            const double delay = i - (double) out[(size_t) i];
            ASSERT_NEAR (delay, (0.2f + modulation) * rate, 0.05) << "block " << blockSize << ", sample " << i;
            shortest = juce::jmin (shortest, delay);
            longest = juce::jmax (longest, delay);
        }

        EXPECT_NEAR (shortest, 0.200 * rate, 0.5) << blockSize;
        EXPECT_NEAR (longest, 0.220 * rate, 0.5) << blockSize;
    }
}

TEST (PreDelay, FlutterPhaseStaysWithinOneTurn)
{
    PreDelayFixture fixture (8000.0);
    for (int block = 0; block < 50; ++block)
    {
        fixture.run (std::vector<float> (400, 0.0f), 10.0f, 1.0f);
        ASSERT_GE (fixture.preDelay.getFlutterPhase(), 0.0f);
        ASSERT_LE (fixture.preDelay.getFlutterPhase(), juce::MathConstants<float>::twoPi);
    }
}

// 20 ms, then 100 ms from the next block: the read position jumps at once, the
// first sample of that block already coming from 100 ms back.
TEST (PreDelay, AStepInPreDelayJumpsAtTheNextBlock)
{
    constexpr double rate = 44100.0;
    PreDelayFixture fixture (rate);
    const auto ramp = makeIndexRamp (6000);
    const std::vector<float> first (ramp.begin(), ramp.begin() + 5000);
    const std::vector<float> second (ramp.begin() + 5000, ramp.end());

    const auto before = fixture.run (first, 20.0f, 0.0f, 500);
    const auto after = fixture.run (second, 100.0f, 0.0f, 500);

    EXPECT_NEAR (4999.0f - before.back(), 882.0f, 2.0e-3f);
    EXPECT_NEAR (5000.0f - after.front(), 4410.0f, 2.0e-3f);

    for (size_t i = 0; i < after.size(); ++i)
        ASSERT_NEAR (5000.0f + (float) i - after[i], 4410.0f, 2.0e-3f) << i;
}

// The input gain ramps over two maximum blocks and scales each sample as it
// enters the line, one ramp step per sample (not per channel), so the delayed
// output carries the ramp.
TEST (PreDelay, InputGainRampScalesSamplesAsTheyEnter)
{
    constexpr double rate = 48000.0;
    PreDelayFixture fixture (rate, 48);
    const int steps = fixture.preDelay.getInputRampLength();
    ASSERT_EQ (steps, 96);
    fixture.preDelay.setInputGain (2.0f);

    const auto out = fixture.run (std::vector<float> (400, 1.0f), 1.0f, 0.0f, 32);

    for (int i = 0; i < 400; ++i)
    {
        const int entered = i - 48; // 1 ms at 48 kHz
        const float expected = entered < 0 ? 0.0f : (entered >= steps - 1 ? 2.0f : 1.0f + (float) (entered + 1) / (float) steps);
        ASSERT_NEAR (out[(size_t) i], expected, 1.0e-5f) << i;
    }
}

// reset() empties the line and lands the gain on its target at once; the
// oscillator goes on where it was.
TEST (PreDelay, ResetEmptiesTheLineAndSettlesTheGain)
{
    PreDelayFixture fixture (48000.0, 48);
    fixture.run (std::vector<float> (1000, 0.7f), 1.0f, 0.5f);
    fixture.preDelay.setInputGain (2.0f);
    fixture.run (std::vector<float> (10, 0.7f), 1.0f, 0.0f); // the ramp has begun
    const float phase = fixture.preDelay.getFlutterPhase();

    fixture.preDelay.reset();
    EXPECT_EQ (fixture.preDelay.getFlutterPhase(), phase);

    const auto out = fixture.run (std::vector<float> (200, 1.0f), 1.0f, 0.0f);

    for (int i = 0; i < 200; ++i)
        ASSERT_NEAR (out[(size_t) i], i < 48 ? 0.0f : 2.0f, 1.0e-4f) << i;
}

// A preparation starts the oscillator over: two runs from one preparation each
// turn alike, whatever ran before.
TEST (PreDelay, PrepareEmptiesTheLineAndRestartsTheFlutter)
{
    PreDelayFixture fixture (44100.0);
    fixture.run (std::vector<float> (1000, 0.7f), 5.0f, 0.5f);
    ASSERT_NE (fixture.preDelay.getFlutterPhase(), 0.0f);

    fixture.preDelay.prepare ({ 44100.0, 512, 2 });
    EXPECT_EQ (fixture.preDelay.getFlutterPhase(), 0.0f);

    for (auto y : fixture.run (std::vector<float> (200, 0.0f), 1.0f, 0.0f))
        ASSERT_EQ (y, 0.0f);
}
} // namespace

namespace
{
// Called before the host has told us a rate: the stage must neither read outside
// its line nor leave the oscillator at NaN for the blocks that follow.
TEST (PreDelay, WithoutARateLeavesTheOscillatorUsable)
{
    brakvel::PreDelay unprepared;
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);

    unprepared.setPreDelay (10.0f);
    unprepared.setFlutter (1.0f);
    unprepared.process (juce::dsp::AudioBlock<float> (buffer));
    EXPECT_TRUE (std::isfinite (unprepared.getFlutterPhase()));
    EXPECT_EQ (buffer.getSample (0, 0), 1.0f);

    PreDelayFixture fixture (44100.0);
    fixture.preDelay = unprepared;
    fixture.preDelay.prepare ({ 44100.0, 512, 2 });

    for (auto y : fixture.run (std::vector<float> (2000, 0.25f), 10.0f, 1.0f))
        ASSERT_TRUE (std::isfinite (y));
}
} // namespace

// The line computes what the framework's linear-interpolating delay line computes,
// to the bit, for delays that change every sample, reach both ends of the line
// and wrap around it, at rates whose half second is an odd number of samples;
// the framework's line one sample at a time, both channels in turn, ours a run
// of samples of one channel and then of the other, runs of every length.
TEST (PreDelay, LineMatchesTheFrameworkDelayLineToTheBit)
{
    for (const double rate : { 44100.0, 1234.5678, 22050.0 })
    {
        SCOPED_TRACE (rate);
        const int maximumDelay = (int) (0.5 * rate + 0.5);
        brakvel::PreDelay::Line line;
        line.setMaximumDelayInSamples (maximumDelay);
        EXPECT_EQ (line.getMaximumDelayInSamples(), maximumDelay);

        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> reference (maximumDelay);
        reference.prepare ({ rate, 512, 2 });

        juce::Random random (7);
        const int length = 3 * maximumDelay + 1000;
        constexpr int longestRun = brakvel::runLength;
        float gains[longestRun], input[2][longestRun], output[2][longestRun], expected[2][longestRun];
        brakvel::PreDelay::Line::Delay delays[longestRun];

        for (int start = 0; start < length;)
        {
            const int run = juce::jmin (length - start, 1 + random.nextInt (longestRun));

            for (int i = 0; i < run; ++i)
            {
                // mostly inside the line, now and then past either end
                const float delay = random.nextFloat() * 1.1f * (float) maximumDelay - 0.05f * (float) maximumDelay;
                delays[i] = line.split (delay);
                reference.setDelay (juce::jlimit (0.0f, (float) maximumDelay, delay));
                gains[i] = random.nextFloat() * 2.0f;

                for (int channel = 0; channel < 2; ++channel)
                {
                    input[channel][i] = output[channel][i] = random.nextFloat() * 2.0f - 1.0f;
                    expected[channel][i] = reference.popSample (channel);
                    reference.pushSample (channel, input[channel][i] * gains[i]);
                }
            }

            for (int channel = 0; channel < 2; ++channel)
                line.process (channel, output[channel], gains, delays, run);
            line.advance (run);

            for (int i = 0; i < run; ++i)
                for (int channel = 0; channel < 2; ++channel)
                    ASSERT_EQ (output[channel][i], expected[channel][i]) << "sample " << start + i << ", channel " << channel;

            start += run;
        }
    }
}

namespace
{
// The stage one sample at a time, as it is written plainly: the oscillator's sine
// per sample and the framework's delay line.
struct PlainPreDelay
{
    PlainPreDelay (double rate, int maximumBlock) : sampleRate (rate), line ((int) (0.5 * rate + 0.5))
    {
        line.prepare ({ rate, (juce::uint32) maximumBlock, 2 });
        gain.reset (rate, 2.0 * maximumBlock / rate);
    }

    void process (juce::AudioBuffer<float>& buffer, int start, int length, float predelayMs, float flutter)
    {
        constexpr float twoPi = 6.2831855f;
        const float increment = (brakvel::PreDelay::flutterRateSpanHz * flutter + brakvel::PreDelay::flutterLowestRateHz) * twoPi / (float) sampleRate;
        const float depthSeconds = brakvel::PreDelay::flutterDepthSeconds * flutter;

        for (int i = start; i < start + length; ++i)
        {
            const float g = gain.getNextValue();
            const float modulation = depthSeconds > 0.0f ? (std::sin (phase) * 0.5f + 0.5f) * depthSeconds : 0.0f;
            phase += increment;
            if (phase > twoPi)
                phase -= twoPi;

            auto delay = (float) ((double) (predelayMs * 0.001f + modulation) * sampleRate);
            line.setDelay (juce::jlimit (0.0f, (float) line.getMaximumDelayInSamples(), delay >= 0.0f ? delay : 0.0f));

            for (int channel = 0; channel < 2; ++channel)
            {
                const float out = line.popSample (channel);
                line.pushSample (channel, buffer.getSample (channel, i) * g);
                buffer.setSample (channel, i, out);
            }
        }
    }

    double sampleRate;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> line;
    juce::SmoothedValue<float> gain { 1.0f };
    float phase = 0.0f;
};

struct PlainCase
{
    double sampleRate;
    float predelayMs;
    float flutter;
    int blockSize;
};
} // namespace

// The stage works out its gains and delays a run of samples at a time and then
// runs each channel through the line: its output is the plain per-sample stage's
// to the bit, with and without flutter, through gain ramps, a pre-delay that
// changes, the oscillator's wraps, runs cut short by the block, delays past
// the line's end and a line shorter than a run.
TEST (PreDelay, BlockStageMatchesThePlainPerSampleStageToTheBit)
{
    const PlainCase cases[] = { { 44100.0, 20.0f, 0.0f, 512 }, { 48000.0, 0.0f, 0.0f, 64 }, { 48000.0, 20.0f, 0.5f, 64 }, { 48000.0, 200.0f, 1.0f, 65 }, { 44100.0, 1.0f, 0.01f, 1 }, { 96000.0, 33.3f, 0.73f, 480 }, { 22050.0, 490.0f, 1.0f, 127 }, { 48000.0, 600.0f, 0.3f, 2048 }, { 8000.0, 5.0f, 1.0f, 63 },
                                // a line shorter than the stage's runs
                                { 100.0, 200.0f, 1.0f, 512 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, " << c.predelayMs << " ms, flutter " << c.flutter << ", blocks of " << c.blockSize);
        const int length = (int) c.sampleRate * 2;
        juce::AudioBuffer<float> actual (2, length), expected (2, length);
        juce::Random random (11);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                actual.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);
        expected.makeCopyOf (actual);

        brakvel::PreDelay stage;
        stage.prepare ({ c.sampleRate, (juce::uint32) c.blockSize, 2 });
        PlainPreDelay plain (c.sampleRate, c.blockSize);

        for (int start = 0, block = 0; start < length; start += c.blockSize, ++block)
        {
            const int n = juce::jmin (c.blockSize, length - start);
            // the input gain moves now and then, the pre-delay halves for a while
            if (block % 37 == 5)
            {
                const float gain = 0.25f + (float) (block % 5) * 0.5f;
                stage.setInputGain (gain);
                plain.gain.setTargetValue (gain);
            }
            const float predelayMs = (start / c.blockSize) % 50 < 25 ? c.predelayMs : c.predelayMs * 0.5f;

            juce::AudioBuffer<float> part (actual.getArrayOfWritePointers(), 2, start, n);
            stage.setPreDelay (predelayMs);
            stage.setFlutter (c.flutter);
            stage.process (juce::dsp::AudioBlock<float> (part));
            plain.process (expected, start, n, predelayMs, c.flutter);
            ASSERT_EQ (stage.getFlutterPhase(), plain.phase) << "after sample " << start + n;
        }

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (actual.getSample (channel, i), expected.getSample (channel, i)) << "channel " << channel << ", sample " << i;
    }
}

namespace
{
using Transport = brakvel::PreDelay::Transport;

// How a host tells the stage where its blocks lie while it plays.
enum class Timeline
{
    everyBlock, // as VST3 hosts do
    firstBlockOnly // as LV2 hosts may: a position when the transport starts or jumps
};

// Plays `signal` (both channels alike) from timeline position `start` in blocks
// at full flutter on 200 ms; returns the left output.
std::vector<float> playFrom (brakvel::PreDelay& stage, const std::vector<float>& signal, juce::int64 start, int blockSize, Timeline timeline)
{
    const int length = (int) signal.size();
    juce::AudioBuffer<float> buffer (2, length);
    for (int channel = 0; channel < 2; ++channel)
        buffer.copyFrom (channel, 0, signal.data(), length);

    for (int offset = 0; offset < length; offset += blockSize)
    {
        const int n = juce::jmin (blockSize, length - offset);
        if (offset == 0 || timeline == Timeline::everyBlock)
            stage.setTransport ({ true, true, start + offset });

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, offset, n);
        stage.setPreDelay (200.0f);
        stage.setFlutter (1.0f);
        stage.process (juce::dsp::AudioBlock<float> (block));
    }

    const auto* out = buffer.getReadPointer (0);
    return { out, out + length };
}

std::vector<float> makeNoise (int length, int seed)
{
    juce::Random random (seed);
    std::vector<float> noise ((size_t) length);
    for (auto& x : noise)
        x = random.nextFloat() * 2.0f - 1.0f;
    return noise;
}
} // namespace

// While the host plays, the flutter is a function of the timeline: material
// played from an earlier place (silence before it) and the same material
// played from its own place come out the same to the bit, whatever the block
// sizes, however often the host says where it is, and whatever the stage did
// before its last reset.
TEST (PreDelayTransport, PlayingFromAnyPlaceSoundsAlikeThere)
{
    constexpr double rate = 48000.0;

    struct Case
    {
        juce::int64 earlierStart, laterStart;
        int earlierBlock, laterBlock;
        Timeline laterTimeline;
        bool laterWasRunningFreely; // before a reset()
    };

    const Case cases[] = {
        { 0, 0, 512, 512, Timeline::everyBlock, false }, // two bounces of one region
        { 0, 0, 512, 97, Timeline::firstBlockOnly, true },
        { 0, 48000 * 2 + 17, 512, 512, Timeline::everyBlock, false }, // a region bounced alone
        { 1000, 48000 + 1000, 64, 480, Timeline::firstBlockOnly, true },
        { 3'000'000'000LL, 3'000'050'003LL, 256, 1, Timeline::everyBlock, false }, // 17 hours in
        { -4800, 0, 128, 128, Timeline::everyBlock, false }, // a pre-roll before zero
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "from " << c.earlierStart << " and " << c.laterStart << ", blocks of " << c.earlierBlock << " and " << c.laterBlock);
        const int lead = (int) (c.laterStart - c.earlierStart);
        const auto material = makeNoise (30000, 3);
        std::vector<float> earlierInput ((size_t) lead, 0.0f);
        earlierInput.insert (earlierInput.end(), material.begin(), material.end());

        brakvel::PreDelay earlier, later;
        earlier.prepare ({ rate, (juce::uint32) c.earlierBlock, 2 });
        later.prepare ({ rate, (juce::uint32) c.laterBlock, 2 });

        if (c.laterWasRunningFreely)
        {
            juce::AudioBuffer<float> noise (2, 7000);
            noise.clear();
            later.setPreDelay (20.0f);
            later.setFlutter (0.7f);
            later.process (juce::dsp::AudioBlock<float> (noise));
            later.reset();
        }

        const auto earlierOut = playFrom (earlier, earlierInput, c.earlierStart, c.earlierBlock, Timeline::everyBlock);
        const auto laterOut = playFrom (later, material, c.laterStart, c.laterBlock, c.laterTimeline);
        EXPECT_TRUE (later.isFollowingTransport());

        for (size_t i = 0; i < material.size(); ++i)
            ASSERT_EQ (laterOut[i], earlierOut[(size_t) lead + i]) << "sample " << i;

        EXPECT_EQ (later.getFlutterPhase(), earlier.getFlutterPhase());
    }
}

// A host that jumps (a loop, a locate) gets the phase of the place it jumped to;
// one that stops, or has no timeline, gets the free-running oscillator as a
// stage told nothing has it, even though the stopped host repeats one position.
TEST (PreDelayTransport, JumpsTakeThePlacesPhaseAndStopsRunFreely)
{
    constexpr double rate = 44100.0;
    constexpr int block = 256;
    juce::AudioBuffer<float> silence (2, block);

    auto playBlock = [&] (brakvel::PreDelay& stage, std::optional<Transport> transport, float flutter = 1.0f)
    {
        if (transport)
            stage.setTransport (*transport);
        silence.clear();
        stage.setPreDelay (10.0f);
        stage.setFlutter (flutter);
        stage.process (juce::dsp::AudioBlock<float> (silence));
        return stage.getFlutterPhase();
    };

    brakvel::PreDelay looping, fresh;
    looping.prepare ({ rate, block, 2 });
    fresh.prepare ({ rate, block, 2 });

    for (int i = 0; i < 40; ++i)
        playBlock (looping, Transport { true, true, 5000 + i * block });

    // back to 7000: the phase there, as a stage that starts there has it
    EXPECT_EQ (playBlock (looping, Transport { true, true, 7000 }), playBlock (fresh, Transport { true, true, 7000 }));
    EXPECT_EQ (playBlock (looping, {}), playBlock (fresh, Transport { true, true, 7000 + block }));

    // stopped at 9000 or no timeline at all: the plain oscillator's running sum
    brakvel::PreDelay stopped, untold;
    stopped.prepare ({ rate, block, 2 });
    untold.prepare ({ rate, block, 2 });
    float previous = 0.0f;

    for (int i = 0; i < 20; ++i)
    {
        const float phase = playBlock (stopped, Transport { true, false, 9000 });
        ASSERT_EQ (phase, playBlock (untold, std::nullopt)) << "block " << i;
        ASSERT_NE (phase, previous) << "block " << i;
        previous = phase;
    }
    EXPECT_FALSE (stopped.isFollowingTransport());
}

// A change of flutter while playing changes the oscillator's rate from there
// on, with no jump of phase: the block's phase goes on from where the last
// block left it, at the new rate.
TEST (PreDelayTransport, ARateChangeKeepsThePhaseContinuous)
{
    constexpr double rate = 48000.0;
    constexpr int block = 1000;
    brakvel::PreDelay stage;
    stage.prepare ({ rate, block, 2 });
    juce::AudioBuffer<float> silence (2, block);
    silence.clear();

    juce::int64 position = 123456;
    for (float flutter : { 0.2f, 0.2f, 0.9f, 0.9f, 0.5f })
    {
        const double before = stage.getFlutterPhase();
        stage.setTransport ({ true, true, position });
        stage.setPreDelay (10.0f);
        stage.setFlutter (flutter);
        stage.process (juce::dsp::AudioBlock<float> (silence));
        position += block;

        if (position > 123456 + block) // the first block took the phase of its place
        {
            const double turned = std::fmod (before + ((double) brakvel::PreDelay::flutterRateSpanHz * flutter + (double) brakvel::PreDelay::flutterLowestRateHz) * juce::MathConstants<double>::twoPi * block / rate, juce::MathConstants<double>::twoPi);
            EXPECT_NEAR (stage.getFlutterPhase(), turned, 1.0e-4) << "flutter " << flutter;
        }
    }
}

// Values the parameter cannot have (a host's automation sends them now and then)
// count as the nearest end of the range, NaN as none; they never leave the
// oscillator unusable: the delay afterwards swings within 200 .. 220 ms.
TEST (PreDelay, FlutterOutsideItsRangeLeavesTheOscillatorUsable)
{
    constexpr double rate = 44100.0;

    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), -1.0f, 7.0f })
    {
        SCOPED_TRACE (bad);
        for (const bool playing : { false, true })
        {
            PreDelayFixture fixture (rate);
            if (playing)
                fixture.preDelay.setTransport ({ true, true, 0 });
            fixture.run (std::vector<float> (512, 0.0f), 200.0f, bad);
            ASSERT_TRUE (std::isfinite (fixture.preDelay.getFlutterPhase()));

            const int length = 20000;
            const auto out = fixture.run (makeIndexRamp (length), 200.0f, 1.0f);

            for (int i = 10000; i < length; ++i)
            {
                const double delay = i - (double) out[(size_t) i];
                ASSERT_GE (delay, 0.200 * rate - 0.05) << i;
                ASSERT_LE (delay, 0.220 * rate + 0.05) << i;
            }
        }
    }
}
