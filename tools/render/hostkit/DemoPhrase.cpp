/*
 * Builds a fixed stereo phrase by arithmetic alone. The helpers return mono sounds, which
 * addPanned mixes into the phrase at a sample position, and synthesiseDemoPhrase chooses the
 * times, pans and pitches. One generator with a fixed seed feeds the noise hits and the plucked
 * strings in turn, so reordering those calls changes the sound.
 */
#include "DemoPhrase.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace brakvel::host
{
namespace
{
constexpr double phraseSeconds = 6.0;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Adds to what the buffer already holds, so sounds may overlap, and cuts a sound off at the
// buffer's end. Needs two channels and a position of zero or more.
void addPanned (juce::AudioBuffer<float>& out, int position, const std::vector<float>& sound, float pan)
{
    // constant-power pan, pan in -1..1
    const float angle = (pan + 1.0f) * juce::MathConstants<float>::pi * 0.25f;
    // Pan 0 gives an angle of pi/4 and a gain of about 0.707 on both sides; -1 gives the left
    // channel alone.
    const float gains[] = { std::cos (angle), std::sin (angle) };

    for (int channel = 0; channel < 2; ++channel)
        for (size_t i = 0; i < sound.size() && position + (int) i < out.getNumSamples(); ++i)
            out.addSample (channel, position + (int) i, sound[i] * gains[channel]);
}

// A kick: a sine falling from 150 Hz to 45 Hz under a fast decay.
std::vector<float> kick (double rate)
{
    std::vector<float> sound ((size_t) (0.35 * rate));
    double phase = 0.0;

    for (size_t i = 0; i < sound.size(); ++i)
    {
        const double t = (double) i / rate;
        // The phase is summed sample by sample because the frequency changes; after 0.1 s it has
        // fallen to about 50 Hz.
        phase += twoPi * (45.0 + 105.0 * std::exp (-t * 30.0)) / rate;
        sound[i] = (float) (0.9 * std::sin (phase) * std::exp (-t * 9.0));
    }

    return sound;
}

// A snare or a hat: filtered noise with a short decay, plus a body tone for the snare.
std::vector<float> noiseHit (double rate, juce::Random& random, double decay, double bodyHz, float brightness)
{
    std::vector<float> sound ((size_t) (0.25 * rate));
    float previous = 0.0f;

    for (size_t i = 0; i < sound.size(); ++i)
    {
        const double t = (double) i / rate;
        const float white = random.nextFloat() * 2.0f - 1.0f;
        // The lower the brightness, the more of the previous sample is taken away and the fewer
        // lows remain: 0.05 removes 95% of it, 0.6 removes 40%.
        const float highPassed = white - previous * (1.0f - brightness);
        previous = white;
        // The tone also passes through the outer decay below, so with a decay of 18 it dies at a
        // rate of 25 + 18 = 43 per second.
        const double body = bodyHz > 0.0 ? 0.4 * std::sin (twoPi * bodyHz * t) * std::exp (-t * 25.0) : 0.0;
        sound[i] = (float) ((0.5 * highPassed + body) * std::exp (-t * decay));
    }

    return sound;
}

// A plucked string (Karplus-Strong): a noise burst circulating in a damped delay line.
std::vector<float> pluck (double rate, juce::Random& random, double frequency, double seconds)
{
    std::vector<float> sound ((size_t) (seconds * rate));
    // One trip round the line is about one period of the note: 110 Hz at 48 kHz gives 436 samples.
    std::vector<float> line ((size_t) juce::jmax (2, (int) std::round (rate / frequency)));

    for (auto& sample : line)
        sample = random.nextFloat() * 2.0f - 1.0f;

    size_t index = 0;

    for (size_t i = 0; i < sound.size(); ++i)
    {
        const size_t next = (index + 1) % line.size();
        const float output = line[index];
        // Averaging two neighbours dulls the highs on each trip, and 0.996 makes the whole string
        // fade.
        line[index] = 0.996f * 0.5f * (line[index] + line[next]);
        index = next;
        sound[i] = 0.35f * output;
    }

    return sound;
}

// An exponential sine sweep from 180 Hz to 2.4 kHz with soft edges.
std::vector<float> sweep (double rate, double seconds)
{
    std::vector<float> sound ((size_t) (seconds * rate));
    double phase = 0.0;

    for (size_t i = 0; i < sound.size(); ++i)
    {
        const double position = (double) i / (double) sound.size();
        // The frequency rises by equal ratios in equal times, so halfway through it is about 657
        // Hz.
        phase += twoPi * 180.0 * std::pow (2400.0 / 180.0, position) / rate;
        const double envelope = std::sin (juce::MathConstants<double>::pi * position);
        sound[i] = (float) (0.4 * std::sin (phase) * envelope * envelope);
    }

    return sound;
}
} // namespace

juce::AudioBuffer<float> synthesiseDemoPhrase (double sampleRate)
{
    juce::AudioBuffer<float> phrase (2, (int) (phraseSeconds * sampleRate));
    phrase.clear();
    juce::Random random (0x0b7a4e1);

    auto at = [sampleRate] (double seconds)
    { return (int) (seconds * sampleRate); };

    // one bar of drums at 120 bpm
    const auto kickSound = kick (sampleRate);
    for (double beat : { 0.0, 0.5, 1.25 })
        addPanned (phrase, at (beat), kickSound, 0.0f);

    // Each hit draws fresh noise, unlike the kick, which is made once and reused.
    for (double beat : { 0.25, 0.75, 1.5 })
        addPanned (phrase, at (beat), noiseHit (sampleRate, random, 18.0, 190.0, 0.6f), 0.1f);

    for (int step = 0; step < 8; ++step)
        addPanned (phrase, at (0.125 + 0.25 * step), noiseHit (sampleRate, random, 70.0, 0.0, 0.05f), 0.45f);

    // an A minor seventh, strummed low to high
    const double chord[] = { 110.0, 164.81, 196.0, 261.63, 329.63 };
    for (int note = 0; note < 5; ++note)
        addPanned (phrase, at (2.0 + 0.035 * note), pluck (sampleRate, random, chord[note], 1.8), -0.6f + 0.3f * (float) note);

    // The sweep ends at 5.2 s, which leaves 0.8 s of silence.
    addPanned (phrase, at (3.9), sweep (sampleRate, 1.3), -0.2f);

    return phrase;
}
} // namespace brakvel::host
