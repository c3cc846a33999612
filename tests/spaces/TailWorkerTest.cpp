#include "EngineTestUtils.h"

#include "spaces/TailWorker.h"

#include <chrono>
#include <thread>

using namespace brakvel;
using namespace brakvel::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 64;

// One block of noise through the engine.
void processNoiseBlock (SpaceEngine& engine, juce::Random& random, juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output)
{
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < block; ++i)
            input.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

    output.clear();
    const juce::dsp::AudioBlock<const float> in (input);
    juce::dsp::AudioBlock<float> out (output);
    engine.process (in, out);
}

// Blocks of noise through the engine, paced like a host at `rate`, for `seconds`.
void processPaced (SpaceEngine& engine, double seconds, juce::Random& random)
{
    const juce::ScopedNoDenormals noDenormals;
    juce::AudioBuffer<float> input (2, block), output (2, block);
    const auto period = std::chrono::microseconds ((juce::int64) (1.0e6 * block / rate));

    for (int n = 0; n < (int) (seconds * rate / block); ++n)
    {
        processNoiseBlock (engine, random, input, output);
        std::this_thread::sleep_for (period);
    }
}
} // namespace

// The worker sleeps while no audio arrives (a host that stopped, an instance
// never started) and, once audio flows, wakes about once per chunk it has to
// compute, not on a fixed short period. At 64-sample blocks the tail's first
// stretch has 256-sample chunks: 94 of them in half a second at 48 kHz.
TEST (TailWorker, SleepsWhileNoAudioArrivesAndWakesForTheChunksWhenItDoes)
{
    EngineFactory factory;
    juce::Random random (5);
    juce::AudioBuffer<float> response (2, (int) rate);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < response.getNumSamples(); ++i)
            response.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-(float) i / 8000.0f));

    auto engine = factory.build (std::move (response), 0, makeSpec (rate, block), 1);
    ASSERT_NE (engine, nullptr);
    ASSERT_NE (engine->getTail(), nullptr);

    // idle: a poll every half millisecond would wake 2,000 times in this second
    const auto atBuild = factory.getWorkerWakeUps();
    std::this_thread::sleep_for (std::chrono::seconds (1));
    const auto idle = factory.getWorkerWakeUps() - atBuild;
    EXPECT_LE (idle, 40) << "the worker keeps waking with nothing to do";

    // audio flows: the worker computes the chunks, waking for them. The audio
    // thread takes the chunks due while the worker wakes from its idle sleep
    // (up to its longest sleep): the shares are counted after that.
    const auto& tail = *engine->getTail();
    const auto beforeAudio = factory.getWorkerWakeUps();
    processPaced (*engine, 0.15, random);
    const auto workerBefore = tail.getChunksComputedByWorker(), audioBefore = tail.getChunksComputedByAudioThread();
    processPaced (*engine, 0.5, random);
    const auto whileProcessing = factory.getWorkerWakeUps() - beforeAudio;
    const auto byWorker = tail.getChunksComputedByWorker() - workerBefore;
    const auto chunks = byWorker + tail.getChunksComputedByAudioThread() - audioBefore;

    EXPECT_GT (byWorker, 0) << "the worker never delivered";
    EXPECT_GE (chunks, 90);
    // paced like a host, the worker computes most of them: one that left its
    // chunks to the audio thread would give the same output at the audio
    // thread's cost
    EXPECT_GE (2 * byWorker, chunks) << "the worker computed " << byWorker << " of " << chunks;
    EXPECT_LE (whileProcessing, 3 * tail.getChunksComputedByWorker() + 3 * tail.getChunksComputedByAudioThread() + 20);

    // stopped again: back to sleep within its longest sleep and the backoff to it
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    const auto afterStop = factory.getWorkerWakeUps();
    std::this_thread::sleep_for (std::chrono::seconds (1));
    EXPECT_LE (factory.getWorkerWakeUps() - afterStop, 25);
}

// Offline the worker is woken by the input, not by the clock: while no audio
// arrives it sleeps as an idle one does, about once per longest sleep; blocks
// fed back to back, far faster than real time, find it computing chunks; and
// when they stop it goes back to sleep.
TEST (TailWorker, OfflineWorkerIsWokenByTheInputAndSleepsWithoutIt)
{
    EngineFactory factory;
    factory.setNonRealtime (true);
    juce::AudioBuffer<float> response (2, (int) rate);
    response.clear();
    response.setSample (0, (int) rate - 1, 1.0f);

    auto engine = factory.build (std::move (response), 0, makeSpec (rate, block), 1);
    ASSERT_NE (engine, nullptr);

    const auto sleepsFor = [&factory] (std::chrono::milliseconds span)
    {
        const auto before = factory.getWorkerWakeUps();
        std::this_thread::sleep_for (span);
        return factory.getWorkerWakeUps() - before;
    };

    const auto longestSleeps = [] (std::chrono::milliseconds span)
    { return (juce::int64) (span / TailWorker::longestSleep); };

    constexpr std::chrono::milliseconds second { 1000 };
    EXPECT_LE (sleepsFor (second), longestSleeps (second) + 10) << "an offline worker with no audio keeps waking";

    // audio as a bounce feeds it, no pause between blocks: three seconds, and
    // on until the worker has computed a chunk (a minute of audio at most, for
    // a machine so loaded that the worker had no turn meanwhile)
    const juce::ScopedNoDenormals noDenormals;
    juce::Random random (9);
    juce::AudioBuffer<float> input (2, block), output (2, block);

    for (int n = 0; n < (int) (60.0 * rate / block) && (n < (int) (3.0 * rate / block) || engine->getTail()->getChunksComputedByWorker() == 0); ++n)
        processNoiseBlock (*engine, random, input, output);

    EXPECT_GT (engine->getTail()->getChunksComputedByWorker(), 0) << "the worker stood aside during the bounce";

    // the chunks left with their input computed, then back to sleep
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    EXPECT_LE (sleepsFor (second), longestSleeps (second) + 10) << "the worker keeps waking after the bounce";
}
