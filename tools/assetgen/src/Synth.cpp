#include "Synth.h"

#include "DetMath.h"
#include "Filters.h"
#include "Random.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

namespace brakvel
{
namespace
{
constexpr double speedOfSound = 343.0;
constexpr double directArrival = 0.001; // seconds: the earliest direct sound sits 1 ms into the file

struct Vec3
{
    double x, y, z;
};

double distance (Vec3 a, Vec3 b)
{
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt (dx * dx + dy * dy + dz * dz);
}

Vec3 receiverPosition (const Space& s, int channel)
{
    const double offset = s.channels > 1 ? (channel - 0.5) * s.micSpacing : 0.0;
    return { s.receiver[0] * s.dims[0] + offset, s.receiver[1] * s.dims[1], s.receiver[2] * s.dims[2] };
}

Vec3 sourcePosition (const Space& s) { return { s.source[0] * s.dims[0], s.source[1] * s.dims[1], s.source[2] * s.dims[2] }; }

/** Adds a value at a fractional sample position (linear split between two samples). */
void splat (std::vector<double>& buffer, double position, double value)
{
    if (position < 0.0)
        return;
    const auto i = (std::size_t) position;
    const double frac = position - (double) i;
    if (i < buffer.size())
        buffer[i] += value * (1.0 - frac);
    if (i + 1 < buffer.size())
        buffer[i + 1] += value * frac;
}

/** Image coordinate along one axis: returns position; counts bounces on the low and high wall. */
double imageCoordinate (int n, double length, double source, int& lowBounces, int& highBounces)
{
    const int a = n < 0 ? -n : n;
    if (n > 0)
    {
        highBounces = (a + 1) / 2;
        lowBounces = a / 2;
    }
    else
    {
        lowBounces = (a + 1) / 2;
        highBounces = a / 2;
    }
    return (n % 2 == 0) ? n * length + source : (n + 1) * length - source;
}

struct EarlyResult
{
    std::vector<Tap> taps;
    double firstReflection = 0; // seconds
    double lastTap = 0;
};

/** Image-source early reflections of a shoebox, rendered per bounce order with wall losses. */
EarlyResult renderEarly (const Space& s, int channel, double referenceDistance, std::vector<double>& out, Random& rng)
{
    const double sr = s.sampleRate;
    const Vec3 src = sourcePosition (s);
    const Vec3 rcv = receiverPosition (s, channel);
    const double direct = distance (src, rcv);
    const int order = s.maxOrder;
    const double t60Mid = bandT60 (s, 3);

    EarlyResult result;
    result.firstReflection = 1.0e9;

    // Reflections are gathered per bounce order (each bounce darkens them) and per stretch of
    // extra path beyond the direct sound. Their gains below decay at the mid-band rate; along a
    // longer path the 8 kHz band has lost more, by the difference of the two decay rates (the
    // air's absorption and the surfaces' own). Stretches are short enough that this extra loss
    // grows by at most 1.5 dB from one to the next.
    const double extraDbPerMetre = std::max (1.0e-4, 60.0 * (1.0 / t60At (s, 8000.0) - 1.0 / t60Mid) / speedOfSound);
    const double stretch = 1.5 / extraDbPerMetre;
    std::map<std::pair<int, int>, std::vector<double>> buckets;
    std::size_t span = 0;

    const auto arrival = [&] (double d)
    { return directArrival + (d - referenceDistance) / speedOfSound; };

    for (int nx = -order; nx <= order; ++nx)
        for (int ny = -order; ny <= order; ++ny)
            for (int nz = -order; nz <= order; ++nz)
            {
                const int k = std::abs (nx) + std::abs (ny) + std::abs (nz);
                if (k == 0 || k > order)
                    continue;
                int lx = 0, hx = 0, ly = 0, hy = 0, lz = 0, hz = 0;
                const Vec3 image { imageCoordinate (nx, s.dims[0], src.x, lx, hx),
                                   imageCoordinate (ny, s.dims[1], src.y, ly, hy),
                                   imageCoordinate (nz, s.dims[2], src.z, lz, hz) };
                double gain = dm::pow (s.betaWall, lx + hx + ly + hy);
                if (lz > 0)
                    gain *= dm::pow (s.betaFloor, lz);
                if (hz > 0)
                    gain *= s.betaCeiling > 0.0 ? dm::pow (s.betaCeiling, hz) : 0.0;
                if (gain <= 0.0)
                    continue;

                const double d = distance (image, rcv);
                double t = arrival (d);
                // 1/r spreading, and the same overall decay as the diffuse field so that late,
                // high-order images never outlast the tail they blend into.
                gain *= direct / d * dm::exp (-6.907755 * (d - direct) / speedOfSound / t60Mid);

                // Rough or cluttered surfaces: scatter the arrival times and strengths a little.
                const double extraPath = (d - direct) / speedOfSound;
                t += s.irregularity * 0.12 * extraPath * rng.range (-1.0, 1.0);
                gain *= 1.0 - 0.5 * s.irregularity * rng.uniform();

                if (t * sr >= (double) out.size() - 2)
                    continue;

                auto& buffer = buckets[{ k, (int) std::min (1.0e6, (d - direct) / stretch) }];
                const auto needed = std::min (out.size(), (std::size_t) (t * sr) + 4);
                if (buffer.size() < needed)
                    buffer.resize (needed, 0.0);
                splat (buffer, t * sr, gain);
                span = std::max (span, needed);

                result.firstReflection = std::min (result.firstReflection, t);
                result.lastTap = std::max (result.lastTap, t);
                result.taps.push_back ({ t, gain, dm::atan2 (image.x - rcv.x, image.y - rcv.y), k });
            }

    // Direct sound.
    splat (out, arrival (direct) * sr, dm::dbToGain (s.directDb));

    // Each bounce darkens the reflection a little more: filter each order with its own low-pass,
    // letting the filter run on a little past the last tap. The extra loss over the bucket's mean
    // extra path is matched at 8 kHz by one more low-pass (ignored below a fraction of a dB).
    for (auto& [key, buffer] : buckets)
    {
        const int k = key.first;
        buffer.resize (std::min (out.size(), span + (std::size_t) (0.05 * sr)), 0.0);
        const double cutoff = s.wallCutoffHz * dm::pow (0.72, k - 1);
        auto lp1 = OnePole::withCutoff (sr, cutoff);
        auto lp2 = OnePole::withCutoff (sr, cutoff);
        const double lossDb = extraDbPerMetre * stretch * ((double) key.second + 0.5);
        const bool air = lossDb > 0.25;
        auto lpAir = OnePole::withCutoff (sr, air ? 8000.0 / std::sqrt (dm::pow (10.0, lossDb / 10.0) - 1.0) : sr);
        for (std::size_t i = 0; i < buffer.size(); ++i)
        {
            const double v = lp2.process (lp1.process (buffer[i]));
            out[i] += air ? lpAir.process (v) : v;
        }
    }

    if (result.firstReflection > 1.0e8)
        result.firstReflection = arrival (direct);
    std::sort (result.taps.begin(), result.taps.end(), [] (const Tap& a, const Tap& b)
               { return a.seconds < b.seconds; });
    return result;
}

/** Diffuse tail: noise whose echo density grows with time, split into third-octave bands that
    each decay with their own T60 (high bands die sooner), faded in over the mixing time. */
void renderTail (const Space& s, double start, double referenceDistance, std::vector<double>& out, Random& rng)
{
    const double sr = s.sampleRate;
    const double volume = s.volume();
    const double t60Mid = bandT60 (s, 3);

    // Diffuse-field level against a unit direct sound at distance r (Sabine absorption area A):
    // reverberant/direct energy = 16 pi r^2 / A, spread over an exponential of time constant T60 / 13.8.
    const double absorptionArea = 0.161 * volume / t60Mid;
    const double ratio = 16.0 * dm::pi * referenceDistance * referenceDistance / absorptionArea;
    const double level = std::sqrt (ratio * 13.8155 / (sr * t60Mid)) * dm::dbToGain (s.tailDb);

    const double mixing = std::clamp (std::sqrt (volume) * 0.001, 0.004, 0.15);

    // Third-octave bands from 125 Hz up to the top of the file's range (20 kHz at 44.1 and
    // 48 kHz, 40 kHz at 96 kHz). The air's absorption climbs steeply with frequency, so bands this
    // narrow keep each part of the spectrum close to its own decay rate.
    constexpr int maxBands = 32;
    const double third = dm::pow (2.0, 1.0 / 3.0), sixth = dm::pow (2.0, 1.0 / 6.0);
    double centre[maxBands];
    int bands = 0;
    for (double f = 125.0; bands < maxBands && (bands == 0 || f / sixth < 0.42 * sr); f *= third)
        centre[bands++] = f;
    double gain[maxBands], decay[maxBands], env[maxBands];
    for (int b = 0; b < bands; ++b)
    {
        const double x = (b / 3.0 - 3.0) / 3.0; // -1 at 125 Hz, 0 at 1 kHz, +1 at 8 kHz
        const double toneDb = x < 0 ? -x * s.toneLowDb : std::min (x, 1.0) * s.toneHighDb;
        gain[b] = dm::dbToGain (toneDb);
        decay[b] = dm::exp (-6.907755 / (t60At (s, centre[b]) * sr));
        env[b] = 1.0;
    }

    // Crossovers at the geometric band edges, each a fourth-order (Linkwitz-Riley) low-pass so a
    // band leaks little into its neighbours; the bands are differences of these low-passes, so
    // they still sum to the noise itself.
    Biquad split[maxBands - 1][2];
    for (int k = 0; k < bands - 1; ++k)
        split[k][0] = split[k][1] = Biquad::lowPass (sr, centre[k] * sixth);

    // Echo density of a room, 4 pi c^3 t^2 / V per second, as a fraction of a "dense" rate.
    const double densityScale = 4.0 * dm::pi * speedOfSound * speedOfSound * speedOfSound / volume / (0.15 * sr);
    const auto first = (std::size_t) std::max (0.0, start * sr);
    const double rise = 0.35 * mixing * sr;
    double riseEnv = 1.0;
    const double riseDecay = dm::exp (-1.0 / rise);

    for (std::size_t i = first; i < out.size(); ++i)
    {
        const double t = (double) i / sr - directArrival;
        const double p = std::clamp (densityScale * t * t, 0.02, 1.0);
        double w = 0.0;
        if (p >= 1.0 || rng.uniform() < p)
            w = rng.gauss() / std::sqrt (p);

        double lows[maxBands - 1];
        for (int k = 0; k < bands - 1; ++k)
            lows[k] = split[k][1].process (split[k][0].process (w));

        double y = env[0] * gain[0] * lows[0];
        for (int b = 1; b < bands - 1; ++b)
            y += env[b] * gain[b] * (lows[b] - lows[b - 1]);
        y += env[bands - 1] * gain[bands - 1] * (w - lows[bands - 2]);

        for (int b = 0; b < bands; ++b)
            env[b] *= decay[b];
        riseEnv *= riseDecay;
        out[i] += level * (1.0 - riseEnv) * y;
    }
}

/** Feedback comb: a flutter echo between parallel surfaces or the round trip of an air column. */
void renderComb (const Space& s, int channel, double start, std::vector<double>& out)
{
    const Comb& c = s.comb;
    if (c.periodMs <= 0.0)
        return;
    const double sr = s.sampleRate;
    const double stretch = 1.0 + 0.013 * (channel == 0 ? -1.0 : 1.0) * (s.channels > 1 ? 1.0 : 0.0);
    const auto period = std::max<std::size_t> (2, (std::size_t) dm::roundToNearest (c.periodMs * 0.001 * sr * stretch));
    const double loopGain = dm::pow (10.0, -3.0 * ((double) period / sr) / c.t60) * (c.invert ? -1.0 : 1.0);

    std::vector<double> y (out.size(), 0.0);
    const auto at = (std::size_t) (start * sr);
    if (at >= out.size())
        return;
    auto lp = OnePole::withCutoff (sr, c.cutoffHz);
    const double level = dm::dbToGain (c.levelDb);
    const double perEcho = level / std::fabs (loopGain); // first echo lands at `level`
    for (std::size_t i = at; i < out.size(); ++i)
    {
        const double fed = i >= at + period ? loopGain * lp.process (y[i - period]) : 0.0;
        y[i] = (i == at ? 1.0 : 0.0) + fed;
        out[i] += perEcho * fed;
    }
}

/** Sum of exponentially decaying sinusoids (the object's own ringing). */
void renderModes (const Space& s, int channel, double start, std::vector<double>& out, Random& rng)
{
    if (s.modes.empty())
        return;
    const double sr = s.sampleRate;
    double energy = 0.0;
    for (const auto& m : s.modes)
        energy += m.gain * m.gain;
    const double norm = dm::dbToGain (s.modesDb) / std::sqrt (energy);
    const auto first = (std::size_t) (start * sr);
    const std::size_t attack = 24;

    for (const auto& m : s.modes)
    {
        const double detune = 1.0 + (channel == 0 ? 0.0 : 0.0007) * rng.range (-1.0, 1.0);
        const double f = m.freq * detune;
        const double phase = rng.range (0.0, dm::twoPi);
        // Each receiver sits somewhere else on the mode's shape: its own pickup strength and sign.
        // (Mean square about 1, so stereo objects ring as strongly as mono ones.)
        double pickup = 1.0;
        if (s.channels > 1)
            pickup = (rng.uniform() < 0.5 ? -1.4 : 1.4) * rng.range (0.35, 1.0);
        if (f >= 0.45 * sr || first >= out.size())
            continue;
        const double w = dm::twoPi * f / sr;
        const double r = dm::exp (-6.907755 / (m.t60 * sr));
        const double cr = r * dm::cos (w), sr_ = r * dm::sin (w);
        double re = dm::cos (phase) * m.gain * norm * pickup, im = dm::sin (phase) * m.gain * norm * pickup;
        const double floorLevel = 1.0e-9 * std::fabs (m.gain * norm) + 1.0e-12;
        for (std::size_t i = first; i < out.size(); ++i)
        {
            const std::size_t n = i - first;
            const double ramp = n < attack ? 0.5 - 0.5 * dm::cos (dm::pi * (double) n / (double) attack) : 1.0;
            out[i] += ramp * im;
            const double nre = re * cr - im * sr_;
            im = re * sr_ + im * cr;
            re = nre;
            if ((n & 1023) == 0 && std::fabs (re) + std::fabs (im) < floorLevel)
                break;
        }
    }
}

/** A spring reverb tank: a delay loop through a chain of all-passes that smear each round trip
    into a chirp, with high-frequency loss. */
void renderSpring (const Space& s, int channel, double start, std::vector<double>& out)
{
    const Spring& sp = s.spring;
    if (sp.stages <= 0)
        return;
    const double sr = s.sampleRate;
    const auto delay = (std::size_t) dm::roundToNearest (sp.delayMs[channel % 2] * 0.001 * sr);
    const double loopGain = dm::pow (10.0, -3.0 * ((double) delay / sr) / sp.t60);
    const double a = sp.coefficient;
    std::vector<double> x1 ((std::size_t) sp.stages, 0.0), y1 ((std::size_t) sp.stages, 0.0);
    std::vector<double> loop (out.size(), 0.0);
    auto lp = OnePole::withCutoff (sr, sp.cutoffHz);
    Biquad dcBlock = Biquad::highPass (sr, 60.0);
    const auto at = (std::size_t) (start * sr);
    const double level = dm::dbToGain (sp.levelDb);

    for (std::size_t i = at; i < out.size(); ++i)
    {
        double v = (i == at ? 1.0 : 0.0) + (i >= at + delay ? loopGain * loop[i - delay] : 0.0);
        for (std::size_t k = 0; k < x1.size(); ++k)
        {
            const double yk = a * v + x1[k] - a * y1[k];
            x1[k] = v;
            y1[k] = yk;
            v = yk;
        }
        v = lp.process (v);
        loop[i] = v;
        out[i] += level * dcBlock.process (v);
    }
}

void applyFilters (const Space& s, std::vector<double>& data)
{
    for (int pass = 0; pass < s.filterPasses; ++pass)
    {
        if (s.highPassHz > 0.0)
        {
            auto hp = Biquad::highPass (s.sampleRate, s.highPassHz);
            for (auto& v : data)
                v = hp.process (v);
        }
        if (s.lowPassHz > 0.0)
        {
            auto lp = Biquad::lowPass (s.sampleRate, s.lowPassHz);
            for (auto& v : data)
                v = lp.process (v);
        }
    }
}

/** What a measurement chain passes: microphone and converter roll off below 20 Hz (fourth-order
    Butterworth) and, in a high-rate file, above 20 kHz (eighth-order Butterworth, a converter's
    anti-alias slope), so no response carries infrasound or ultrasound. At 44.1 and 48 kHz the
    file's own band ends near 20 kHz and the air has already taken the top octave. */
void measurementChain (const Space& s, std::vector<double>& data)
{
    const double sr = s.sampleRate;
    std::vector<Biquad> stages { Biquad::highPass (sr, 20.0, 0.54119610), Biquad::highPass (sr, 20.0, 1.30656296) };
    if (sr > 60000.0)
        for (double q : { 0.50979558, 0.60134489, 0.89997622, 2.56291545 })
            stages.push_back (Biquad::lowPass (sr, 20000.0, q));
    for (auto& v : data)
        for (auto& stage : stages)
            v = stage.process (v);
}

void fadeOut (const Space& s, std::vector<double>& data)
{
    const auto n = data.size();
    const auto fade = std::max<std::size_t> (8, std::min ((std::size_t) (0.12 * s.sampleRate), n / 12));
    for (std::size_t i = 0; i < fade && i < n; ++i)
    {
        const double g = 0.5 - 0.5 * dm::cos (dm::pi * (double) i / (double) fade);
        data[n - 1 - i] *= g;
    }
}
} // namespace

double targetPeak() { return dm::dbToGain (-1.0); }

Response synthesise (const Space& s)
{
    if (s.frames <= 0 || s.channels < 1 || s.channels > 2 || s.sampleRate <= 0)
        throw std::runtime_error ("bad catalogue entry for " + s.name);

    Response r;
    r.sampleRate = s.sampleRate;
    const Vec3 src = sourcePosition (s);

    double reference = 1.0e9;
    for (int c = 0; c < s.channels; ++c)
        reference = std::min (reference, distance (src, receiverPosition (s, c)));

    double lastEarly = 0.0;
    for (int c = 0; c < s.channels; ++c)
    {
        Random rng (Random::mix ((std::uint64_t) s.index + 1, (std::uint64_t) c + 101));
        std::vector<double> data ((std::size_t) s.frames, 0.0);

        auto early = renderEarly (s, c, reference, data, rng);
        lastEarly = std::max (lastEarly, early.lastTap);
        if (c == 0)
            r.taps = early.taps;

        renderTail (s, early.firstReflection, distance (src, receiverPosition (s, c)), data, rng);
        renderComb (s, c, early.firstReflection, data);
        renderModes (s, c, directArrival, data, rng);
        renderSpring (s, c, directArrival + 0.002, data);
        applyFilters (s, data);
        measurementChain (s, data);
        fadeOut (s, data);
        r.channels.push_back (std::move (data));
    }

    double peak = 0.0;
    for (const auto& ch : r.channels)
        for (double v : ch)
            peak = std::max (peak, std::fabs (v));
    if (! (peak > 0.0))
        throw std::runtime_error ("silent response for " + s.name);
    const double scale = targetPeak() / peak;
    for (auto& ch : r.channels)
        for (auto& v : ch)
            v *= scale;

    const auto clampFrame = [&] (double seconds)
    { return std::clamp ((int) (seconds * s.sampleRate), 0, s.frames - 1); };
    r.markers.push_back ({ "direct sound", clampFrame (directArrival) });
    r.markers.push_back ({ "early reflections end", clampFrame (lastEarly) });
    r.markers.push_back ({ "fade-out", clampFrame (s.durationSeconds() - std::min (0.12, s.durationSeconds() / 12.0)) });
    return r;
}
} // namespace brakvel
