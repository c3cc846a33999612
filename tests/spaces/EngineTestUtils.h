#pragma once

#include "PluginProcessor.h"
#include "ProcessorDriver.h"
#include "Spaces.h"
#include "spaces/EngineSlots.h"
#include "spaces/TailWorker.h"

#include <gtest/gtest.h>

namespace brakvel::test
{
// The normalised value of `space` for a catalogue index.
inline float spaceNormalised (int index) { return (float) index / (float) (numSpaces - 1); }

// A unit impulse in both channels, then silence.
inline juce::AudioBuffer<float> impulse (int length)
{
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    return buffer;
}

inline juce::dsp::ProcessSpec makeSpec (double rate, int block) { return { rate, (juce::uint32) block, 2 }; }

// A one-sample response of the given sign: the engine's output is the input
// times a constant, so crossfade weights can be read straight off the output.
inline std::unique_ptr<SpaceEngine> makeDiracEngine (EngineFactory& factory, const juce::dsp::ProcessSpec& spec, float sign,
                                                     juce::uint64 serial, int spaceIndex = 0)
{
    juce::AudioBuffer<float> response (2, 1);
    response.setSample (0, 0, sign);
    response.setSample (1, 0, sign);
    return factory.build (std::move (response), spaceIndex, spec, serial);
}

// Every tail worker in the process computing nothing while it lives, as a
// worker the system has descheduled would: the audio thread computes every chunk.
struct StalledWorkers
{
    StalledWorkers() { TailWorker::stallAllForTests (true); }
    ~StalledWorkers() { TailWorker::stallAllForTests (false); }
};

} // namespace brakvel::test
