#include "EngineTestUtils.h"

using namespace brakvel;
using namespace brakvel::test;

namespace
{
struct Rig
{
    explicit Rig (double rate, int block) : spec (makeSpec (rate, block))
    {
        slots.setSpec (spec);
        input.setSize (2, block);
        wet.setSize (2, block);
        retiredWet.setSize (2, block);
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (input.getWritePointer (channel), 1.0f, block);
    }

    // One block of constant input; returns the new engine's weight per sample,
    // with the old engine answering +c and the new one -c.
    std::vector<float> processBlock (float c)
    {
        for (auto* buffer : { &wet, &retiredWet })
            for (int channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::clear (buffer->getWritePointer (channel), buffer->getNumSamples());

        slots.process (input, wet, retiredWet, input.getNumSamples(), retired);

        std::vector<float> weights;
        for (int i = 0; i < input.getNumSamples(); ++i)
            weights.push_back ((1.0f - wet.getSample (0, i) / c) * 0.5f);
        return weights;
    }

    float engineGain()
    {
        auto probe = makeDiracEngine (factory, spec, 1.0f, 0);
        juce::AudioBuffer<float> out (2, input.getNumSamples());
        juce::dsp::AudioBlock<const float> in (input);
        juce::dsp::AudioBlock<float> outBlock (out);
        probe->process (in, outBlock);
        return out.getSample (0, 0);
    }

    juce::dsp::ProcessSpec spec;
    EngineFactory factory;
    RetiredEngines retired;
    EngineSlots slots;
    juce::AudioBuffer<float> input, wet, retiredWet;
};
} // namespace

TEST (Crossfade, RampLengthIsTheCrossfadeAtEveryRate)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const int steps = crossfadeSamples (rate);
        Rig rig (rate, 512);
        rig.slots.installAtRest (makeDiracEngine (rig.factory, rig.spec, 1.0f, 1));
        auto displaced = rig.slots.swapInNewConv (makeDiracEngine (rig.factory, rig.spec, -1.0f, 2), false, rate);
        EXPECT_EQ (displaced, nullptr);
        const auto state = rig.slots.snapshot();
        EXPECT_EQ (state.xfadeSteps, steps) << rate;
        EXPECT_EQ (state.xfadeCountdown, steps);
        EXPECT_FLOAT_EQ (state.xfadeGain, 0.0f);
        EXPECT_FLOAT_EQ (state.xfadeStep, 1.0f / (float) steps);
    }
}

TEST (Crossfade, WalkThroughAt44100With512SampleBlocks)
{
    Rig rig (44100.0, 512);
    const float c = rig.engineGain();
    ASSERT_GT (std::abs (c), 0.0f);

    rig.slots.installAtRest (makeDiracEngine (rig.factory, rig.spec, 1.0f, 1));
    rig.slots.swapInNewConv (makeDiracEngine (rig.factory, rig.spec, -1.0f, 2), false, 44100.0);
    const int steps = crossfadeSamples (44100.0);
    ASSERT_GT (steps, 512); // the fade ends in the second block
    ASSERT_LT (steps, 1024);

    const auto first = rig.processBlock (c);
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (first[(size_t) i], (float) (i + 1) / (float) steps, 2e-4f) << i;

    const auto second = rig.processBlock (c);
    const int rampLeft = steps - 513; // the samples of the second block still on the ramp
    for (int i = 0; i < rampLeft; ++i)
        ASSERT_NEAR (second[(size_t) i], (float) (513 + i) / (float) steps, 2e-4f) << i;
    for (int i = rampLeft; i < 512; ++i) // 1 from the fade's last sample on
        ASSERT_NEAR (second[(size_t) i], 1.0f, 1e-6f) << i;
    EXPECT_TRUE (rig.slots.snapshot().hasRetired);
    EXPECT_EQ (rig.retired.getNumWaiting(), 0);

    // the third block runs the new engine alone and lets the retired one go,
    // to be destroyed off the audio thread
    const auto third = rig.processBlock (c);
    for (float w : third)
        ASSERT_NEAR (w, 1.0f, 1e-6f);
    EXPECT_FALSE (rig.slots.snapshot().hasRetired);
    EXPECT_EQ (rig.retired.getNumWaiting(), 1);
    rig.retired.drain();
    EXPECT_EQ (rig.retired.getNumWaiting(), 0);
}

TEST (Crossfade, ImmediateSwapSwitchesAtOnce)
{
    Rig rig (48000.0, 256);
    const float c = rig.engineGain();
    rig.slots.installAtRest (makeDiracEngine (rig.factory, rig.spec, 1.0f, 1));
    rig.slots.swapInNewConv (makeDiracEngine (rig.factory, rig.spec, -1.0f, 2), true, 48000.0);
    EXPECT_EQ (rig.slots.snapshot().xfadeCountdown, 0);

    for (float w : rig.processBlock (c))
        ASSERT_NEAR (w, 1.0f, 1e-6f);
    EXPECT_EQ (rig.retired.getNumWaiting(), 1);
}

// Three engines with three answers (+c, about +0.45 c and -c), so that dropping one
// while it is still heard would show as a jump: an engine parked while a fade
// runs waits for its end, and the output moves by no more than a fade's step
// from one sample to the next.
TEST (Crossfade, AnEngineParkedDuringAFadeWaitsForItsEnd)
{
    Rig rig (44100.0, 512);
    const float c = rig.engineGain();
    rig.slots.installAtRest (makeDiracEngine (rig.factory, rig.spec, 1.0f, 1, 1));
    // two taps, 1 and -1/2: the normalised response sums to 0.5 / sqrt (1.25) of the one-tap one's
    juce::AudioBuffer<float> twoTaps (2, 2);
    for (int channel = 0; channel < 2; ++channel)
    {
        twoTaps.setSample (channel, 0, 1.0f);
        twoTaps.setSample (channel, 1, -0.5f);
    }
    EXPECT_EQ (rig.slots.park (rig.factory.build (std::move (twoTaps), 2, rig.spec, 2)), nullptr);

    std::vector<float> played;
    const auto playBlock = [&]
    {
        // only the engine faded out before may be let go of
        if (auto displaced = rig.slots.pickUpParked (44100.0))
        {
            EXPECT_EQ (displaced->getSpaceIndex(), 1);
        }
        rig.processBlock (c);
        for (int i = 0; i < 512; ++i)
            played.push_back (rig.wet.getSample (0, i) / c);
    };

    playBlock(); // the fade to engine 2 is 512 samples in, not yet over
    EXPECT_EQ (rig.slots.park (makeDiracEngine (rig.factory, rig.spec, -1.0f, 3, 3)), nullptr);

    playBlock();
    EXPECT_NEAR (played.back(), 0.5f / std::sqrt (1.25f), 1e-4f); // engine 2 alone
    auto state = rig.slots.snapshot();
    EXPECT_EQ (state.currentSpace, 2);
    EXPECT_TRUE (state.hasParked);

    playBlock(); // the fade to engine 2 ended in the block before: engine 3 comes in
    state = rig.slots.snapshot();
    EXPECT_EQ (state.currentSpace, 3);
    EXPECT_EQ (state.retiredSpace, 2);
    EXPECT_FALSE (state.hasParked);

    for (int block = 0; block < 3; ++block)
        playBlock();

    EXPECT_NEAR (played.back(), -1.0f, 1e-5f);

    // the steepest fade goes from +1/2 to -1 in one crossfade's steps
    const auto steps = (float) crossfadeSamples (44100.0);
    for (size_t i = 1; i < played.size(); ++i)
        ASSERT_LE (std::abs (played[i] - played[i - 1]), 1.5f / steps + 1e-4f) << i;
}

TEST (Crossfade, SwapIntoEmptySlotsIsAtFullWeight)
{
    Rig rig (44100.0, 128);
    const float c = rig.engineGain();
    rig.slots.swapInNewConv (makeDiracEngine (rig.factory, rig.spec, -1.0f, 1), false, 44100.0);
    EXPECT_EQ (rig.slots.snapshot().xfadeCountdown, 0);
    for (float w : rig.processBlock (c))
        ASSERT_NEAR (w, 1.0f, 1e-6f);
}

TEST (Crossfade, ParkedEngineIsReplacedByANewerOneAndOlderBuildsNeverWin)
{
    Rig rig (44100.0, 128);
    EXPECT_EQ (rig.slots.park (makeDiracEngine (rig.factory, rig.spec, 1.0f, 5, 5)), nullptr);
    auto displaced = rig.slots.park (makeDiracEngine (rig.factory, rig.spec, 1.0f, 6, 6));
    ASSERT_NE (displaced, nullptr);
    EXPECT_EQ (displaced->getSpaceIndex(), 5);

    // a build of an earlier request that finishes after a later one was parked is handed back
    auto refused = rig.slots.park (makeDiracEngine (rig.factory, rig.spec, 1.0f, 3, 3));
    ASSERT_NE (refused, nullptr);
    EXPECT_EQ (refused->getSpaceIndex(), 3);
    EXPECT_TRUE (rig.slots.snapshot().hasParked);

    EXPECT_EQ (rig.slots.pickUpParked (44100.0), nullptr);
    EXPECT_FALSE (rig.slots.snapshot().hasParked);
    EXPECT_EQ (rig.slots.snapshot().currentSpace, 6);
    EXPECT_EQ (rig.slots.pickUpParked (44100.0), nullptr);

    // one that reaches the slots after a later one is installed is handed back, not installed
    auto stale = rig.slots.swapInNewConv (makeDiracEngine (rig.factory, rig.spec, 1.0f, 4, 4), false, 44100.0);
    ASSERT_NE (stale, nullptr);
    EXPECT_EQ (rig.slots.snapshot().currentSpace, 6);
}

// A block longer than prepared goes through the engines as they are: they keep
// the layout of the prepared block size, so one odd block costs that block only.
TEST (Crossfade, BlockLongerThanPreparedKeepsThePreparedLayout)
{
    Rig rig (44100.0, 64);
    const float c = rig.engineGain();
    rig.slots.installAtRest (makeDiracEngine (rig.factory, rig.spec, -1.0f, 1));

    rig.input.setSize (2, 1000);
    rig.wet.setSize (2, 1000);
    rig.retiredWet.setSize (2, 1000);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (rig.input.getWritePointer (channel), 1.0f, 1000);
    for (float w : rig.processBlock (c))
        ASSERT_NEAR (w, 1.0f, 1e-6f);

    EXPECT_EQ (rig.slots.currentSpec().maximumBlockSize, 64u);
}

namespace
{
// Stands for a thread descheduled inside a hand-over step: every step it is
// called from waits until the test lets it go (or a generous deadline passes).
struct HandOverGate
{
    HandOverGate()
    {
        current = this;
        EngineSlots::setHandOverPauseForTests ([]
                                               {
                                                   auto* gate = current.load();
                                                   ++gate->arrivals;
                                                   gate->open.wait (10000);
                                                   gate->open.reset(); });
    }

    ~HandOverGate()
    {
        EngineSlots::setHandOverPauseForTests (nullptr);
        open.signal();
        current = nullptr;
    }

    void waitForArrivals (int count) const
    {
        ASSERT_TRUE (waitUntil ([this, count]
                                { return arrivals.load() >= count; },
                                10000));
    }

    static inline std::atomic<HandOverGate*> current { nullptr };
    std::atomic<int> arrivals { 0 };
    juce::WaitableEvent open;
};
} // namespace

// A thread handing an engine over may be descheduled at any step: the audio
// thread never waits for it, never leaves a block's reverb out, and takes the
// engine once the exchange is done.
TEST (Crossfade, AudioThreadNeverWaitsForAHandOverInProgress)
{
    Rig rig (44100.0, 128);
    const float c = rig.engineGain();
    rig.slots.installAtRest (makeDiracEngine (rig.factory, rig.spec, -1.0f, 1));
    auto next = makeDiracEngine (rig.factory, rig.spec, 1.0f, 2, 2);

    HandOverGate gate;
    std::atomic<bool> parked { false };
    std::thread loader ([&]
                        {
                            auto displaced = rig.slots.park (std::move (next));
                            parked = true; });

    // descheduled before the exchange: nothing parked yet, the block plays on
    // with the engine in use (weight 1 for it in this rig's terms)
    gate.waitForArrivals (1);
    EXPECT_EQ (rig.slots.pickUpParked (44100.0), nullptr);
    const auto before = rig.processBlock (c);
    EXPECT_NEAR (before.front(), 1.0f, 1e-6f);
    EXPECT_NEAR (before.back(), 1.0f, 1e-6f);

    // descheduled after the exchange: the engine is there to take, and the fade to it starts
    gate.open.signal();
    gate.waitForArrivals (2);
    EXPECT_FALSE (parked.load());
    EXPECT_EQ (rig.slots.pickUpParked (44100.0), nullptr);
    EXPECT_EQ (rig.slots.snapshot().currentSpace, 2);
    EXPECT_EQ (rig.slots.snapshot().xfadeCountdown, crossfadeSamples (44100.0));
    const auto fading = rig.processBlock (c);
    EXPECT_LT (fading.back(), 1.0f);

    gate.open.signal();
    loader.join();
    EXPECT_TRUE (parked.load());
}
