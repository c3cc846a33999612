#include "EngineTestUtils.h"

#include <chrono>
#include <thread>
#include "spaces/ImpulseResponse.h"
#include "spaces/SpaceCatalogue.h"

using namespace brakvel;
using namespace brakvel::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int referenceBlock = 4096;
// the whole response must come back this close to the exact convolution
constexpr double toleranceDb = -110.0;

juce::AudioBuffer<float> noiseThenSilence (int noiseLength, int silenceLength, juce::int64 seed)
{
    juce::AudioBuffer<float> signal (2, noiseLength + silenceLength);
    signal.clear();
    juce::Random random (seed);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < noiseLength; ++i)
            signal.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

    return signal;
}

// Runs the input through a processing function in blocks whose sizes come from `nextBlock`.
template <typename Process, typename NextBlock>
juce::AudioBuffer<float> renderBlocks (const juce::AudioBuffer<float>& input, Process&& process, NextBlock&& nextBlock)
{
    const juce::ScopedNoDenormals noDenormals; // as a host's audio thread
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    output.clear();

    for (int start = 0; start < input.getNumSamples();)
    {
        const int n = juce::jmin (nextBlock(), input.getNumSamples() - start);
        const juce::dsp::AudioBlock<const float> in (input.getArrayOfReadPointers(), 2, (size_t) start, (size_t) n);
        juce::dsp::AudioBlock<float> out (output.getArrayOfWritePointers(), 2, (size_t) start, (size_t) n);
        process (in, out);
        start += n;
    }

    return output;
}

// The reference: the framework's own convolution with the whole response in one piece.
juce::AudioBuffer<float> referenceRender (const juce::AudioBuffer<float>& response, const juce::AudioBuffer<float>& input)
{
    juce::dsp::Convolution convolution { juce::dsp::Convolution::Latency { 0 } };
    const juce::dsp::ProcessSpec spec { rate, (juce::uint32) referenceBlock, 2 };
    convolution.prepare (spec);
    convolution.loadImpulseResponse (juce::AudioBuffer<float> (response), rate, juce::dsp::Convolution::Stereo::yes,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::yes);
    convolution.prepare (spec);

    return renderBlocks (
        input,
        [&] (const auto& in, auto& out)
        { convolution.process (juce::dsp::ProcessContextNonReplacing<float> (in, out)); },
        []
        { return referenceBlock; });
}

// Largest difference against the largest reference sample, in dB.
double errorDb (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& reference, int numSamples)
{
    double peak = 0.0, error = 0.0;

    for (int channel = 0; channel < 2; ++channel)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            peak = juce::jmax (peak, (double) std::abs (reference.getSample (channel, i)));
            error = juce::jmax (error, (double) std::abs (output.getSample (channel, i) - reference.getSample (channel, i)));
        }
    }

    return peak > 0.0 ? 20.0 * std::log10 (juce::jmax (error, 1.0e-30) / peak) : 0.0;
}

juce::AudioBuffer<float> engineRender (SpaceEngine& engine, const juce::AudioBuffer<float>& input, std::function<int()> nextBlock,
                                       std::function<void()> betweenBlocks = {})
{
    return renderBlocks (
        input,
        [&] (const auto& in, auto& out)
        {
            engine.process (in, out);
            if (betweenBlocks)
                betweenBlocks();
        },
        nextBlock);
}

int countPartitions (const ResponseSpectra& spectra)
{
    int total = 0;
    for (int piece = 0; piece < spectra.getNumPieces(); ++piece)
        total += spectra.getNumPartitions (piece);
    return total;
}

bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int channel = 0; channel < 2; ++channel)
        if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

// Every space, whole response, blocks of 64 and of random sizes up to 512.
TEST (EngineAccuracy, EverySpaceMatchesThePlainConvolution)
{
    EngineFactory factory;
    factory.setNonRealtime (true); // as fast as the machine allows: the audio thread computes the tails

    for (int space = 0; space < numSpaces; ++space)
    {
        auto response = prepareResponse (space, 1.0f);
        ASSERT_TRUE (response.has_value()) << space;

        const auto input = noiseThenSilence ((int) rate, response->getNumSamples(), space + 1);
        const auto reference = referenceRender (*response, input);

        for (const bool randomBlocks : { false, true })
        {
            auto engine = factory.build (juce::AudioBuffer<float> (*response), space, makeSpec (rate, 512), 1);
            ASSERT_NE (engine, nullptr);

            juce::Random sizes (space * 7 + 3);
            const auto output = engineRender (*engine, input, [&]
                                              { return randomBlocks ? 1 + sizes.nextInt (512) : 64; });

            EXPECT_LT (errorDb (output, reference, input.getNumSamples()), toleranceDb)
                << spaceEntry (space).name << (randomBlocks ? ", random blocks" : ", 64-sample blocks");
        }
    }
}

// The worker held up: the audio thread computes every chunk of the longest
// space itself. Offline it computes each when due, the last stretch's a whole
// lead after its input was complete, so the input history must still hold
// that input then; in real time it fills the long ones in ahead by slices.
// Engines built for each block size, each with its own layout.
TEST (EngineAccuracy, AudioThreadAloneKeepsTheInputEveryChunkReads)
{
    auto response = prepareResponse (longest, 1.0f);
    ASSERT_TRUE (response.has_value());
    const auto input = noiseThenSilence ((int) rate, response->getNumSamples(), 11);
    const auto reference = referenceRender (*response, input);
    const StalledWorkers stalled;

    for (const bool offline : { true, false })
    {
        for (const int blockSize : { 32, 64, 512, 4096 })
        {
            EngineFactory factory;
            factory.setNonRealtime (offline);
            auto engine = factory.build (juce::AudioBuffer<float> (*response), longest, makeSpec (rate, blockSize), 1);
            ASSERT_NE (engine, nullptr);

            const auto output = engineRender (*engine, input, [blockSize]
                                              { return blockSize; });

            EXPECT_LT (errorDb (output, reference, input.getNumSamples()), toleranceDb)
                << blockSize << "-sample blocks" << (offline ? ", offline" : ", real time");
            EXPECT_EQ (engine->getTail()->getChunksComputedByWorker(), 0);
        }
    }
}

// A response of single clicks placed on each side of every boundary between the
// head and the stretches of the tail: a Dirac in must give each click back at
// its own time and height, whatever the block size.
TEST (EngineAccuracy, ClicksAtEveryBoundaryComeBackInPlace)
{
    EngineFactory factory;

    for (const int block : { 7, 37, 64, 512, 2048 })
    {
        const int length = 300000;
        const auto layout = chooseLayout (length, block);
        ASSERT_GE (layout.stretches.size(), 2u) << block;

        std::vector<int> clicks { 0, length - 1 };
        for (const auto& stretch : layout.stretches)
            for (const int offset : { -1, 0, 1, stretch.partition - 1, stretch.partition })
                clicks.push_back (stretch.start + offset);

        juce::AudioBuffer<float> response (2, length);
        response.clear();
        for (size_t k = 0; k < clicks.size(); ++k)
        {
            response.setSample (0, clicks[k], 1.0f - 0.01f * (float) k);
            response.setSample (1, clicks[k], -0.5f);
        }

        auto normalised = response;
        normaliseLikeFramework (normalised);

        auto engine = factory.build (std::move (response), 0, makeSpec (rate, block), 1);
        ASSERT_NE (engine, nullptr);

        juce::AudioBuffer<float> input (2, length + 1000);
        input.clear();
        input.setSample (0, 0, 1.0f);
        input.setSample (1, 0, 1.0f);

        factory.setNonRealtime (block == 64); // both ways of computing the tail
        const auto output = engineRender (*engine, input, [block]
                                          { return block; });

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < output.getNumSamples(); ++i)
            {
                const float expected = i < length ? normalised.getSample (channel, i) : 0.0f;
                ASSERT_NEAR (output.getSample (channel, i), expected, 1.0e-6f) << "block " << block << ", channel " << channel << ", sample " << i;
            }
    }
}

// The audio thread computes the chunks itself (offline) until the input history
// has wrapped; then the worker takes over in real time, as a worker held up
// under load would: the last chunk of the response needs the spectrum of the
// first input, which has left the input history by then. The click at the very end
// must still come back.
TEST (EngineAccuracy, WorkerTakingOverLateInALongResponseKeepsItsEnd)
{
    EngineFactory factory;
    const int length = 300000;
    const int block = 2048;

    juce::AudioBuffer<float> response (2, length);
    response.clear();
    for (const int click : { 0, length - 1 })
        for (int channel = 0; channel < 2; ++channel)
            response.setSample (channel, click, 1.0f);

    auto normalised = response;
    normaliseLikeFramework (normalised);

    auto engine = factory.build (std::move (response), 0, makeSpec (rate, block), 1);
    ASSERT_NE (engine, nullptr);

    juce::AudioBuffer<float> input (2, length + block);
    input.clear();
    input.setSample (0, 0, 1.0f);
    input.setSample (1, 0, 1.0f);

    int rendered = 0;
    factory.setNonRealtime (true);
    const auto output = engineRender (
        *engine, input, []
        { return block; },
        [&]
        {
            // the worker wakes after the input history (262,144
            // samples here) has wrapped, before the last chunk is due
            rendered += block;
            factory.setNonRealtime (rendered < 282000);
            // room for the worker to run ahead of the blocks
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        });

    for (int channel = 0; channel < 2; ++channel)
        EXPECT_NEAR (output.getSample (channel, length - 1), normalised.getSample (channel, length - 1), 1.0e-6f)
            << "channel " << channel;
}

// The longest space at a 64-sample buffer paced like a host: the worker computes
// the tail ahead; whatever it did not deliver in time the audio thread filled in.
// Offline, the worker computes ahead too and the audio thread the rest: the
// same bits either way.
TEST (EngineAccuracy, RealTimePacingMatchesAndOfflineIsBitIdentical)
{
    auto response = prepareResponse (longest, 1.0f);
    ASSERT_TRUE (response.has_value());

    // 1.5 s reaches the second stretch of the tail (from 16,384 samples at this block size)
    const int length = (int) (1.5 * rate);
    const auto input = noiseThenSilence ((int) rate / 2, length - (int) rate / 2, 11);
    const auto reference = referenceRender (*response, input);

    EngineFactory factory;
    const auto spec = makeSpec (rate, 64);

    auto paced = factory.build (juce::AudioBuffer<float> (*response), longest, spec, 1);
    ASSERT_NE (paced, nullptr);
    ASSERT_NE (paced->getTail(), nullptr);

    const auto realTime = engineRender (
        *paced, input, []
        { return 64; },
        []
        { std::this_thread::sleep_for (std::chrono::microseconds (1333)); });

    EXPECT_LT (errorDb (realTime, reference, length), toleranceDb);
    EXPECT_GT (paced->getTail()->getChunksComputedByWorker(), 0) << "the worker never delivered";
    // the build left the far part of the spectra to the worker, which finished
    // it long before the audio reached it
    EXPECT_LT (paced->getSpectra()->getNumNearPartitions(), countPartitions (*paced->getSpectra()));
    EXPECT_EQ (paced->getTail()->getSpectraComputedByAudioThread(), 0);

    factory.setNonRealtime (true);
    auto offline = factory.build (juce::AudioBuffer<float> (*response), longest, spec, 2);
    const auto bounced = engineRender (*offline, input, []
                                       { return 64; });

    EXPECT_GT (offline->getTail()->getChunksComputedByWorker(), 0);
    EXPECT_TRUE (bitIdentical (bounced, realTime));
}

// Offline the worker computes chunks ahead and the processing thread waits only
// for one the worker is computing: a bounce comes out to the bit as one in which
// the processing thread computes everything (the worker held up), whatever the
// blocks, also when the host switches between real time and offline during it;
// and no chunk is computed twice.
TEST (EngineAccuracy, OfflineBouncesShareTheChunksWithTheWorkerToTheSameBits)
{
    auto response = prepareResponse (longest, 1.0f);
    ASSERT_TRUE (response.has_value());

    // 3 s reaches the last stretch at every block size below
    const int length = 3 * (int) rate;
    const auto input = noiseThenSilence ((int) rate, length - (int) rate, 23);

    struct Case
    {
        const char* name;
        int maximumBlock;
        bool random, switchesToRealTime;
    };

    const Case cases[] = {
        { "64-sample blocks", 64, false, false },
        { "512-sample blocks", 512, false, false },
        { "2,048-sample blocks", 2048, false, false },
        { "random blocks up to 1,024", 1024, true, false },
        { "512-sample blocks, real time now and then", 512, false, true },
    };

    juce::int64 byWorker = 0;

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        EngineFactory factory;
        factory.setNonRealtime (true);
        const auto spec = makeSpec (rate, test.maximumBlock);

        const auto blocks = [&test, random = juce::Random (31)]() mutable
        { return test.random ? 1 + random.nextInt (test.maximumBlock) : test.maximumBlock; };

        // the processing thread alone, as when the worker stands still
        auto alone = factory.build (juce::AudioBuffer<float> (*response), longest, spec, 1);
        ASSERT_NE (alone, nullptr);
        const auto reference = [&]
        {
            const StalledWorkers stalled;
            return engineRender (*alone, input, blocks);
        }();
        EXPECT_EQ (alone->getTail()->getChunksComputedByWorker(), 0);

        auto shared = factory.build (juce::AudioBuffer<float> (*response), longest, spec, 2);
        ASSERT_NE (shared, nullptr);
        int block = 0;
        const auto bounced = engineRender (*shared, input, blocks, [&]
                                           {
                                               // now and then a stretch of blocks paced in real time
                                               if (! test.switchesToRealTime)
                                                   return;
                                               const bool realTime = (++block / 25) % 3 == 1;
                                               factory.setNonRealtime (! realTime);
                                               if (realTime)
                                                   std::this_thread::sleep_for (std::chrono::milliseconds (2)); });

        EXPECT_TRUE (bitIdentical (bounced, reference));

        // offline nobody computes a chunk the other has (in real time both may,
        // when the worker is late)
        if (! test.switchesToRealTime)
        {
            EXPECT_EQ (shared->getTail()->getChunksComputedAgain(), 0);
        }

        byWorker += shared->getTail()->getChunksComputedByWorker();
    }

    // (each bounce lasts a few milliseconds: on a loaded machine the worker may
    // miss one of them, but not all)
    EXPECT_GT (byWorker, 0) << "the worker stood aside during the bounces";
}
