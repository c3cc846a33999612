#pragma once

#include "spaces/SpaceFacts.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

namespace brakvel::bench
{
using Clock = std::chrono::steady_clock;
constexpr double benchRate = 48000.0;

// Seconds of audio each paced measurement runs (BRAKVEL_BENCH_SECONDS overrides).
inline double measuredSeconds (double fallback = 6.0)
{
    if (const char* text = std::getenv ("BRAKVEL_BENCH_SECONDS"))
        return juce::jmax (0.5, std::atof (text));
    return fallback;
}

// Stereo noise at -12 dBFS, the input of every measurement.
inline juce::AudioBuffer<float> makeNoise (int numSamples, juce::int64 seed = 1)
{
    juce::AudioBuffer<float> noise (2, numSamples);
    juce::Random random (seed);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
            noise.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * 0.25f);
    return noise;
}

// Calls `processBlock (blockIndex)` once per block at the pace of a host's audio
// callback (each block starts no earlier than its slot in real time: threads
// that work ahead get the time they would get in a DAW), and times each call.
inline std::vector<double> timePacedBlocks (int numBlocks, int blockSize, double sampleRate,
                                            const std::function<void (int)>& processBlock)
{
    std::vector<double> seconds;
    seconds.reserve ((size_t) numBlocks);
    const auto period = std::chrono::duration<double> (blockSize / sampleRate);
    const auto start = Clock::now();

    for (int block = 0; block < numBlocks; ++block)
    {
        std::this_thread::sleep_until (start + std::chrono::duration_cast<Clock::duration> (period * block));
        const auto before = Clock::now();
        processBlock (block);
        seconds.push_back (std::chrono::duration<double> (Clock::now() - before).count());
    }

    return seconds;
}

inline double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto index = (size_t) std::ceil (fraction * (double) values.size()) - 1;
    return values[std::min (index, values.size() - 1)];
}

// Real-time factor and per-block times against the block's budget, as counters.
inline void reportBlockTimes (benchmark::State& state, const std::vector<double>& seconds, int blockSize, double sampleRate)
{
    double total = 0.0;
    for (auto s : seconds)
        total += s;

    const double budget = blockSize / sampleRate;
    const double mean = total / (double) seconds.size();
    const double p999 = percentile (seconds, 0.999);

    state.counters["rtf"] = budget * (double) seconds.size() / total;
    state.counters["budget_ms"] = budget * 1000.0;
    state.counters["mean_ms"] = mean * 1000.0;
    state.counters["p99_ms"] = percentile (seconds, 0.99) * 1000.0;
    state.counters["p999_ms"] = p999 * 1000.0;
    state.counters["max_ms"] = *std::max_element (seconds.begin(), seconds.end()) * 1000.0;
    state.counters["p999_pct_budget"] = 100.0 * p999 / budget;
    state.counters["blocks"] = (double) seconds.size();
}

// Times numBlocks blocks paced like a host (timePacedBlocks) and reports them
// (reportBlockTimes), with the CPU time of every thread of the process over
// them: `cpu_rtf`, seconds of audio per second of CPU, counts what a
// convolver's own threads do beside the calls.
inline void reportPacedBlocks (benchmark::State& state, int numBlocks, int blockSize,
                               const std::function<void (int)>& processBlock)
{
    const auto cpuBefore = std::clock();
    const auto seconds = timePacedBlocks (numBlocks, blockSize, benchRate, processBlock);
    const double cpu = (double) (std::clock() - cpuBefore) / CLOCKS_PER_SEC;

    reportBlockTimes (state, seconds, blockSize, benchRate);
    state.counters["cpu_rtf"] = numBlocks * blockSize / benchRate / cpu;
}

// Times numBlocks blocks back to back, as a bounce renders them
// (`processBlocks (count)` processes the next count blocks), after one second
// of blocks to settle: `rtf` is seconds of audio per second of wall-clock time,
// `cpu_rtf` per second of the process's CPU time (every thread's), and
// `cores_busy` the CPU time over the wall-clock time.
inline void reportBounce (benchmark::State& state, int numBlocks, int blockSize,
                          const std::function<void (int)>& processBlocks)
{
    processBlocks ((int) (benchRate / blockSize));
    const auto cpuBefore = std::clock();
    const auto before = Clock::now();
    processBlocks (numBlocks);
    const double wall = std::chrono::duration<double> (Clock::now() - before).count();
    const double cpu = (double) (std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    const double audio = numBlocks * blockSize / benchRate;

    state.counters["rtf"] = audio / wall;
    state.counters["cpu_rtf"] = audio / cpu;
    state.counters["cores_busy"] = cpu / wall;
    state.counters["blocks"] = numBlocks;
}

inline const std::vector<int>& blockSizes()
{
    static const std::vector<int> sizes { 32, 64, 128, 256, 512, 1024, 2048 };
    return sizes;
}

constexpr int shortestSpace = 27, typicalSpace = 10;
using brakvel::longestSpace;
} // namespace brakvel::bench
