#pragma once

#include "PluginProcessor.h"
#include "ProcessorDriver.h"

#include <gtest/gtest.h>

#include <array>

namespace brakvel::reliability
{
using PlainValues = std::array<float, parameterOrder.size()>;

inline PlainValues readAll (BrakvelAudioProcessor& processor)
{
    PlainValues values {};

    for (size_t i = 0; i < parameterOrder.size(); ++i)
        values[i] = processor.apvts.getRawParameterValue (parameterOrder[i])->load();

    return values;
}

inline void writeAll (BrakvelAudioProcessor& processor, const PlainValues& values)
{
    for (size_t i = 0; i < parameterOrder.size(); ++i)
        test::setPlain (processor, parameterOrder[i], values[i]);
}

// Values as the parameters hold them: a plain value comes back from the
// normalised round trip within a few float steps.
inline bool nearlyEqual (const PlainValues& actual, const PlainValues& expected)
{
    for (size_t i = 0; i < actual.size(); ++i)
        if (! (std::abs (actual[i] - expected[i]) <= 1.0e-4f * std::max (1.0f, std::abs (expected[i]))))
            return false;

    return true;
}

// Two settings that differ in every parameter, so any change shows.
// Host order: reverb, lofi, input, predelay, length, width, preamp, noise, flutter, space, output.
inline const PlainValues settingsA { 80.0f, 30.0f, -6.0f, 150.0f, 60.0f, 20.0f, 9.0f, 15.0f, 45.0f, 27.0f, 4.0f };
inline const PlainValues settingsB { 10.0f, 70.0f, 12.0f, 5.0f, 90.0f, 75.0f, 3.0f, 40.0f, 5.0f, 14.0f, -9.0f };

inline void setLengthField (juce::MemoryBlock& block, juce::uint32 length)
{
    auto* bytes = static_cast<juce::uint8*> (block.getData());

    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (juce::uint8) (length >> (8 * i));
}

// A state block as the plug-in writes it: magic, text length, text, a 0 byte.
inline juce::MemoryBlock stateBlock (const juce::String& xmlText)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (0);
    out << xmlText;
    out.writeByte (0);
    out.flush();

    auto block = out.getMemoryBlock();
    setLengthField (block, (juce::uint32) (block.getSize() - 9));
    return block;
}

inline juce::MemoryBlock savedState (BrakvelAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restore (BrakvelAudioProcessor& processor, const juce::MemoryBlock& block, size_t size)
{
    processor.setStateInformation (block.getData(), (int) size);
}

inline void restore (BrakvelAudioProcessor& processor, const juce::MemoryBlock& block)
{
    restore (processor, block, block.getSize());
}
} // namespace brakvel::reliability
