#pragma once

#include "PluginProcessor.h"

#include <chrono>
#include <thread>

// The processor driven as a host drives it: parameters in plain units, blocks
// of audio, the loader waited for.
namespace brakvel::test
{
// Sets a parameter in plain units, notifying the host as an automation write would.
inline void setPlain (BrakvelAudioProcessor& processor, const char* id, float plain)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// As host automation does: from a thread that is not the message thread.
inline void setPlainFromAudioThread (BrakvelAudioProcessor& processor, const char* id, float plain)
{
    std::thread ([&]
                 { setPlain (processor, id, plain); })
        .join();
}

// Every wait of the tests: polls the condition (every pollMs) until it holds;
// false when it still does not after the timeout.
template <typename Condition>
bool waitUntil (Condition&& condition, int timeoutMs = 60000, int pollMs = 1)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (pollMs));
    }

    return true;
}

// False when the loader is still busy after the timeout.
inline bool waitForLoader (const SpaceLoader& loader, int timeoutMs = 60000)
{
    return waitUntil ([&loader]
                      { return ! loader.isLoading(); },
                      timeoutMs);
}

inline bool waitForLoader (BrakvelAudioProcessor& processor, int timeoutMs = 60000)
{
    return waitForLoader (processor.getSpaceLoader(), timeoutMs);
}

// A loader's host that says what rate it runs at and whether it renders offline.
struct FixedHost : SpaceLoader::Host
{
    double rate = 0.0;
    bool offline = false;

    double getHostSampleRate() const noexcept override { return rate; }
    bool isHostNonRealtime() const noexcept override { return offline; }
};

// The crossfade between two engines, in samples at a rate (rounded to the nearest).
constexpr int crossfadeSamples (double rate)
{
    return (int) (rate * EngineSlots::crossfadeSeconds + 0.5);
}

inline void processSilence (BrakvelAudioProcessor& processor, int numBlocks, int blockSize)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int i = 0; i < numBlocks; ++i)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }
}

// Runs input through the processor in blocks; returns the output.
inline juce::AudioBuffer<float> render (BrakvelAudioProcessor& processor, const juce::AudioBuffer<float>& input, int blockSize)
{
    juce::AudioBuffer<float> output (input);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, input.getNumSamples() - start);
        block.setSize (2, n, false, false, true);

        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, input, channel, start, n);

        processor.processBlock (block, midi);

        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, start, block, channel, 0, n);
    }

    return output;
}
} // namespace brakvel::test
