/*
 * Makes the buffer a session plays from an imported response. prepareImportedResponse works on its
 * own copy, since the imported audio is shared, and takes it through resampling, reversal, cutting
 * and normalising in that order. resampleResponse does the rate change with soxr in one pass over
 * the whole buffer. An empty buffer means there was nothing to prepare or the resampler failed.
 */
#include "PreparedResponse.h"

#include "spaces/ImpulseResponse.h"

#include <soxr.h>

#include <cmath>
#include <vector>

namespace brakvel
{
juce::AudioBuffer<float> resampleResponse (const juce::AudioBuffer<float>& audio, double fromRate, double toRate)
{
    if (fromRate == toRate || audio.getNumSamples() == 0)
        return audio;

    const int channels = audio.getNumChannels();
    const auto inputLength = (size_t) audio.getNumSamples();
    // Rounds to the nearest frame: 1001 frames from 44100 to 48000 Hz give 1089.52, so 1090.
    const auto outputLength = (size_t) std::llround ((double) inputLength * toRate / fromRate);
    // A very short input can round to no frames, such as one frame from 384000 to 48000 Hz
    // (0.125). The result then keeps one silent frame, as an empty buffer would read as failure.
    juce::AudioBuffer<float> resampled (channels, (int) juce::jmax ((size_t) 1, outputLength));
    // The loop can stop before the buffer is full, and AudioBuffer does not clear its memory, so
    // the rest must already be silence.
    resampled.clear();

    // The _S formats are split channels, one pointer each, which matches AudioBuffer's layout.
    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec (SOXR_VHQ, 0);
    soxr_error_t error = nullptr;
    auto* resampler = soxr_create (fromRate, toRate, (unsigned) channels, &error, &io, &quality, nullptr);

    if (resampler == nullptr || error != nullptr)
    {
        soxr_delete (resampler);
        return {};
    }

    std::vector<const void*> inputs ((size_t) channels);
    std::vector<void*> outputs ((size_t) channels);
    size_t consumed = 0;
    size_t produced = 0;
    bool failed = false;

    // the input as far as soxr takes it, then the flush (no input) for the filter's end
    while (! failed && produced < outputLength)
    {
        // Once the input is used up, a null input tells soxr to give out what its filter still
        // holds.
        const bool inputDone = consumed >= inputLength;

        for (int channel = 0; channel < channels; ++channel)
        {
            // With the input done, consumed equals the length and would be out of range as an
            // offset, so 0 stands in; the pointer is not used then.
            inputs[(size_t) channel] = audio.getReadPointer (channel, inputDone ? 0 : (int) consumed);
            outputs[(size_t) channel] = resampled.getWritePointer (channel, (int) produced);
        }

        size_t taken = 0;
        size_t made = 0;
        failed = soxr_process (resampler, inputDone ? nullptr : inputs.data(), inputDone ? 0 : inputLength - consumed, &taken,
                               outputs.data(), outputLength - produced, &made)
                 != nullptr;
        consumed += taken;
        produced += made;

        // A flush that makes nothing means soxr has no more to give; without this the loop would
        // never end.
        if (inputDone && made == 0)
            break;
    }

    soxr_delete (resampler);

    if (failed)
        return {};

    return resampled;
}

juce::AudioBuffer<float> prepareImportedResponse (const ImportedResponse& response, double sessionRate, float lengthFraction)
{
    if (response.audio == nullptr || sessionRate <= 0.0)
        return {};

    auto prepared = resampleResponse (*response.audio, response.sampleRate, sessionRate);

    if (prepared.getNumSamples() == 0)
        return prepared;

    if (response.reversed)
        prepared.reverse (0, prepared.getNumSamples());

    // Cutting follows the reversal so the length applies to the response as it is heard.
    // Normalising comes last because the cut may remove the loudest sample.
    cutToLength (prepared, lengthFraction);
    normalisePeak (prepared);
    return prepared;
}
} // namespace brakvel
