/*
 * Turns an embedded sound file into the response that gets convolved, in the order
 * `prepareResponse` sets: decode, cut, normalise. Only decoding can fail, which gives an empty
 * optional; the other two steps change the buffer in place.
 */
#include "ImpulseResponse.h"

#include "SpaceCatalogue.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace brakvel
{
std::optional<juce::AudioBuffer<float>> decodeSpace (int index)
{
    if (! isValidSpaceIndex (index))
        return std::nullopt;

    const auto& entry = spaceEntry (index);
    // `false` makes the stream read the embedded bytes in place instead of copying them.
    auto stream = std::make_unique<juce::MemoryInputStream> (entry.data, (size_t) entry.size, false);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

    // The buffer counts its frames in an int, so a longer file is refused before the cast below
    // could cut its length short.
    if (reader == nullptr || reader->numChannels < 1 || reader->lengthInSamples < 1
        || reader->lengthInSamples > std::numeric_limits<int>::max())
        return std::nullopt;

    juce::AudioBuffer<float> response ((int) reader->numChannels, (int) reader->lengthInSamples);

    if (! reader->read (&response, 0, response.getNumSamples(), 0, true, true))
        return std::nullopt;

    return response;
}

void cutToLength (juce::AudioBuffer<float>& response, float fraction)
{
    const float clamped = juce::jlimit (shortestLengthFraction, 1.0f, fraction);
    const int frames = response.getNumSamples();
    // 48000 frames at 0.25 keep 12000 and fade 2048 more, 14048 in all; at 0.99 only 480 frames
    // are left, so the fade shrinks to 480.
    const int keep = (int) std::round ((float) frames * clamped);
    const int rest = frames - keep;

    if (rest < 1)
        return;

    const int fade = juce::jmin (rest, lengthFadeFrames);

    for (int channel = 0; channel < response.getNumChannels(); ++channel)
    {
        auto* samples = response.getWritePointer (channel);

        for (int k = 0; k < fade; ++k)
            samples[keep + k] *= 1.0f - (float) k / (float) fade;
    }

    response.setSize (response.getNumChannels(), keep + fade, true, false, true);
}

void normalisePeak (juce::AudioBuffer<float>& response)
{
    // One peak over all channels gives one gain, which keeps the balance between left and right.
    float peak = 0.0f;

    for (int channel = 0; channel < response.getNumChannels(); ++channel)
        peak = juce::jmax (peak, response.getMagnitude (channel, 0, response.getNumSamples()));

    if (peak <= 0.0f)
        return;

    // A peak so small (subnormal) that its inverse overflows is first raised by
    // 2^64, which is exact and leaves the inverse finite.
    if (! std::isfinite (1.0f / peak))
    {
        // For example, a peak of 2^-140 has an inverse of 2^140, beyond float; raised to 2^-76,
        // its inverse is 2^76.
        constexpr float raise = 0x1p64f;
        response.applyGain (raise);
        peak *= raise;
    }

    response.applyGain (1.0f / peak);
}

std::optional<juce::AudioBuffer<float>> prepareResponse (int index, float lengthFraction)
{
    auto response = decodeSpace (index);

    if (response.has_value())
    {
        // The cut comes first: if the loudest sample lay in the part dropped, normalising before
        // it would leave a peak below 1.
        cutToLength (*response, lengthFraction);
        normalisePeak (*response);
    }

    return response;
}
} // namespace brakvel
