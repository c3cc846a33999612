#include "EngineTestUtils.h"

#include <limits>

#include <sys/resource.h>

using namespace brakvel;
using namespace brakvel::test;

namespace
{
// Noise in both channels, the same every time.
juce::AudioBuffer<float> noiseOf (int length)
{
    juce::AudioBuffer<float> buffer (2, length);
    juce::Random random (5);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
            buffer.setSample (channel, i, 0.4f * (random.nextFloat() - 0.5f));
    return buffer;
}

void expectIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, const std::string& what)
{
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples()) << what;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (channel, i), b.getSample (channel, i)) << what << ", channel " << channel << ", sample " << i;
}

juce::MemoryBlock stateOf (BrakvelAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}
} // namespace

// The block's values are read before a pick lands and the loader takes it; the
// block's Length moved, so the length watch asks for a rebuild: of the space
// picked last, never of the one the block's stale values name.
TEST (RealtimeCorrectness, LengthChangeAfterAPickRebuildsThePickedSpace)
{
    FixedHost host;
    host.rate = 48000.0;
    SpaceLoader loader (host);
    loader.prepare (makeSpec (48000.0, 256), closet, 1.0f);

    // the audio thread has read its values (the closet, Length 100 %) when the
    // message thread picks 7 and the loader takes it
    loader.spacePicked (tinCan, false);
    ASSERT_TRUE (waitForLoader (loader));
    EXPECT_EQ (loader.getPendingIR(), -1);

    loader.beginBlock (0.5f, false);
    EXPECT_EQ (loader.getPendingIR(), tinCan);
    EXPECT_FLOAT_EQ (loader.getRequestedLength(), 0.5f);

    loader.pollLoader();
    ASSERT_TRUE (waitForLoader (loader));
    loader.pickUpParked (false);
    EXPECT_EQ (loader.getEngineSlots().snapshot().currentSpace, tinCan);
    EXPECT_EQ (loader.getPendingIR(), -1);
}

// The same through the whole chain, with the block's values taken before the pick.
TEST (RealtimeCorrectness, ChainWithStaleValuesNeverBringsBackTheOldSpace)
{
    BrakvelAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    auto values = ParameterReader (processor.apvts).read(); // the block's copy, taken before the pick

    setPlain (processor, ID::space, (float) tinCan);
    ASSERT_TRUE (waitForLoader (processor));

    values.length = 40.0f;
    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    auto& loader = processor.getSpaceLoader();
    const_cast<ReverbChain&> (processor.getChain()).process (block, values, loader, false);

    EXPECT_EQ (loader.getRequestedSpace(), tinCan);
    loader.pollLoader();
    ASSERT_TRUE (waitForLoader (processor));
    processSilence (processor, 2, 256);
    EXPECT_EQ (loader.getEngineSlots().snapshot().currentSpace, tinCan);
}

// A restore is in effect from the next block, Length included: an impulse right
// after it gets the cut response, as in an instance that had those values all along.
TEST (RealtimeCorrectness, RestoredLengthIsInEffectFromTheFirstBlock)
{
    auto settle = [] (BrakvelAudioProcessor& p)
    {
        setPlain (p, ID::reverb, 100.0f);
        setPlain (p, ID::predelay, 1.0f);
        setPlain (p, ID::space, (float) longest);
        setPlain (p, ID::length, 10.0f);
    };

    BrakvelAudioProcessor reference;
    settle (reference);
    const auto savedState = stateOf (reference);
    reference.prepareToPlay (48000.0, 512);
    const auto expected = render (reference, impulse (48000), 512);

    BrakvelAudioProcessor restored;
    setPlain (restored, ID::space, (float) closet);
    restored.prepareToPlay (48000.0, 512);
    processSilence (restored, 4, 512);
    restored.setStateInformation (savedState.getData(), (int) savedState.getSize());
    EXPECT_EQ (restored.getSpaceLoader().getPendingIR(), -1) << "nothing left for the poller to build again";
    EXPECT_FLOAT_EQ (restored.getSpaceLoader().getRequestedLength(), 0.1f);

    const auto output = render (restored, impulse (48000), 512);
    expectIdentical (output, expected, "restored");
    EXPECT_EQ (restored.getSpaceLoader().getPendingIR(), -1);
}

// One block longer than prepared is taken as it is; engines built afterwards
// keep the layout of the prepared block size.
TEST (RealtimeCorrectness, OversizedBlockLeavesTheEnginesLayoutAsPrepared)
{
    BrakvelAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    processSilence (processor, 1, 8192);
    EXPECT_EQ (processor.getSpaceLoader().getEngineSlots().currentSpec().maximumBlockSize, 64u);

    setPlain (processor, ID::space, (float) tinCan);
    ASSERT_TRUE (waitForLoader (processor));
    processSilence (processor, 2, 64);
    EXPECT_EQ (processor.getSpaceLoader().getEngineSlots().snapshot().currentSpace, tinCan);
    EXPECT_EQ (processor.getSpaceLoader().getEngineSlots().currentSpec().maximumBlockSize, 64u);
}

// One block with a value that is not finite in a parameter, then normal values:
// the output is finite throughout and equal to a run that never saw it, since a
// bad value keeps the last finite one.
TEST (RealtimeCorrectness, OneBadValueLeavesNothingBehind)
{
    constexpr int blockSize = 256;
    constexpr int numBlocks = 80;
    constexpr int badBlock = 20;
    const auto input = noiseOf (blockSize * numBlocks);

    auto makeProcessor = []
    {
        auto processor = std::make_unique<BrakvelAudioProcessor>();
        setPlain (*processor, ID::space, (float) tinCan);
        setPlain (*processor, ID::reverb, 70.0f);
        setPlain (*processor, ID::lofi, 60.0f);
        setPlain (*processor, ID::predelay, 30.0f);
        setPlain (*processor, ID::width, 40.0f);
        setPlain (*processor, ID::preamp, 12.0f);
        setPlain (*processor, ID::flutter, 70.0f);
        setPlain (*processor, ID::output, -3.0f);
        processor->prepareToPlay (48000.0, blockSize);
        return processor;
    };

    auto run = [&] (const char* id, float bad)
    {
        auto processor = makeProcessor();
        juce::AudioBuffer<float> output (2, input.getNumSamples());
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        for (int b = 0; b < numBlocks; ++b)
        {
            auto* value = id != nullptr ? processor->apvts.getRawParameterValue (id) : nullptr;
            const float good = value != nullptr ? value->load() : 0.0f;

            if (b == badBlock && value != nullptr)
                value->store (bad);

            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, 0, input, channel, b * blockSize, blockSize);
            processor->processBlock (block, midi);
            for (int channel = 0; channel < 2; ++channel)
                output.copyFrom (channel, b * blockSize, block, channel, 0, blockSize);

            if (b == badBlock && value != nullptr)
                value->store (good);
        }

        return output;
    };

    const auto undisturbed = run (nullptr, 0.0f);
    const float bads[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity() };

    for (const auto* id : parameterOrder)
        for (const float bad : bads)
            expectIdentical (run (id, bad), undisturbed, std::string (id) + " = " + std::to_string (bad));
}

// Values outside their range are held in it where the chain reads them.
TEST (RealtimeCorrectness, ValuesAreHeldInTheirRange)
{
    FiniteParameterValues finite;
    ParameterValues raw {};
    for (const auto& spec : parameterSpecs)
        raw.*(spec.value) = spec.maximum + 1000.0f;
    auto held = finite.apply (raw);
    for (const auto& spec : parameterSpecs)
        EXPECT_EQ (held.*(spec.value), spec.maximum) << spec.id;

    for (const auto& spec : parameterSpecs)
        raw.*(spec.value) = spec.minimum - 1000.0f;
    held = finite.apply (raw);
    for (const auto& spec : parameterSpecs)
        EXPECT_EQ (held.*(spec.value), spec.minimum) << spec.id;

    // before any finite value: the default
    FiniteParameterValues fresh;
    for (const auto& spec : parameterSpecs)
        raw.*(spec.value) = std::numeric_limits<float>::quiet_NaN();
    held = fresh.apply (raw);
    for (const auto& spec : parameterSpecs)
        EXPECT_EQ (held.*(spec.value), spec.defaultValue) << spec.id;
}

// Offline with the worker held up the audio thread computes every chunk of the
// tail itself, as it does in real time when the worker is late: the memory it
// writes was mapped when the engine was built, so its blocks take (next to) no
// page faults.
TEST (RealtimeCorrectness, AudioThreadTakesNoPageFaultWhenItComputesTheTail)
{
    const StalledWorkers stalled;

    BrakvelAudioProcessor processor;
    setPlain (processor, ID::space, (float) longest);
    setPlain (processor, ID::reverb, 100.0f);
    processor.setNonRealtime (true);
    processor.prepareToPlay (48000.0, 64);

    const auto input = noiseOf (64);
    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;

    auto faultsNow = []
    {
        rusage usage {};
        getrusage (RUSAGE_THREAD, &usage);
        return usage.ru_minflt + usage.ru_majflt;
    };

    // A host's audio thread has long had its stack in use: so does this one.
    {
        volatile char stack[512 * 1024];
        for (size_t i = 0; i < sizeof (stack); i += 4096)
            stack[i] = 0;
    }

    // the first blocks settle the chain's own scratch
    for (int b = 0; b < 16; ++b)
    {
        block.makeCopyOf (input, true);
        processor.processBlock (block, midi);
    }

    long faults = 0;
    for (int b = 0; b < 48000 * 3 / 64; ++b) // 3 s: chunks of every partition size come due
    {
        block.makeCopyOf (input, true);
        const auto before = faultsNow();
        processor.processBlock (block, midi);
        faults += faultsNow() - before;
    }

    // Left untouched, the engine's memory faulted about 1,500 times here. Some
    // runs still see one fault, at the first chunk of the 2,048-sample stretch.
    EXPECT_LE (faults, 2);
}

// A host restoring the state the plug-in already has changes nothing that
// plays: no engine is built, the engine in use goes on.
TEST (RealtimeCorrectness, RestoringTheSameStateLeavesTheEngineInUse)
{
    BrakvelAudioProcessor processor;
    setPlain (processor, ID::space, (float) tinCan);
    setPlain (processor, ID::length, 50.0f);
    processor.prepareToPlay (48000.0, 256);
    processSilence (processor, 2, 256);
    const auto state = stateOf (processor);

    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FALSE (processor.getSpaceLoader().getEngineSlots().snapshot().hasParked);
    processSilence (processor, 1, 256);
    EXPECT_FALSE (processor.getSpaceLoader().getEngineSlots().snapshot().hasRetired);
    EXPECT_EQ (processor.getSpaceLoader().getPendingIR(), -1);
}
