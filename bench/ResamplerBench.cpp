// Which resampler imports a response: the one the plug-in uses (libsoxr at its
// very-high quality, through resampleResponse) beside libsamplerate at its best
// sinc quality, on the conversions imports make. Each converts 10 s of stereo
// made of steady sines (those below 86 % of the lower rate's Nyquist
// frequency), so the exact answer at the new rate is known: the
// error is the difference from it over the middle 8 s (the ends hold the
// filters' edges), relative to the signal, in dB. Going down from 96 kHz the
// input also holds a loud sine above the new Nyquist frequency, which the
// answer must not hold: what is left of it counts as error.
#include "BlockTiming.h"

#include "responses/PreparedResponse.h"

#include <samplerate.h>

#include <cmath>
#include <vector>

using namespace brakvel;
using namespace brakvel::bench;

namespace
{
struct Tone
{
    double frequency, amplitude, phase;
};

// in-band tones, low to near the top of the audible band
const std::vector<Tone> inBand { { 55.0, 0.12, 0.3 }, { 440.0, 0.12, 1.1 }, { 1000.0, 0.1, 2.0 }, { 3150.0, 0.1, 0.7 }, { 7000.0, 0.08, 2.9 }, { 12500.0, 0.08, 1.7 }, { 17000.0, 0.06, 0.2 }, { 19500.0, 0.05, 2.4 } };

juce::AudioBuffer<float> tones (double rate, double seconds, const std::vector<Tone>& list)
{
    juce::AudioBuffer<float> audio (2, (int) std::llround (seconds * rate));

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            double value = 0.0;
            for (const auto& tone : list)
                value += tone.amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * tone.frequency * i / rate + tone.phase + channel);
            audio.setSample (channel, i, (float) value);
        }

    return audio;
}

juce::AudioBuffer<float> withSamplerate (const juce::AudioBuffer<float>& audio, double fromRate, double toRate)
{
    const int channels = audio.getNumChannels();
    const long inFrames = audio.getNumSamples();
    const long outFrames = (long) std::llround ((double) inFrames * toRate / fromRate);
    std::vector<float> in ((size_t) (inFrames * channels)), out ((size_t) (outFrames * channels));

    for (long i = 0; i < inFrames; ++i)
        for (int channel = 0; channel < channels; ++channel)
            in[(size_t) (i * channels + channel)] = audio.getSample (channel, (int) i);

    SRC_DATA data {};
    data.data_in = in.data();
    data.data_out = out.data();
    data.input_frames = inFrames;
    data.output_frames = outFrames;
    data.src_ratio = toRate / fromRate;

    juce::AudioBuffer<float> result (channels, (int) outFrames);
    result.clear();

    if (src_simple (&data, SRC_SINC_BEST_QUALITY, channels) != 0)
        return result;

    for (long i = 0; i < data.output_frames_gen; ++i)
        for (int channel = 0; channel < channels; ++channel)
            result.setSample (channel, (int) i, out[(size_t) (i * channels + channel)]);

    return result;
}

// The difference from the expected audio over the middle, relative to it, in dB.
double errorDecibels (const juce::AudioBuffer<float>& got, const juce::AudioBuffer<float>& expected, double rate)
{
    const int from = (int) rate;
    const int to = juce::jmin (got.getNumSamples(), expected.getNumSamples()) - (int) rate;
    double error = 0.0, signal = 0.0;

    for (int channel = 0; channel < 2; ++channel)
        for (int i = from; i < to; ++i)
        {
            const double e = expected.getSample (channel, i);
            error += (got.getSample (channel, i) - e) * (got.getSample (channel, i) - e);
            signal += e * e;
        }

    return 10.0 * std::log10 (juce::jmax (error, 1.0e-30) / signal);
}

void runResampler (benchmark::State& state)
{
    const bool soxr = state.range (0) == 0;
    const double fromRate = (double) state.range (1);
    const double toRate = (double) state.range (2);

    // the tones both rates hold, up to 86 % of the lower Nyquist frequency
    std::vector<Tone> kept;
    for (const auto& tone : inBand)
        if (tone.frequency < 0.43 * juce::jmin (fromRate, toRate))
            kept.push_back (tone);

    // and above the new Nyquist frequency, when there is one to cut
    auto input = kept;
    if (fromRate > toRate)
        input.push_back ({ 0.5 * toRate + 4000.0, 0.3, 0.5 });

    const auto audio = tones (fromRate, 10.0, input);
    const auto expected = tones (toRate, 10.0, kept);
    std::vector<double> times;
    double error = 0.0;

    for (auto _ : state)
    {
        for (int run = 0; run < 5; ++run)
        {
            const auto start = Clock::now();
            const auto converted = soxr ? resampleResponse (audio, fromRate, toRate) : withSamplerate (audio, fromRate, toRate);
            times.push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());
            error = errorDecibels (converted, expected, toRate);
        }
    }

    state.SetLabel (soxr ? "libsoxr VHQ" : "libsamplerate SINC_BEST");
    state.counters["error_dB"] = error;
    state.counters["ms_median"] = percentile (times, 0.5);
}
} // namespace

BENCHMARK (runResampler)
    ->Name ("Resampler")
    ->ArgNames ({ "samplerate", "from", "to" })
    ->ArgsProduct ({ { 0, 1 }, { 44100 }, { 48000, 96000 } })
    ->ArgsProduct ({ { 0, 1 }, { 96000, 192000 }, { 48000 } })
    ->ArgsProduct ({ { 0, 1 }, { 22050 }, { 48000 } })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
