// The longest space alone: our engine beside the framework's own engines and
// zita-convolver (a comparison only: it is linked into this program, never into
// the plug-in), and a sweep of the tail's first partition.
#include "BlockTiming.h"

#include "spaces/ImpulseResponse.h"
#include "spaces/SpaceEngine.h"

#include <sched.h>
#include <zita-convolver.h>

using namespace brakvel;
using namespace brakvel::bench;

namespace
{
juce::AudioBuffer<float> longestResponse()
{
    auto response = prepareResponse (longestSpace(), 1.0f);
    return response.has_value() ? std::move (*response) : juce::AudioBuffer<float>();
}

template <typename ProcessFn>
void runPaced (benchmark::State& state, int blockSize, ProcessFn&& process)
{
    const int numBlocks = (int) (measuredSeconds() * benchRate / blockSize);
    const auto noise = makeNoise (blockSize * 64);
    juce::AudioBuffer<float> wet (2, blockSize);

    auto processOne = [&] (int block)
    {
        const juce::dsp::AudioBlock<const float> in (noise.getArrayOfReadPointers(), 2, (size_t) ((block % 64) * blockSize), (size_t) blockSize);
        juce::dsp::AudioBlock<float> out (wet);
        process (in, out);
    };

    for (auto _ : state)
    {
        timePacedBlocks ((int) (benchRate / blockSize), blockSize, benchRate, processOne);
        reportPacedBlocks (state, numBlocks, blockSize, processOne);
    }
}

// The framework's convolution with the whole response: uniform (head 0) or non-uniform.
void runFramework (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const int head = (int) state.range (1);
    const juce::dsp::ProcessSpec spec { benchRate, (juce::uint32) blockSize, 2 };

    auto convolution = head == 0 ? std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::Latency { 0 })
                                 : std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::NonUniform { head });
    convolution->prepare (spec);
    convolution->loadImpulseResponse (longestResponse(), benchRate, juce::dsp::Convolution::Stereo::yes,
                                      juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::yes);
    convolution->prepare (spec);

    runPaced (state, blockSize, [&] (const auto& in, auto& out)
              { convolution->process (juce::dsp::ProcessContextNonReplacing<float> (in, out)); });
}

// Our engine with a given first partition (0: as the engine chooses).
void runOurs (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    EngineFactory factory;
    factory.setFirstPartition ((int) state.range (1));
    auto engine = factory.build (longestResponse(), longestSpace(), { benchRate, (juce::uint32) blockSize, 2 }, 1);

    runPaced (state, blockSize, [&] (const auto& in, auto& out)
              {
                  out.clear();
                  engine->process (in, out); });

    state.counters["audio_thread_chunks"] = (double) engine->getTail()->getChunksComputedByAudioThread();
    state.counters["worker_chunks"] = (double) engine->getTail()->getChunksComputedByWorker();
}

// zita-convolver, zero latency: its first partition is the block itself, later
// partitions grow to 8,192 and run on its own threads. Its smallest partition
// is 64 samples: at 32-sample blocks it runs with that partition (and so
// 32 samples of latency), the cheapest it can do at that block size.
// Returns false (and skips the benchmark) when it refuses the block size.
bool configureZita (benchmark::State& state, Convproc& convolver, int blockSize)
{
    auto response = longestResponse();
    normaliseLikeFramework (response);

    // Late partitions are added late rather than stopping the convolver: on a
    // loaded machine it would otherwise stop after five late ones and then
    // cost nothing, which says nothing of its speed.
    convolver.set_options (Convproc::OPT_LATE_CONTIN);
    if (convolver.configure (2, 2, (uint32_t) response.getNumSamples(), (uint32_t) blockSize,
                             (uint32_t) juce::jmax (blockSize, (int) Convproc::MINPART), Convproc::MAXPART, 0.0f)
        != 0)
    {
        state.SkipWithError ("zita-convolver does not take this block size");
        return false;
    }

    for (int channel = 0; channel < 2; ++channel)
        convolver.impdata_create ((uint32_t) channel, (uint32_t) channel, 1,
                                  response.getWritePointer (juce::jmin (channel, response.getNumChannels() - 1)),
                                  0, response.getNumSamples());

    convolver.start_process (0, SCHED_OTHER);
    return true;
}

void processZita (Convproc& convolver, const juce::dsp::AudioBlock<const float>& in, juce::dsp::AudioBlock<float>& out, bool sync)
{
    const auto blockSize = in.getNumSamples();
    for (size_t channel = 0; channel < 2; ++channel)
        std::copy (in.getChannelPointer (channel), in.getChannelPointer (channel) + blockSize, convolver.inpdata ((uint32_t) channel));
    convolver.process (sync);
    for (size_t channel = 0; channel < 2; ++channel)
        std::copy (convolver.outdata ((uint32_t) channel), convolver.outdata ((uint32_t) channel) + blockSize, out.getChannelPointer (channel));
}

// Paced, as a host's audio thread calls it: the time of its process call, which
// leaves the later partitions to its threads.
void runZita (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    Convproc convolver;

    if (! configureZita (state, convolver, blockSize))
        return;

    runPaced (state, blockSize, [&] (const auto& in, auto& out)
              { processZita (convolver, in, out, false); });

    state.counters["stopped"] = convolver.state() == Convproc::ST_PROC ? 0.0 : 1.0;
    convolver.stop_process();
    convolver.cleanup();
}

// As a bounce would run it: blocks back to back, each call waiting for its
// threads (its synchronous mode, so that no partition is late), the speed
// seconds of audio per second of wall-clock time; the process's CPU time beside
// it (every thread's) shows how many cores it keeps busy.
void runZitaOffline (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const int numBlocks = (int) (measuredSeconds() * benchRate / blockSize);
    Convproc convolver;

    if (! configureZita (state, convolver, blockSize))
        return;

    const auto noise = makeNoise (blockSize * 64);
    juce::AudioBuffer<float> wet (2, blockSize);

    auto processBlocks = [&] (int count)
    {
        for (int block = 0; block < count; ++block)
        {
            const juce::dsp::AudioBlock<const float> in (noise.getArrayOfReadPointers(), 2, (size_t) ((block % 64) * blockSize), (size_t) blockSize);
            juce::dsp::AudioBlock<float> out (wet);
            processZita (convolver, in, out, true);
        }
    };

    for (auto _ : state)
        reportBounce (state, numBlocks, blockSize, processBlocks);

    convolver.stop_process();
    convolver.cleanup();
}

void zitaArguments (benchmark::internal::Benchmark* bench)
{
    for (int block : blockSizes())
        if (block >= Convproc::MINQUANT)
            bench->Args ({ block });
}

void frameworkArguments (benchmark::internal::Benchmark* bench)
{
    for (int block : { 64, 512 })
        for (int head : { 0, 4096, 8192 })
            bench->Args ({ block, head });
}

void sweepArguments (benchmark::internal::Benchmark* bench)
{
    for (int first : { 128, 256, 512, 1024, 2048 })
        bench->Args ({ 64, first });
    for (int first : { 1024, 2048, 4096, 8192 })
        bench->Args ({ 512, first });
}
} // namespace

BENCHMARK (runZita)->Name ("Zita")->ArgNames ({ "block" })->Apply (zitaArguments)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (runZitaOffline)->Name ("ZitaOffline")->ArgNames ({ "block" })->Apply (zitaArguments)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (runFramework)->Name ("Framework")->ArgNames ({ "block", "head" })->Apply (frameworkArguments)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (runOurs)->Name ("FirstPartition")->ArgNames ({ "block", "first" })->Apply (sweepArguments)->Iterations (1)->Unit (benchmark::kMillisecond);

namespace
{
// The spectra multiply-accumulate alone, one channel of one partition, over the
// bin counts of the partitions in use (257 at 64-sample blocks to 16,385 for
// the longest); the data stay in the cache, so this is the arithmetic's cost.
void runMultiplyAccumulate (benchmark::State& state)
{
    const auto numBins = (int) state.range (0);
    const auto count = (size_t) numBins;
    std::vector<float> xr (count), xi (count), hr (count), hi (count), ar (count), ai (count);
    juce::Random random (3);

    for (auto* values : { &xr, &xi, &hr, &hi })
        for (auto& value : *values)
            value = random.nextFloat() - 0.5f;

    for (auto _ : state)
    {
        brakvel::multiplyAccumulate (xr.data(), xi.data(), hr.data(), hi.data(), ar.data(), ai.data(), numBins);
        benchmark::DoNotOptimize (ar.data());
        benchmark::DoNotOptimize (ai.data());
    }

    state.SetItemsProcessed ((juce::int64) state.iterations() * numBins);
}
} // namespace

BENCHMARK (runMultiplyAccumulate)->Name ("MultiplyAccumulate")->ArgNames ({ "bins" })->Arg (257)->Arg (2049)->Arg (16385);
