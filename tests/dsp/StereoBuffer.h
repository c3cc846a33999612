/*
 * Builds small two-channel buffers from literal samples for the tests; the left list sets the
 * length, so the right one must hold equally many.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <initializer_list>

namespace brakvel::test
{
// A two-channel buffer holding these samples.
inline juce::AudioBuffer<float> stereo (std::initializer_list<float> left, std::initializer_list<float> right)
{
    juce::AudioBuffer<float> buffer (2, (int) left.size());
    int i = 0;
    for (auto x : left)
        buffer.setSample (0, i++, x);
    i = 0;
    for (auto x : right)
        buffer.setSample (1, i++, x);
    return buffer;
}
} // namespace brakvel::test
