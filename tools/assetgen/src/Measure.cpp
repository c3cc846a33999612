#include "Measure.h"

#include "Filters.h"

#include <cmath>
#include <limits>

namespace brakvel
{
double t30 (const std::vector<std::vector<double>>& channels, double sampleRate)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (channels.empty() || channels[0].empty())
        return nan;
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
    const double upper = total * std::pow (10.0, -5.0 / 10.0);
    const double lower = total * std::pow (10.0, -35.0 / 10.0);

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
        // Two cascaded band-passes with Q = 0.91 are each -1.5 dB half an octave either side of
        // the centre, so the pair is -3 dB at the octave band edges.
        auto a = Biquad::bandPass (sampleRate, centreHz, 0.91);
        auto b = Biquad::bandPass (sampleRate, centreHz, 0.91);
        std::vector<double> y (ch.size());
        for (std::size_t i = 0; i < ch.size(); ++i)
            y[i] = b.process (a.process (ch[i]));
        out.push_back (std::move (y));
    }
    return out;
}

Reverberation measure (const std::vector<std::vector<double>>& channels, double sampleRate)
{
    Reverberation r;
    r.broadband = t30 (channels, sampleRate);
    for (int b = 0; b < numBands; ++b)
        r.bands[b] = bandCentre (b) < 0.45 * sampleRate ? t30 (octaveBand (channels, sampleRate, bandCentre (b)), sampleRate)
                                                        : std::numeric_limits<double>::quiet_NaN();
    return r;
}
} // namespace brakvel
