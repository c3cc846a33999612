#pragma once

#include "HostedParameters.h"
#include "PluginLoader.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace brakvel::reliability
{
// Seed and wall-clock budget of a stress run: BRAKVEL_STRESS_SEED and
// BRAKVEL_STRESS_SECONDS override them for longer runs away from CI.
struct StressSettings
{
    juce::int64 seed = 1;
    double seconds = 100.0;

    static StressSettings fromEnvironment();
};

// What the stress run did, for the report at its end.
struct StressFigures
{
    std::atomic<juce::int64> blocks { 0 }, samples { 0 }, subBlocks { 0 }, parameterWrites { 0 };
    std::atomic<int> largestBlock { 0 }, emptyBlocks { 0 };
    int restores = 0, preparations = 0, editorsOpened = 0;
};

// The hosted plug-in driven like a hostile host's audio callback: blocks of any
// size up to what it promised at preparation, sometimes cut into 32-sample
// pieces with every parameter written at random between them. Each block is
// checked on the spot; the first fault is kept.
class HostileAudioThread
{
public:
    HostileAudioThread (juce::AudioPluginInstance& plugin,
                        const host::HostedParameters& parameters,
                        int maximumBlock,
                        juce::int64 seed,
                        StressFigures& figures);
    ~HostileAudioThread();

    juce::String firstFault() const;

private:
    void run();
    void processChecked (juce::AudioBuffer<float>& block, const char* where);
    int nextBlockSize();

    juce::AudioPluginInstance& plugin;
    const host::HostedParameters& parameters;
    const int maximumBlock;
    juce::Random random;
    StressFigures& figures;
    juce::AudioBuffer<float> storage;
    juce::MidiBuffer midi;

    mutable std::mutex faultLock;
    juce::String fault;
    std::atomic<bool> running { true };
    std::thread thread;
};

// Another host thread writing parameters through the host's path while blocks run.
class ParameterWriterThread
{
public:
    ParameterWriterThread (const host::HostedParameters& parameters, juce::int64 seed, StressFigures& figures);
    ~ParameterWriterThread();

private:
    std::atomic<bool> running { true };
    std::thread thread;
};
} // namespace brakvel::reliability
