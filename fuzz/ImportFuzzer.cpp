// libFuzzer target: any bytes as a response file the user imports, through
// the plug-in's own import path: decoded and checked, kept as its lossless
// block, read back, resampled to a session's rate, reversed, cut and
// normalised. A crash, a sanitizer report, a hang, a response taken that is
// not finite or not normalised, or a kept block that does not give back the
// same samples is a finding; libFuzzer keeps the input.

#include "responses/PreparedResponse.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto imported = brakvel::importResponse (std::make_unique<juce::MemoryInputStream> (data, size, false), "fuzz", (size & 1) != 0);

    if (imported.response == nullptr)
    {
        // a refusal always says why, in one line
        if (imported.error.isEmpty() || imported.error.containsAnyOf ("\r\n"))
            __builtin_trap();

        return 0;
    }

    const auto& response = *imported.response;
    const auto again = brakvel::importEmbedded (*response.embedded, response.name, response.sampleRate, response.reversed);

    if (again.response == nullptr || again.response->audio->getNumSamples() != response.audio->getNumSamples())
        __builtin_trap();

    for (int channel = 0; channel < response.audio->getNumChannels(); ++channel)
        if (std::memcmp (again.response->audio->getReadPointer (channel), response.audio->getReadPointer (channel),
                         sizeof (float) * (size_t) response.audio->getNumSamples())
            != 0)
            __builtin_trap();

    const auto played = brakvel::prepareImportedResponse (response, 48000.0, 0.7f);
    float peak = 0.0f;

    for (int channel = 0; channel < played.getNumChannels(); ++channel)
        for (int i = 0; i < played.getNumSamples(); ++i)
        {
            const float sample = played.getSample (channel, i);

            if (! std::isfinite (sample))
                __builtin_trap();

            peak = juce::jmax (peak, std::abs (sample));
        }

    // a response that is not silent at its own rate stays audible at another
    if (played.getNumSamples() > 0 && peak > 0.0f && std::abs (peak - 1.0f) > 1.0e-6f)
        __builtin_trap();

    return 0;
}
