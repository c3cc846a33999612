#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace brakvel
{
// The audio as a file that gives back the same floats through AudioReader: FLAC
// (24-bit, libFLAC) when every sample is an integer sample of 24 bits or fewer
// as the reader converts them, else a 32-bit float WAV. The rate is rounded to
// whole hertz (the state keeps the exact one). Empty when encoding fails.
juce::MemoryBlock encodeLossless (const juce::AudioBuffer<float>& audio, double sampleRate);
} // namespace brakvel
