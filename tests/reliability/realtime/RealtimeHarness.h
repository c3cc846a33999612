#pragma once

#include "PluginProcessor.h"
#include "ProcessorDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace brakvel::realtime
{
// Keeps the optimiser from dropping an allocation whose result is never used.
inline void* volatile blackHole = nullptr;

using test::setPlain;
using test::waitForLoader;
using test::waitUntil;

inline void setRandomValue (BrakvelAudioProcessor& processor, const char* id, juce::Random& random)
{
    processor.apvts.getParameter (id)->setValueNotifyingHost (random.nextFloat());
}

// Every stage of the chain doing work; a short space keeps builds quick.
inline void setEveryStageActive (BrakvelAudioProcessor& processor)
{
    setPlain (processor, ID::space, 14.0f);
    setPlain (processor, ID::reverb, 70.0f);
    setPlain (processor, ID::lofi, 60.0f);
    setPlain (processor, ID::input, 3.0f);
    setPlain (processor, ID::predelay, 120.0f);
    setPlain (processor, ID::width, 40.0f);
    setPlain (processor, ID::preamp, 12.0f);
    setPlain (processor, ID::noise, 5.0f);
    setPlain (processor, ID::flutter, 70.0f);
    setPlain (processor, ID::output, -3.0f);
}

inline juce::MemoryBlock stateWith (BrakvelAudioProcessor& processor, int space, float reverb)
{
    setPlain (processor, ID::space, (float) space);
    setPlain (processor, ID::reverb, reverb);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

// What a host's audio callback does around processBlock: fill the block, call
// the plug-in (the checked scope), look at what came out.
class AudioThread
{
public:
    AudioThread (BrakvelAudioProcessor& p, int maximumBlock) : processor (p), storage (2, maximumBlock) {}

    void runBlock (int numSamples)
    {
        jassert (numSamples <= storage.getNumSamples());
        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, numSamples);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numSamples; ++i)
                block.setSample (channel, i, 0.5f * (random.nextFloat() - 0.5f));

        processor.processBlock (block, midi);

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const auto sample = block.getSample (channel, i);
                if (sink != nullptr)
                    sink->push_back (sample);
                finite = finite && std::isfinite (sample);
                loudest = std::max (loudest, std::abs (sample));
            }
        }

        ++blocks;
    }

    void run (int numBlocks)
    {
        for (int i = 0; i < numBlocks; ++i)
            runBlock (storage.getNumSamples());
    }

    // Keeps every output sample (outside the checked scope; it allocates).
    void setOutputSink (std::vector<float>* samples) { sink = samples; }

    bool outputWasFinite() const noexcept { return finite; }
    float peak() const noexcept { return loudest; }
    int blocksProcessed() const noexcept { return blocks.load(); }

private:
    BrakvelAudioProcessor& processor;
    juce::AudioBuffer<float> storage;
    juce::MidiBuffer midi;
    juce::Random random { 7 };
    bool finite = true;
    float loudest = 0.0f;
    std::vector<float>* sink = nullptr;
    std::atomic<int> blocks { 0 };
};
} // namespace brakvel::realtime
