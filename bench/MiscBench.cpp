// Engine builds, silence after sound, opening the editor, memory per instance.
#include "BlockTiming.h"

#include "PluginProcessor.h"
#include "spaces/ImpulseResponse.h"
#include "spaces/SpaceCatalogue.h"

#include <fstream>
#include <thread>

#include <time.h>

using namespace brakvel;
using namespace brakvel::bench;

namespace
{
double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

// Every space at 44.1 and 48 kHz, 512-sample blocks: decoding and cutting the
// response, then the engine itself from it (median of five builds each; the
// far part of the spectra is left to the worker). Then the build of an engine
// whose spectra another engine of the same space already holds, as a second
// instance's is (median of five).
void runBuild (benchmark::State& state)
{
    const int space = (int) state.range (0);
    const double rate = (double) state.range (1);
    const juce::dsp::ProcessSpec spec { rate, 512, 2 };
    EngineFactory factory;
    std::vector<double> decode, build, shared;

    for (auto _ : state)
    {
        for (int run = 0; run < 5; ++run)
        {
            auto start = Clock::now();
            auto response = prepareResponse (space, 1.0f);
            decode.push_back (millisecondsSince (start));

            start = Clock::now();
            auto engine = factory.build (std::move (*response), space, spec, 1);
            build.push_back (millisecondsSince (start));
            benchmark::DoNotOptimize (engine.get());
        }

        EngineFactory first;
        const auto holder = first.build (space, 1.0f, spec, 1);

        for (int run = 0; run < 5; ++run)
        {
            const auto start = Clock::now();
            auto engine = factory.build (space, 1.0f, spec, 2);
            shared.push_back (millisecondsSince (start));
            benchmark::DoNotOptimize (engine.get());
        }
    }

    state.counters["decode_ms"] = percentile (decode, 0.5);
    state.counters["build_ms"] = percentile (build, 0.5);
    state.counters["shared_build_ms"] = percentile (shared, 0.5);
    state.SetLabel (spaceEntry (space).name);
}

void buildArguments (benchmark::internal::Benchmark* bench)
{
    for (int rate : { 44100, 48000 })
        for (int space = 0; space < numSpaces; ++space)
            bench->Args ({ space, rate });
}

void setPlain (BrakvelAudioProcessor& processor, const char* id, float plain)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// Two seconds of noise, then 20 s of silence through the whole chain (longest
// space, 128-sample blocks, paced): the silence must cost no more than the sound
// (a denormal tail would show here).
void runSilenceAfterSound (benchmark::State& state)
{
    constexpr int blockSize = 128;
    BrakvelAudioProcessor processor;
    setPlain (processor, ID::lofi, 40.0f);
    setPlain (processor, ID::flutter, 50.0f);
    setPlain (processor, ID::space, (float) longestSpace());
    processor.prepareToPlay (benchRate, blockSize);

    const auto noise = makeNoise (blockSize * 64);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    bool silent = false;

    auto processOne = [&] (int block)
    {
        if (silent)
            buffer.clear();
        else
            for (int channel = 0; channel < 2; ++channel)
                buffer.copyFrom (channel, 0, noise, channel, (block % 64) * blockSize, blockSize);
        processor.processBlock (buffer, midi);
    };

    for (auto _ : state)
    {
        const auto sound = timePacedBlocks ((int) (2.0 * benchRate / blockSize), blockSize, benchRate, processOne);
        silent = true;
        const auto silence = timePacedBlocks ((int) (20.0 * benchRate / blockSize), blockSize, benchRate, processOne);
        reportBlockTimes (state, silence, blockSize, benchRate);

        double soundTotal = 0.0;
        for (auto s : sound)
            soundTotal += s;
        state.counters["sound_mean_ms"] = soundTotal / (double) sound.size() * 1000.0;
    }
}

// Constructing the editor and painting it once into an image.
void runOpenEditor (benchmark::State& state)
{
    BrakvelAudioProcessor processor;
    processor.prepareToPlay (benchRate, 512);
    std::vector<double> times;

    for (auto _ : state)
    {
        for (int run = 0; run < 5; ++run)
        {
            const auto start = Clock::now();
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
            juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
            times.push_back (millisecondsSince (start));
        }
    }

    state.counters["open_ms"] = percentile (times, 0.5);
    processor.releaseResources();
}

double residentMegabytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

// Seconds of noise through every instance, block by block, paced like a host.
void playNoisePaced (std::vector<std::unique_ptr<BrakvelAudioProcessor>>& processors, double seconds, int blockSize)
{
    const auto noise = makeNoise (blockSize * 64);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    timePacedBlocks ((int) (seconds * benchRate / blockSize), blockSize, benchRate, [&] (int block)
                     {
                         for (auto& processor : processors)
                         {
                             for (int channel = 0; channel < 2; ++channel)
                                 buffer.copyFrom (channel, 0, noise, channel, (block % 64) * blockSize, blockSize);
                             processor->processBlock (buffer, midi);
                         } });
}

// Resident memory of N instances with the longest space, prepared at 48 kHz /
// 512 samples, after twelve seconds of noise through each, paced like a host
// (by then the worker has written every slot of the tail round at least once:
// the figure is the steady state, not the first block's). Run on its own (a
// fresh process per count) for a clean figure.
void runMemory (benchmark::State& state)
{
    const int count = (int) state.range (0);
    constexpr int blockSize = 512;

    for (auto _ : state)
    {
        const double before = residentMegabytes();
        std::vector<std::unique_ptr<BrakvelAudioProcessor>> processors;

        for (int i = 0; i < count; ++i)
        {
            processors.push_back (std::make_unique<BrakvelAudioProcessor>());
            setPlain (*processors.back(), ID::space, (float) longestSpace());
            processors.back()->prepareToPlay (benchRate, blockSize);
        }

        playNoisePaced (processors, 12.0, blockSize);

        state.counters["resident_mb"] = residentMegabytes() - before;

        for (auto& processor : processors)
            processor->releaseResources();
    }
}

double processCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

// Sixteen instances with the longest space, prepared, then given one block
// (arg 0) or twelve seconds of noise paced like a host (arg 12), then left
// alone as a host leaves plug-ins that are not playing: the CPU time the whole
// process takes over two seconds, as a share of one core.
void runIdle (benchmark::State& state)
{
    constexpr int count = 16;
    constexpr int blockSize = 512;
    constexpr double seconds = 2.0;
    const double secondsOfAudio = (double) state.range (0);
    std::vector<std::unique_ptr<BrakvelAudioProcessor>> processors;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int i = 0; i < count; ++i)
    {
        processors.push_back (std::make_unique<BrakvelAudioProcessor>());
        setPlain (*processors.back(), ID::space, (float) longestSpace());
        processors.back()->prepareToPlay (benchRate, blockSize);
        buffer.clear();
        processors.back()->processBlock (buffer, midi);
    }

    if (secondsOfAudio > 0.0)
    {
        playNoisePaced (processors, secondsOfAudio, blockSize);
    }

    // the builds and the far spectra settle first
    std::this_thread::sleep_for (std::chrono::seconds (1));

    for (auto _ : state)
    {
        const double cpuBefore = processCpuSeconds();
        std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
        state.counters["idle_cpu_pct"] = 100.0 * (processCpuSeconds() - cpuBefore) / seconds;
    }

    for (auto& processor : processors)
        processor->releaseResources();
}
} // namespace

BENCHMARK (runMemory)->Name ("Memory")->ArgNames ({ "instances" })->Arg (1)->Arg (8)->Arg (16)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (runIdle)->Name ("Idle")->ArgNames ({ "seconds_of_audio" })->Arg (0)->Arg (12)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (runBuild)->Name ("Build")->ArgNames ({ "space", "rate" })->Apply (buildArguments)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (runOpenEditor)->Name ("OpenEditor")->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (runSilenceAfterSound)->Name ("SilenceAfterSound")->Iterations (1)->Unit (benchmark::kMillisecond);
