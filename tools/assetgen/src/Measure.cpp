/*
 * Measures impulse responses held as one vector of samples per channel: how fast they decay and
 * where their energy lies in frequency. Decay times come from measure, which runs t30 on the plain
 * response and again on the output of octaveBand for the bands the sample rate can carry. Energy
 * figures come from powerSpectrum, whose bins sumBins adds up between two frequencies. Channels
 * are combined by adding energies, never samples, so opposite phases do not cancel. NaN means that
 * a figure could not be measured.
 */
#include "Measure.h"

#include "Filters.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace brakvel
{
namespace
{
/** In-place iterative radix-2 FFT (size a power of two). */
void fft (std::vector<std::complex<double>>& a)
{
    // Puts the elements in bit-reversed order first, with j counting upwards from the top bit. For
    // n = 8, i = 1 meets j = 4 and i = 3 meets j = 6; the test i < j swaps a pair once instead of
    // swapping it back later.
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    // Merges transforms of length len / 2 into length len until one of length n remains. The
    // result is not divided by n, which does not matter to callers that take ratios of energies.
    for (std::size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = -2.0 * 3.14159265358979323846 / (double) len;
        const std::complex<double> step (std::cos (angle), std::sin (angle));
        for (std::size_t i = 0; i < n; i += len)
        {
            std::complex<double> w (1.0, 0.0);
            for (std::size_t k = 0; k < len / 2; ++k)
            {
                // Recomputing the twiddle now and then keeps the rounding error of long runs small.
                if ((k & 63) == 0)
                    w = std::polar (1.0, angle * (double) k);
                // Both inputs are copied before either slot is overwritten, which is what allows
                // the transform to work in place.
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

/** Power per bin (bins 0 .. n/2) of frames [from, to) of every channel, summed over channels. */
std::vector<double> powerSpectrum (const std::vector<std::vector<double>>& channels, std::size_t from, std::size_t to,
                                   std::size_t& fftSize)
{
    // Rounds the length up to a power of two, as fft needs: 3000 frames give 4096. The caller gets
    // the size back to turn bins into hertz. from must not exceed to, since the unsigned
    // difference would wrap.
    fftSize = 1;
    while (fftSize < to - from)
        fftSize <<= 1;
    std::vector<double> power (fftSize / 2 + 1, 0.0);
    std::vector<std::complex<double>> buffer (fftSize);
    for (const auto& ch : channels)
    {
        // The buffer still holds the previous channel's spectrum, so it is cleared; the zeros also
        // pad the part beyond the last frame.
        std::fill (buffer.begin(), buffer.end(), std::complex<double> (0.0, 0.0));
        for (std::size_t i = from; i < to && i < ch.size(); ++i)
            buffer[i - from] = ch[i];
        fft (buffer);
        for (std::size_t k = 0; k < power.size(); ++k)
            power[k] += std::norm (buffer[k]);
    }
    return power;
}

// The upper limit is excluded, so adjoining bands share no bin. At 96 kHz and 4096 points bins are
// 23.4375 Hz apart: 4-8 kHz takes bins 171 to 341 and 250-1,000 Hz bins 11 to 42, so a flat
// spectrum gives 171 / 32, or +7.3 dB.
double sumBins (const std::vector<double>& power, std::size_t fftSize, double sampleRate, double loHz, double hiHz)
{
    double e = 0.0;
    for (std::size_t k = 0; k < power.size(); ++k)
    {
        const double hz = (double) k * sampleRate / (double) fftSize;
        if (hz >= loHz && hz < hiHz)
            e += power[k];
    }
    return e;
}
} // namespace

std::size_t directSoundFrame (const std::vector<std::vector<double>>& channels)
{
    double peak = 0.0;
    for (const auto& ch : channels)
        for (double v : ch)
            peak = std::max (peak, std::fabs (v));
    // The bound i < first lets later channels search only up to the earliest hit so far. With a
    // peak of 0.8 the threshold is 0.2. Silence and empty input both give frame 0.
    std::size_t first = std::numeric_limits<std::size_t>::max();
    for (const auto& ch : channels)
        for (std::size_t i = 0; i < ch.size() && i < first; ++i)
            if (std::fabs (ch[i]) >= 0.25 * peak)
                first = i;
    return first == std::numeric_limits<std::size_t>::max() ? 0 : first;
}

double bandEnergy (const std::vector<std::vector<double>>& channels, double sampleRate, std::size_t from,
                   std::size_t to, double loHz, double hiHz)
{
    // Rejects an empty or reversed range before the unsigned subtraction in powerSpectrum.
    if (channels.empty() || to <= from)
        return 0.0;
    std::size_t size = 0;
    const auto power = powerSpectrum (channels, from, to, size);
    return sumBins (power, size, sampleRate, loHz, hiHz);
}

SpectralBalance spectralBalance (const std::vector<std::vector<double>>& channels, double sampleRate)
{
    SpectralBalance b;
    if (channels.empty() || channels[0].empty())
        return b;
    const std::size_t n = channels[0].size();
    const std::size_t direct = directSoundFrame (channels);
    // 80 ms at 96 kHz is 7680 frames, so a direct sound at frame 1200 puts the split at 8880. The
    // minimum keeps it inside a short response.
    const std::size_t split = std::min (n, direct + (std::size_t) (0.08 * sampleRate));

    const auto balanceDb = [&] (std::size_t from, std::size_t to)
    {
        std::size_t size = 0;
        const auto power = powerSpectrum (channels, from, to, size);
        const double high = sumBins (power, size, sampleRate, 4000.0, 8000.0);
        const double mid = sumBins (power, size, sampleRate, 250.0, 1000.0);
        // The tiny constants keep the logarithm finite when a band is empty; if both are silent
        // the result is 0 dB.
        return 10.0 * std::log10 ((high + 1.0e-300) / (mid + 1.0e-300));
    };
    b.onsetDb = balanceDb (direct, split);
    b.lateDb = split < n ? balanceDb (split, n) : std::numeric_limits<double>::quiet_NaN();

    std::size_t size = 0;
    const auto whole = powerSpectrum (channels, 0, n, size);
    // The upper limit lies beyond the last bin, which sits at half the sample rate. Passing that
    // half instead would drop the last bin, as the limit is excluded.
    const double total = sumBins (whole, size, sampleRate, 0.0, sampleRate);
    if (total > 0.0)
    {
        b.above16kShare = sumBins (whole, size, sampleRate, 16000.0, sampleRate) / total;
        b.above20kShare = sumBins (whole, size, sampleRate, 20000.0, sampleRate) / total;
    }
    return b;
}

double t30 (const std::vector<std::vector<double>>& channels, double sampleRate)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (channels.empty() || channels[0].empty())
        return nan;
    // The first channel sets the length, so the others must be at least as long.
    const std::size_t n = channels[0].size();

    // Schroeder backward integral of the energy.
    std::vector<double> integral (n, 0.0);
    double sum = 0.0;
    for (std::size_t i = n; i-- > 0;)
    {
        for (const auto& ch : channels)
            sum += ch[i] * ch[i];
        integral[i] = sum;
    }
    // Written as a negation so that a NaN sum is turned away along with silence.
    if (! (sum > 0.0))
        return nan;

    // The Schroeder curve always plunges at the end of a file; only trust it when the response
    // itself (10 ms blocks) falls at least 40 dB below its loudest block.
    {
        const auto block = std::max<std::size_t> (1, (std::size_t) (0.01 * sampleRate));
        double loudest = 0.0, quietestAfter = 0.0;
        bool fellFar = false;
        for (std::size_t b = 0; b < n; b += block)
        {
            // The curve at b holds the energy from there to the end, so the difference of two
            // points is the energy of one block, 960 frames at 96 kHz.
            const double e = integral[b] - (b + block < n ? integral[b + block] : 0.0);
            if (e > loudest)
            {
                loudest = e;
                quietestAfter = e;
            }
            quietestAfter = std::min (quietestAfter, e);
            fellFar = fellFar || quietestAfter <= loudest * 1.0e-4;
        }
        if (! fellFar)
            return nan;
    }

    const double total = integral[0];
    // These are energies, so decibels are divided by 10, not 20: the line is fitted between about
    // 0.316 and 0.000316 of the total.
    const double upper = total * std::pow (10.0, -5.0 / 10.0);
    const double lower = total * std::pow (10.0, -35.0 / 10.0);

    // The curve never rises, so the two searches enclose one unbroken stretch, with end just past
    // its last point.
    std::size_t start = 0;
    while (start < n && integral[start] > upper)
        ++start;
    std::size_t end = start;
    while (end < n && integral[end] >= lower)
        ++end;
    if (end >= n || end - start < 4)
        return nan;

    // Least-squares line through the decay curve in dB.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double count = (double) (end - start);
    for (std::size_t i = start; i < end; ++i)
    {
        const double x = (double) i / sampleRate;
        const double y = 10.0 * std::log10 (integral[i] / total);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    // The slope is in dB per second: -30 dB per second gives 2 s. The intercept is not needed, so
    // the time before the decay starts does not bias the result.
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    if (! (slope < 0.0))
        return nan;
    return -60.0 / slope;
}

std::vector<std::vector<double>> octaveBand (const std::vector<std::vector<double>>& channels, double sampleRate,
                                             double centreHz)
{
    std::vector<std::vector<double>> out;
    for (const auto& ch : channels)
    {
        // Sixth-order Butterworth high-pass and low-pass at the band edges (half an octave either
        // side of the centre): -3 dB at the edges, flat in the band, -18 dB an octave away, as an
        // octave filter of a measuring instrument. Gentler skirts would let a neighbouring band's
        // slower decay stand in for this band's.
        const double lowEdge = centreHz / 1.41421356, highEdge = std::min (centreHz * 1.41421356, 0.45 * sampleRate);
        Biquad stages[6];
        // The Q values of the three second-order sections of a sixth-order Butterworth filter, 1 /
        // (2 cos a) for a = 15, 45 and 75 degrees. They belong together; changing one spoils the
        // flat passband. The stages are made anew per channel, so no filter memory carries over.
        const double qs[3] = { 0.51763809, 0.70710678, 1.93185165 };
        for (int k = 0; k < 3; ++k)
        {
            stages[k] = Biquad::highPass (sampleRate, lowEdge, qs[k]);
            stages[3 + k] = Biquad::lowPass (sampleRate, highEdge, qs[k]);
        }
        std::vector<double> y (ch.size());
        for (std::size_t i = 0; i < ch.size(); ++i)
        {
            double v = ch[i];
            for (auto& stage : stages)
                v = stage.process (v);
            y[i] = v;
        }
        out.push_back (std::move (y));
    }
    return out;
}

Reverberation measure (const std::vector<std::vector<double>>& channels, double sampleRate)
{
    Reverberation r;
    r.broadband = t30 (channels, sampleRate);
    // A centre at or above 0.45 of the sample rate would have its upper edge capped at or below
    // the centre, so such a band is NaN. The 8 kHz band therefore needs a rate above about 17.8
    // kHz.
    for (int b = 0; b < numBands; ++b)
        r.bands[b] = bandCentre (b) < 0.45 * sampleRate ? t30 (octaveBand (channels, sampleRate, bandCentre (b)), sampleRate)
                                                        : std::numeric_limits<double>::quiet_NaN();
    return r;
}
} // namespace brakvel
