#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace brakvel
{
// Decodes the embedded WAV of a space; nothing for an index outside the
// catalogue or data that no format reads.
std::optional<juce::AudioBuffer<float>> decodeSpace (int index);

// The shortest Length a response is cut to, as a fraction of its frames.
inline constexpr float shortestLengthFraction = 0.1f;
// The linear fade-out after the frames a Length keeps.
inline constexpr int lengthFadeFrames = 2048;

// Keeps round(frames * fraction) frames (fraction clamped to
// shortestLengthFraction .. 1), fades the next min(rest, lengthFadeFrames)
// frames out linearly and drops the rest.
void cutToLength (juce::AudioBuffer<float>& response, float fraction);

// Scales the response so that its largest absolute sample is 1 (silence stays).
void normalisePeak (juce::AudioBuffer<float>& response);

// The response of a space as the engines use it: decoded, cut, normalised.
std::optional<juce::AudioBuffer<float>> prepareResponse (int index, float lengthFraction);
} // namespace brakvel
