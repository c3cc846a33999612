#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace brakvel::host
{
// The demo's dry phrase, made here and identical on every run: percussive hits,
// a strummed Karplus-Strong chord and a swept tone, then a short rest for the
// tail to ring into. Stereo, about six seconds.
juce::AudioBuffer<float> synthesiseDemoPhrase (double sampleRate);
} // namespace brakvel::host
