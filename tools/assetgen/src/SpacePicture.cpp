#include "SpacePicture.h"

#include "DetMath.h"
#include "Outlines.h"
#include "Palette.h"
#include "ResponseGrid.h"

#include <algorithm>
#include <cmath>

namespace brakvel
{
namespace
{
constexpr float outlineAlpha = 0.9f;

juce::Colour outlineColour (const Space& s) { return colourOf (s.palette[3], outlineAlpha); }

float smoothstep (float e0, float e1, float x)
{
    const float t = std::clamp ((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

/** atan2 measured from straight up, clockwise positive (radians), plain arithmetic only. */
float angleFromTop (float dx, float dy)
{
    return (float) dm::atan2 ((double) dx, (double) -dy);
}

/** Frequency as an angle from straight up, 0 (lowest) to pi (highest, straight down). The bloom
    is mirrored about the vertical, so it closes round the whole circle without a seam. */
float frequencyToFan (double hz, double sampleRate)
{
    const double top = gridLowHz;
    double high = gridLowHz;
    for (int k = 0; k < gridBands; ++k)
        if (gridBandHz (k) <= 0.43 * sampleRate)
            high = gridBandHz (k);
    const double u = std::clamp (dm::log (hz / top) / dm::log (high / top), 0.0, 1.0);
    return (float) (dm::pi * u);
}

Rgb groundAt (const Space& s, float vy)
{
    const Rgb dark = toRgb (s.palette[0]), mid = toRgb (s.palette[1]);
    return mix (mix (dark, mid, 0.22f), dark, smoothstep (0.0f, 1.0f, vy));
}

void paintBloom (juce::Image& image, const Space& s, const Grid& grid, float cx, float cy, float radius)
{
    const Rgb mid = toRgb (s.palette[1]), bright = toRgb (s.palette[2]), accent = toRgb (s.palette[3]);
    const int w = image.getWidth(), h = image.getHeight();
    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < h; ++y)
    {
        // Background: a gentle vertical gradient from a hint of the mid colour to the dark one.
        const Rgb bg = groundAt (s, (float) y / (float) h);
        for (int x = 0; x < w; ++x)
        {
            auto* px = reinterpret_cast<juce::PixelRGB*> (bitmap.getPixelPointer (x, y));
            Rgb c = bg;

            const float dx = (float) x + 0.5f - cx, dy = (float) y + 0.5f - cy;
            const float rho = std::sqrt (dx * dx + dy * dy) / radius;
            float v = 0.0f;
            if (rho < 1.15f)
            {
                const float u = std::fabs (angleFromTop (dx, dy)) / juce::MathConstants<float>::pi;
                v = sampleGrid (grid, u, rho) * smoothstep (1.15f, 0.85f, rho);
            }
            // The direct sound: a small hot core.
            const float core = std::exp (-(dx * dx + dy * dy) / (radius * radius * 0.006f));
            v = std::max (v, core);

            if (v > 0.0f)
            {
                // Only the hottest part leans towards the accent, which the drawing itself uses.
                const Rgb ramp = v < 0.5f ? mix (mid, bright, v / 0.5f) : mix (bright, accent, 0.6f * (v - 0.5f) / 0.5f);
                const float alpha = smoothstep (0.0f, 0.55f, v) * 0.92f;
                c = mix (c, ramp, alpha);
            }
            px->setARGB (255, (juce::uint8) std::clamp (c.r + 0.5f, 0.0f, 255.0f),
                         (juce::uint8) std::clamp (c.g + 0.5f, 0.0f, 255.0f),
                         (juce::uint8) std::clamp (c.b + 0.5f, 0.0f, 255.0f));
        }
    }
}
} // namespace

double outlineContrast (const Space& s)
{
    double worst = 1.0e9;
    for (float vy : { 0.0f, 0.5f, 1.0f })
    {
        const Rgb ground = groundAt (s, vy);
        const Rgb ink = mix (ground, toRgb (s.palette[3]), outlineAlpha);
        const double a = luminance (ink), b = luminance (ground);
        worst = std::min (worst, (std::max (a, b) + 0.05) / (std::min (a, b) + 0.05));
    }
    return worst;
}

double paletteDistance (const Space& a, const Space& b)
{
    return 0.5 * (deltaE (toRgb (a.palette[1]), toRgb (b.palette[1])) + deltaE (toRgb (a.palette[2]), toRgb (b.palette[2])));
}

juce::Image renderSpacePicture (const Space& s, const Response& r, juce::Rectangle<float>* marks)
{
    const int size = s.pictureSide;
    const auto fs = (float) size;
    juce::Image image (juce::Image::RGB, size, size, true, juce::SoftwareImageType());
    const Grid grid = analyse (r);
    const double duration = s.durationSeconds();

    // Objects carry their modes as spokes outside the bloom, so their bloom is smaller: every
    // mark stays well inside the frame.
    const bool spokes = ! s.modes.empty();
    const float cx = fs * 0.5f, cy = fs * 0.5f, radius = fs * (spokes ? 0.29f : 0.38f);
    juce::Rectangle<float> extent;
    const auto mark = [&extent] (juce::Rectangle<float> area)
    { extent = extent.isEmpty() ? area : extent.getUnion (area); };
    mark ({ cx - 1.15f * radius, cy - 1.15f * radius, 2.3f * radius, 2.3f * radius });
    const auto timeToRadius = [&] (double seconds)
    { return radius * (float) std::sqrt (std::clamp (seconds / duration, 0.0, 1.0)); };

    const juce::AffineTransform toImage = juce::AffineTransform::scale (fs * 0.84f).translated (fs * 0.08f, fs * 0.08f);
    const juce::Path place = outline (s.shape);

    paintBloom (image, s, grid, cx, cy, radius);

    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // Outline of the place, over a dark halo so it reads on the bloom as well as on the ground.
    g.setColour (colourOf (s.palette[0], 0.55f));
    g.strokePath (place, juce::PathStrokeType (fs * 0.014f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), toImage);
    g.setColour (outlineColour (s));
    g.strokePath (place, juce::PathStrokeType (fs * 0.006f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), toImage);
    mark (place.getBounds().transformedBy (toImage).expanded (fs * 0.007f));

    // Echo trains (flutter, air-column round trips) as rings.
    if (s.comb.periodMs > 0.0)
    {
        const double period = s.comb.periodMs * 0.001;
        int drawn = 0;
        for (int k = 1; k <= 400 && drawn < 14; ++k)
        {
            const double t = 0.001 + k * period;
            if (t > duration)
                break;
            const float rr = timeToRadius (t);
            if (k > 1 && rr - timeToRadius (t - period) < fs * 0.008f)
                continue; // too dense to read as rings
            const float level = (float) dm::pow (10.0, -3.0 * (k * period) / s.comb.t60);
            g.setColour (colourOf (s.palette[2], 0.15f + 0.5f * level));
            g.drawEllipse (cx - rr, cy - rr, 2 * rr, 2 * rr, fs * 0.0025f);
            mark ({ cx - rr, cy - rr, 2 * rr, 2 * rr });
            ++drawn;
        }
    }

    // Early reflections: one dot per image source, at its arrival time and direction.
    for (const auto& tap : r.taps)
    {
        if (tap.gain < 0.02)
            continue;
        const float rr = timeToRadius (tap.seconds);
        const auto a = (float) tap.azimuth;
        const float x = cx + rr * (float) dm::sin (a), y = cy - rr * (float) dm::cos (a);
        const float d = fs * (0.006f + 0.02f * (float) std::sqrt (std::min (1.0, tap.gain)));
        g.setColour (colourOf (s.palette[3], 0.35f + 0.5f * (float) std::min (1.0, tap.gain * 2.0)));
        g.fillEllipse (x - d * 0.5f, y - d * 0.5f, d, d);
        mark ({ x - d * 0.5f, y - d * 0.5f, d, d });
    }

    // Modal ringing: a spoke at each of the strongest modes' frequencies (on both sides, as the
    // bloom), as long as it rings.
    std::vector<Mode> strongest = s.modes;
    std::stable_sort (strongest.begin(), strongest.end(),
                      [] (const Mode& a, const Mode& b)
                      { return std::fabs (a.gain) * std::sqrt (a.t60) > std::fabs (b.gain) * std::sqrt (b.t60); });
    if (strongest.size() > 28)
        strongest.resize (28);
    double loudest = 1.0e-9;
    for (const auto& m : strongest)
        loudest = std::max (loudest, std::fabs (m.gain));
    for (const auto& m : strongest)
    {
        if (m.freq >= 0.43 * s.sampleRate)
            continue;
        const float len = radius * (0.08f + 0.32f * (float) std::sqrt (std::min (1.0, m.t60 / duration)));
        const float r0 = radius * 1.06f, r1 = r0 + len;
        g.setColour (colourOf (s.palette[3], 0.3f + 0.6f * (float) (std::fabs (m.gain) / loudest)));
        for (float side : { -1.0f, 1.0f })
        {
            const float a = side * frequencyToFan (m.freq, s.sampleRate);
            const juce::Line<float> spoke (cx + r0 * (float) dm::sin (a), cy - r0 * (float) dm::cos (a),
                                           cx + r1 * (float) dm::sin (a), cy - r1 * (float) dm::cos (a));
            g.drawLine (spoke, fs * 0.003f);
            mark (juce::Rectangle<float> (spoke.getStart(), spoke.getEnd()).expanded (fs * 0.002f));
        }
    }

    // The spring's round trips.
    if (s.spring.stages > 0)
        for (int k = 1; k < 40; ++k)
        {
            const double t = k * s.spring.delayMs[0] * 0.001;
            if (t > duration)
                break;
            const float rr = timeToRadius (t);
            g.setColour (colourOf (s.palette[3], 0.6f * (float) dm::pow (10.0, -3.0 * t / s.spring.t60) + 0.1f));
            g.drawEllipse (cx - rr, cy - rr, 2 * rr, 2 * rr, fs * 0.003f);
            mark ({ cx - rr, cy - rr, 2 * rr, 2 * rr });
        }

    if (marks != nullptr)
        *marks = extent;
    return image;
}
} // namespace brakvel
