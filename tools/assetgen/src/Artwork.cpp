/*
 * Turns an acoustic response and the description of its space into a square picture, and
 * separately draws, checks and PNG-encodes the editor's background artwork. For a picture, the
 * response is reduced to a grid of band energy over time, painted as a polar bloom, then overlaid
 * with the outline of the place and marks for echoes, reflections, modes and spring delays. Those
 * marks reuse the bloom's square-root time axis and frequency angles, so a change to one mapping
 * must be made in both. For the background, one text routine serves both the visible image and the
 * black-and-white mask that the layout check measures. Caption positions come from a single shared
 * table, and problems with fonts, layout or encoding are thrown as exceptions.
 */
#include "Artwork.h"

#include "DetMath.h"
#include "Filters.h"
#include "gui/EditorLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace brakvel
{
namespace
{
//==============================================================================
// Analysis: band energy over a square-root time axis (early detail, whole tail visible).

constexpr int gridBands = 36;  // quarter octaves from 40 Hz
constexpr int gridFrames = 96; // radial steps
constexpr double gridLowHz = 40.0;
constexpr double dynamicRangeDb = 60.0;

double gridBandHz (int k) { return gridLowHz * dm::pow (2.0, k / 4.0); }

// The first index of v is the frequency band, the second the time frame. Rows at or above
// usableBands hold no measured data, and sampleGrid does not read them.
struct Grid
{
    float v[gridBands][gridFrames] = {}; // 0..1
    int usableBands = gridBands;
};

void smooth (Grid& g)
{
    for (int pass = 0; pass < 2; ++pass)
    {
        // Neighbours are read from this copy. Reading g.v while it is being overwritten would let
        // already blurred cells leak into the later ones and smear the result towards high k and
        // j.
        Grid t = g;
        for (int k = 0; k < gridBands; ++k)
            for (int j = 0; j < gridFrames; ++j)
            {
                // At an edge the missing neighbour is replaced by the cell itself, so the weights
                // still add up to 1 and the border does not darken. The upper limit is
                // usableBands, which keeps unmeasured rows out of the last usable band.
                const int k0 = std::max (0, k - 1), k1 = std::min (g.usableBands - 1, k + 1);
                const int j0 = std::max (0, j - 1), j1 = std::min (gridFrames - 1, j + 1);
                const float across = 0.25f * t.v[k0][j] + 0.5f * t.v[k][j] + 0.25f * t.v[k1][j];
                const float along = 0.25f * t.v[k][j0] + 0.5f * t.v[k][j] + 0.25f * t.v[k][j1];
                g.v[k][j] = 0.5f * (across + along);
            }
    }
}

// Filters the mono sum band by band, averages the energy per time frame, converts it to decibels
// and scales it to 0..1. It needs at least one channel, and no channel may be shorter than the
// first, whose length is used for all.
Grid analyse (const Response& r)
{
    Grid g;
    const auto n = r.channels[0].size();
    const double sr = r.sampleRate;
    // The channels are added without dividing by their number. The levels are later taken relative
    // to the peak, so a constant factor cancels out.
    std::vector<double> mono (n, 0.0);
    for (const auto& ch : r.channels)
        for (std::size_t i = 0; i < n; ++i)
            mono[i] += ch[i];

    std::vector<int> frameOf (n);
    // The square root gives early samples more frames: the first quarter of the response fills
    // frames 0 to 47, since sqrt (0.25) * 96 = 48. The cap keeps the index inside the arrays.
    for (std::size_t i = 0; i < n; ++i)
        frameOf[i] = std::min (gridFrames - 1, (int) (std::sqrt ((double) i / (double) n) * gridFrames));
    std::vector<int> counts (gridFrames, 0);
    for (int f : frameOf)
        ++counts[(std::size_t) f];

    double energy[gridBands][gridFrames] = {};
    g.usableBands = 0;
    for (int k = 0; k < gridBands; ++k)
    {
        const double f = gridBandHz (k);
        // Band centres rise with k, so the first one too close to half the sample rate ends the
        // loop. At 22050 Hz the limit is about 9481 Hz, which leaves 32 usable bands.
        // frequencyToFan applies the same 0.43 limit and has to stay in step.
        if (f > 0.43 * sr)
            break;
        g.usableBands = k + 1;
        // The filter carries its state from sample to sample, so each band starts with a new one
        // and runs through the samples in order.
        auto bp = Biquad::bandPass (sr, f, 5.8);
        for (std::size_t i = 0; i < n; ++i)
        {
            const double y = bp.process (mono[i]);
            energy[k][frameOf[i]] += y * y;
        }
    }

    double peakDb = -400.0, bandPeakDb[gridBands];
    double db[gridBands][gridFrames];
    for (int k = 0; k < g.usableBands; ++k)
    {
        bandPeakDb[k] = -400.0;
        for (int j = 0; j < gridFrames; ++j)
        {
            const int c = counts[(std::size_t) j];
            // Frames differ greatly in length: frame j spans about (2j + 1) / 9216 of the
            // response. Taking the mean rather than the sum stops long late frames from looking
            // louder than short early ones.
            const double e = c > 0 ? energy[k][j] / c : 0.0;
            // The tiny offset keeps the logarithm finite for silence, which lands at -300 dB.
            db[k][j] = 10.0 * std::log10 (e + 1.0e-30);
            // A short response leaves some early frames without samples. With n = 1000, sample 0
            // falls in frame 0 and sample 1 already in frame 3, so frames 1 and 2 repeat the level
            // of frame 0 instead of showing dark rings.
            if (c == 0 && j > 0)
                db[k][j] = db[k][j - 1];
            // The direct sound would outshine everything: scale to the reverberant part.
            if (j >= gridFrames / 16)
                bandPeakDb[k] = std::max (bandPeakDb[k], db[k][j]);
        }
        peakDb = std::max (peakDb, bandPeakDb[k]);
    }
    // Each band is scaled mostly to its own loudest moment, so the bloom's outline in a direction
    // shows how long that band lasts (highs shorter), not merely that the top octave is quieter.
    for (int k = 0; k < g.usableBands; ++k)
    {
        // Example: with an overall peak of -20 dB and a band peak of -40 dB the reference is 0.6 *
        // -40 + 0.4 * -20 = -32 dB, so the band's loudest frame gets (-40 + 32 + 60) / 60 = 0.87.
        // Limiting the band peak to 60 dB under the overall one keeps a nearly silent band from
        // being lifted into view: at -120 dB its loudest frame still clamps to 0.
        const double reference = 0.6 * std::max (bandPeakDb[k], peakDb - dynamicRangeDb) + 0.4 * peakDb;
        for (int j = 0; j < gridFrames; ++j)
            g.v[k][j] = (float) std::clamp ((db[k][j] - reference + dynamicRangeDb) / dynamicRangeDb, 0.0, 1.0);
    }
    smooth (g);
    return g;
}

// Bilinear lookup, with u running from the lowest to the highest usable band and rho from the
// start to the end of the response. Values outside 0..1 are clamped, so a rho above 1 repeats the
// last frame. The grid must have at least two usable bands.
float sampleGrid (const Grid& g, float u, float rho)
{
    const float x = std::clamp (u, 0.0f, 1.0f) * (float) (g.usableBands - 1);
    const float y = std::clamp (rho, 0.0f, 1.0f) * (float) (gridFrames - 1);
    // The cell index stops one short of the end because x0 + 1 and y0 + 1 are read below. With 36
    // bands and u = 1, x is 35, x0 is 34 and fx is 1, which yields the last band exactly.
    const int x0 = std::min ((int) x, g.usableBands - 2), y0 = std::min ((int) y, gridFrames - 2);
    const float fx = x - (float) x0, fy = y - (float) y0;
    const float a = g.v[x0][y0] * (1 - fx) + g.v[x0 + 1][y0] * fx;
    const float b = g.v[x0][y0 + 1] * (1 - fx) + g.v[x0 + 1][y0 + 1] * fx;
    return a * (1 - fy) + b * fy;
}

//==============================================================================
// Colour helpers

struct Rgb
{
    // Channels run from 0 to 255, not 0 to 1, and stay gamma-encoded. luminance and toLab do the
    // conversion to linear light themselves.
    float r, g, b;
};

// The alpha byte is dropped. Callers that blend pass their own weight to mix.
Rgb toRgb (std::uint32_t argb)
{
    return { (float) ((argb >> 16) & 0xff), (float) ((argb >> 8) & 0xff), (float) (argb & 0xff) };
}

// A straight blend of the encoded values, where t = 0 gives a and t = 1 gives b. t is not clamped,
// so the caller has to keep it in range.
Rgb mix (Rgb a, Rgb b, float t) { return { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t }; }

// The alpha argument replaces the one stored in argb, so with the default the colour is opaque
// whatever its top byte says.
juce::Colour colourOf (std::uint32_t argb, float alpha = 1.0f) { return juce::Colour (argb).withAlpha (alpha); }

// Used both for the drawn outline and in outlineContrast, so the measured contrast follows the
// opacity that is really painted.
constexpr float outlineAlpha = 0.9f;

/** Relative luminance (sRGB, as in the WCAG contrast ratio). */
double luminance (Rgb c)
{
    // Undoes the sRGB gamma, with the standard straight segment near black. Mid grey 128 comes out
    // at about 0.216 of full light, not one half.
    const auto linear = [] (float v) {
        const double x = v / 255.0;
        return x <= 0.04045 ? x / 12.92 : dm::pow ((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.r) + 0.7152 * linear (c.g) + 0.0722 * linear (c.b);
}

/** CIE L*a*b* (D65) of an sRGB colour. */
std::array<double, 3> toLab (Rgb c)
{
    const auto linear = [] (float v) {
        const double x = v / 255.0;
        return x <= 0.04045 ? x / 12.92 : dm::pow ((x + 0.055) / 1.055, 2.4);
    };
    const double r = linear (c.r), g = linear (c.g), b = linear (c.b);
    // Dividing x and z by the reference white makes white give 1 on all three axes, and so a
    // lightness of 100 with a and b close to 0.
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    // The cube root is replaced by a straight line near zero, where its slope would grow without
    // limit. Black gives 16/116, which the lightness formula turns into exactly 0.
    const auto f = [] (double t) { return t > 0.008856 ? dm::pow (t, 1.0 / 3.0) : 7.787 * t + 16.0 / 116.0; };
    return { 116.0 * f (y) - 16.0, 500.0 * (f (x) - f (y)), 200.0 * (f (y) - f (z)) };
}

// Plain Euclidean distance in L*a*b*. Black against white gives about 100, identical colours give
// 0.
double deltaE (Rgb a, Rgb b)
{
    const auto p = toLab (a), q = toLab (b);
    return std::sqrt ((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

/** The ground behind the drawing: a gradient from a hint of the mid colour (top) to the dark one. */
Rgb groundAt (const Space& s, float vy);

// Eases from 0 at e0 to 1 at e1. The edges may be given in falling order, which turns it into a
// fade-out: with edges 1.15 and 0.85, x = 1.0 gives t = 0.5 and a result of 0.5. The edges must
// differ, because their distance is the divisor.
float smoothstep (float e0, float e1, float x)
{
    const float t = std::clamp ((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

/** atan2 measured from straight up, clockwise positive (radians), plain arithmetic only. */
float angleFromTop (float dx, float dy)
{
    // The arguments are swapped and dy is negated because image rows grow downwards. Straight up
    // (0, -1) gives 0, right (1, 0) gives pi/2 and straight down gives pi in magnitude.
    return (float) dm::atan2 ((double) dx, (double) -dy);
}

//==============================================================================
// Outlines of the places, in a unit square (y down).

juce::Path outline (Shape shape)
{
    using juce::Path;
    // The path is stroked by renderSpacePicture, not filled, so open and overlapping pieces are
    // fine. Coordinates should stay within 0..1, because the picture maps this square to its own
    // area with a fixed margin.
    Path p;
    const auto rect = [&p] (float x, float y, float w, float h) { p.addRectangle (x, y, w, h); };
    const auto round = [&p] (float x, float y, float w, float h, float c) { p.addRoundedRectangle (x, y, w, h, c); };
    const auto ellipse = [&p] (float x, float y, float w, float h) { p.addEllipse (x, y, w, h); };
    // Begins its own sub-path, so a lineTo that follows a call continues from x2, y2.
    const auto line = [&p] (float x1, float y1, float x2, float y2) {
        p.startNewSubPath (x1, y1);
        p.lineTo (x2, y2);
    };
    // Angles run clockwise from the top of the ellipse: -halfPi to halfPi draws the upper half
    // from left to right, halfPi to 3 * halfPi the lower half from right to left. It starts a new
    // sub-path, and a following lineTo continues from the end of the arc.
    const auto arc = [&p] (float cx, float cy, float rx, float ry, float from, float to) {
        p.addCentredArc (cx, cy, rx, ry, 0.0f, from, to, true);
    };
    constexpr float halfPi = juce::MathConstants<float>::halfPi;

    // There is no default case, so a Shape value without a case of its own yields an empty path
    // and a picture without an outline.
    switch (shape)
    {
        case Shape::cave:
            p.startNewSubPath (0.04f, 0.86f);
            p.cubicTo (0.08f, 0.55f, 0.2f, 0.4f, 0.35f, 0.42f);
            p.cubicTo (0.45f, 0.36f, 0.58f, 0.44f, 0.68f, 0.38f);
            p.cubicTo (0.82f, 0.36f, 0.94f, 0.55f, 0.96f, 0.86f);
            line (0.02f, 0.86f, 0.98f, 0.86f);
            for (float x : { 0.3f, 0.42f, 0.55f, 0.7f })
            {
                p.startNewSubPath (x - 0.02f, 0.43f);
                // The fractional part of x * 7 varies the length of the tips without a random
                // source, so the drawing is the same on every run. At x = 0.3 the tip lies at
                // 0.503, at x = 0.42 at about 0.528.
                p.lineTo (x, 0.5f + 0.03f * std::fmod (x * 7.0f, 1.0f));
                p.lineTo (x + 0.02f, 0.42f);
            }
            break;
        case Shape::cathedral:
            p.startNewSubPath (0.18f, 0.9f);
            p.lineTo (0.18f, 0.45f);
            p.quadraticTo (0.2f, 0.18f, 0.5f, 0.06f);
            p.quadraticTo (0.8f, 0.18f, 0.82f, 0.45f);
            p.lineTo (0.82f, 0.9f);
            p.startNewSubPath (0.4f, 0.9f);
            p.lineTo (0.4f, 0.62f);
            p.quadraticTo (0.41f, 0.52f, 0.5f, 0.47f);
            p.quadraticTo (0.59f, 0.52f, 0.6f, 0.62f);
            p.lineTo (0.6f, 0.9f);
            ellipse (0.43f, 0.27f, 0.14f, 0.14f);
            line (0.1f, 0.9f, 0.9f, 0.9f);
            break;
        case Shape::shipyard:
            p.startNewSubPath (0.06f, 0.88f);
            p.lineTo (0.06f, 0.42f);
            p.lineTo (0.4f, 0.28f);
            p.lineTo (0.74f, 0.42f);
            p.lineTo (0.74f, 0.88f);
            line (0.84f, 0.88f, 0.84f, 0.12f);
            line (0.92f, 0.88f, 0.92f, 0.12f);
            line (0.5f, 0.14f, 0.97f, 0.14f);
            line (0.58f, 0.14f, 0.58f, 0.3f);
            p.startNewSubPath (0.14f, 0.72f);
            p.lineTo (0.66f, 0.72f);
            p.lineTo (0.6f, 0.84f);
            p.lineTo (0.2f, 0.84f);
            p.closeSubPath();
            line (0.02f, 0.88f, 0.98f, 0.88f);
            break;
        case Shape::hangar:
            arc (0.5f, 0.86f, 0.45f, 0.62f, -halfPi, halfPi);
            line (0.03f, 0.86f, 0.97f, 0.86f);
            ellipse (0.2f, 0.45f, 0.6f, 0.2f);
            rect (0.45f, 0.65f, 0.1f, 0.04f);
            line (0.5f, 0.24f, 0.5f, 0.45f);
            break;
        case Shape::church:
            rect (0.12f, 0.48f, 0.56f, 0.4f);
            p.startNewSubPath (0.34f, 0.88f);
            p.lineTo (0.34f, 0.7f);
            // The arc begins where the line before it ended, at (0.34, 0.7), and ends at (0.46,
            // 0.7), from where the next lineTo goes down. Centre and radius must be changed
            // together with the two uprights.
            arc (0.4f, 0.7f, 0.06f, 0.06f, -halfPi, halfPi);
            p.lineTo (0.46f, 0.88f);
            rect (0.7f, 0.3f, 0.16f, 0.58f);
            arc (0.78f, 0.3f, 0.08f, 0.1f, -halfPi, halfPi);
            line (0.78f, 0.2f, 0.78f, 0.1f);
            line (0.75f, 0.13f, 0.81f, 0.13f);
            line (0.04f, 0.88f, 0.96f, 0.88f);
            break;
        case Shape::subway:
            arc (0.5f, 0.62f, 0.42f, 0.42f, -halfPi, halfPi);
            line (0.08f, 0.62f, 0.08f, 0.88f);
            line (0.92f, 0.62f, 0.92f, 0.88f);
            rect (0.08f, 0.7f, 0.32f, 0.06f);
            p.startNewSubPath (0.4f, 0.8f);
            // Nine points step from x = 0.4 to 0.4 + 0.065 * 8 = 0.92, so the zigzag ends on the
            // right wall.
            for (int i = 0; i <= 8; ++i)
                p.lineTo (0.4f + 0.065f * (float) i, 0.8f + ((i % 2) ? 0.015f : -0.015f));
            break;
        case Shape::silo:
            p.startNewSubPath (0.34f, 0.9f);
            p.lineTo (0.34f, 0.24f);
            p.quadraticTo (0.5f, 0.06f, 0.66f, 0.24f);
            p.lineTo (0.66f, 0.9f);
            // The horizontal radius of 0.16 around 0.5 makes each hoop end exactly on the walls at
            // 0.34 and 0.66.
            for (float y : { 0.36f, 0.5f, 0.64f, 0.78f })
                arc (0.5f, y, 0.16f, 0.025f, halfPi, 3 * halfPi);
            line (0.2f, 0.9f, 0.8f, 0.9f);
            break;
        case Shape::reservoir:
            for (int i = 0; i < 4; ++i)
            {
                // Neighbouring arches share a pillar: each spans 0.22, the same as the step, so
                // the four run from 0.06 to 0.94, like the line above them.
                const float x0 = 0.06f + 0.22f * (float) i;
                p.startNewSubPath (x0, 0.82f);
                p.lineTo (x0, 0.48f);
                arc (x0 + 0.11f, 0.48f, 0.11f, 0.13f, -halfPi, halfPi);
                p.lineTo (x0 + 0.22f, 0.82f);
            }
            line (0.06f, 0.3f, 0.94f, 0.3f);
            p.startNewSubPath (0.04f, 0.86f);
            for (int i = 0; i <= 10; ++i)
                p.lineTo (0.04f + 0.092f * (float) i, 0.86f + ((i % 2) ? 0.012f : -0.012f));
            break;
        case Shape::tunnel:
            rect (0.08f, 0.12f, 0.84f, 0.76f);
            rect (0.42f, 0.42f, 0.16f, 0.14f);
            // These four lines join the corners of the outer frame to those of the small inner
            // one, which gives the perspective. Moving either rectangle means moving their ends
            // too.
            line (0.08f, 0.12f, 0.42f, 0.42f);
            line (0.92f, 0.12f, 0.58f, 0.42f);
            line (0.08f, 0.88f, 0.42f, 0.56f);
            line (0.92f, 0.88f, 0.58f, 0.56f);
            break;
        case Shape::bowl:
            p.startNewSubPath (0.06f, 0.36f);
            p.lineTo (0.12f, 0.36f);
            p.cubicTo (0.14f, 0.8f, 0.3f, 0.84f, 0.5f, 0.84f);
            p.cubicTo (0.7f, 0.84f, 0.86f, 0.8f, 0.88f, 0.36f);
            p.lineTo (0.94f, 0.36f);
            ellipse (0.1f, 0.34f, 0.04f, 0.04f);
            ellipse (0.86f, 0.34f, 0.04f, 0.04f);
            break;
        case Shape::alley:
            p.startNewSubPath (0.06f, 0.04f);
            p.lineTo (0.4f, 0.3f);
            p.lineTo (0.4f, 0.74f);
            p.lineTo (0.06f, 0.96f);
            p.startNewSubPath (0.94f, 0.04f);
            p.lineTo (0.6f, 0.3f);
            p.lineTo (0.6f, 0.74f);
            p.lineTo (0.94f, 0.96f);
            for (int i = 1; i < 6; ++i)
            {
                // t walks along each wall from the near edge to the far one, and the line ends
                // follow the sloping top and bottom. At t = 0.5 the left line stands at x = 0.23
                // and runs from 0.17 to 0.85.
                const float t = (float) i / 6.0f;
                line (0.06f + 0.34f * t, 0.04f + 0.26f * t, 0.06f + 0.34f * t, 0.96f - 0.22f * t);
                line (0.94f - 0.34f * t, 0.04f + 0.26f * t, 0.94f - 0.34f * t, 0.96f - 0.22f * t);
            }
            break;
        case Shape::atrium:
            rect (0.12f, 0.44f, 0.76f, 0.46f);
            p.startNewSubPath (0.08f, 0.44f);
            p.lineTo (0.5f, 0.1f);
            p.lineTo (0.92f, 0.44f);
            // The step of 0.168 is a fifth of the base width of 0.84, so four inner ribs divide
            // the base evenly.
            for (int i = 1; i < 5; ++i)
                line (0.5f, 0.1f, 0.08f + 0.168f * (float) i, 0.44f);
            line (0.29f, 0.27f, 0.71f, 0.27f);
            break;
        case Shape::carriage:
            round (0.04f, 0.3f, 0.92f, 0.44f, 0.06f);
            for (int i = 0; i < 6; ++i)
                round (0.09f + 0.145f * (float) i, 0.38f, 0.1f, 0.12f, 0.02f);
            ellipse (0.16f, 0.74f, 0.1f, 0.1f);
            ellipse (0.28f, 0.74f, 0.1f, 0.1f);
            ellipse (0.62f, 0.74f, 0.1f, 0.1f);
            ellipse (0.74f, 0.74f, 0.1f, 0.1f);
            line (0.02f, 0.86f, 0.98f, 0.86f);
            break;
        case Shape::container:
            rect (0.08f, 0.3f, 0.84f, 0.44f);
            for (int i = 1; i < 14; ++i)
                line (0.08f + 0.06f * (float) i, 0.33f, 0.08f + 0.06f * (float) i, 0.71f);
            rect (0.08f, 0.26f, 0.84f, 0.04f);
            break;
        case Shape::boiler:
            round (0.1f, 0.36f, 0.62f, 0.36f, 0.16f);
            ellipse (0.32f, 0.44f, 0.14f, 0.14f);
            line (0.39f, 0.51f, 0.43f, 0.47f);
            p.startNewSubPath (0.6f, 0.36f);
            p.lineTo (0.6f, 0.16f);
            p.lineTo (0.9f, 0.16f);
            p.lineTo (0.9f, 0.9f);
            p.startNewSubPath (0.66f, 0.36f);
            p.lineTo (0.66f, 0.22f);
            p.lineTo (0.84f, 0.22f);
            p.lineTo (0.84f, 0.9f);
            line (0.04f, 0.9f, 0.96f, 0.9f);
            line (0.2f, 0.72f, 0.2f, 0.9f);
            line (0.62f, 0.72f, 0.62f, 0.9f);
            break;
        case Shape::shaft:
            rect (0.32f, 0.04f, 0.36f, 0.92f);
            line (0.42f, 0.04f, 0.42f, 0.96f);
            line (0.58f, 0.04f, 0.58f, 0.96f);
            for (int i = 0; i < 12; ++i)
                line (0.42f, 0.09f + 0.075f * (float) i, 0.58f, 0.09f + 0.075f * (float) i);
            break;
        case Shape::booth:
            rect (0.16f, 0.14f, 0.68f, 0.76f);
            rect (0.24f, 0.22f, 0.52f, 0.3f);
            ellipse (0.32f, 0.58f, 0.36f, 0.26f);
            ellipse (0.46f, 0.68f, 0.08f, 0.06f);
            break;
        case Shape::bathroom:
            rect (0.1f, 0.1f, 0.8f, 0.8f);
            // Both grids close at 0.52: the uprights end there, and the fifth horizontal lies at
            // 0.1 + 5 * 0.084 = 0.52.
            for (int i = 1; i < 6; ++i)
            {
                line (0.1f + 0.1333f * (float) i, 0.1f, 0.1f + 0.1333f * (float) i, 0.52f);
                line (0.1f, 0.1f + 0.084f * (float) i, 0.9f, 0.1f + 0.084f * (float) i);
            }
            round (0.16f, 0.56f, 0.68f, 0.24f, 0.08f);
            line (0.26f, 0.8f, 0.24f, 0.88f);
            line (0.74f, 0.8f, 0.76f, 0.88f);
            break;
        case Shape::closet:
            rect (0.2f, 0.06f, 0.6f, 0.88f);
            line (0.24f, 0.22f, 0.76f, 0.22f);
            for (int i = 0; i < 4; ++i)
            {
                const float x = 0.31f + 0.13f * (float) i;
                p.startNewSubPath (x, 0.22f);
                p.lineTo (x - 0.05f, 0.3f);
                p.lineTo (x + 0.05f, 0.3f);
                p.closeSubPath();
                rect (x - 0.05f, 0.3f, 0.1f, 0.34f);
            }
            ellipse (0.72f, 0.52f, 0.03f, 0.03f);
            break;
        case Shape::foam:
            for (int row = 0; row < 6; ++row)
            {
                const float y = 0.14f + 0.13f * (float) row;
                p.startNewSubPath (0.08f, y + 0.06f);
                for (int i = 0; i < 12; ++i)
                {
                    const float x = 0.08f + 0.07f * (float) i;
                    // Alternates raised and flat teeth and shifts the pattern by one tooth in
                    // every other row. A flat tooth is just two points on the base line.
                    const bool across = (row + i) % 2 == 0;
                    p.lineTo (x + 0.035f, across ? y : y + 0.06f);
                    p.lineTo (x + 0.07f, y + 0.06f);
                }
            }
            break;
        case Shape::boxFort:
            rect (0.08f, 0.52f, 0.4f, 0.36f);
            rect (0.52f, 0.52f, 0.4f, 0.36f);
            rect (0.28f, 0.2f, 0.44f, 0.32f);
            line (0.28f, 0.2f, 0.2f, 0.1f);
            line (0.72f, 0.2f, 0.8f, 0.1f);
            rect (0.42f, 0.66f, 0.16f, 0.22f);
            line (0.08f, 0.62f, 0.48f, 0.62f);
            line (0.52f, 0.62f, 0.92f, 0.62f);
            break;
        case Shape::amp:
            round (0.1f, 0.2f, 0.8f, 0.68f, 0.04f);
            ellipse (0.3f, 0.36f, 0.4f, 0.4f);
            ellipse (0.44f, 0.5f, 0.12f, 0.12f);
            rect (0.14f, 0.24f, 0.72f, 0.08f);
            for (int i = 0; i < 5; ++i)
                ellipse (0.2f + 0.1f * (float) i, 0.265f, 0.03f, 0.03f);
            arc (0.5f, 0.2f, 0.14f, 0.07f, -halfPi, halfPi);
            break;
        case Shape::can:
            ellipse (0.3f, 0.14f, 0.4f, 0.1f);
            line (0.3f, 0.19f, 0.3f, 0.84f);
            line (0.7f, 0.19f, 0.7f, 0.84f);
            arc (0.5f, 0.84f, 0.2f, 0.05f, halfPi, 3 * halfPi);
            for (float y : { 0.32f, 0.46f, 0.6f, 0.74f })
                arc (0.5f, y, 0.2f, 0.05f, halfPi, 3 * halfPi);
            break;
        case Shape::pail:
            round (0.14f, 0.36f, 0.72f, 0.48f, 0.04f);
            p.startNewSubPath (0.14f, 0.4f);
            p.quadraticTo (0.5f, 0.16f, 0.86f, 0.4f);
            arc (0.5f, 0.3f, 0.14f, 0.14f, -halfPi, halfPi);
            rect (0.46f, 0.5f, 0.08f, 0.08f);
            break;
        case Shape::bucket:
            ellipse (0.18f, 0.2f, 0.64f, 0.12f);
            line (0.18f, 0.26f, 0.28f, 0.86f);
            line (0.82f, 0.26f, 0.72f, 0.86f);
            arc (0.5f, 0.86f, 0.22f, 0.05f, halfPi, 3 * halfPi);
            arc (0.5f, 0.26f, 0.32f, 0.26f, -halfPi, halfPi);
            line (0.22f, 0.44f, 0.78f, 0.44f);
            break;
        case Shape::pitcher:
            p.startNewSubPath (0.36f, 0.14f);
            p.lineTo (0.24f, 0.08f);
            p.cubicTo (0.3f, 0.24f, 0.2f, 0.4f, 0.22f, 0.6f);
            p.cubicTo (0.24f, 0.82f, 0.34f, 0.9f, 0.5f, 0.9f);
            p.cubicTo (0.66f, 0.9f, 0.76f, 0.82f, 0.78f, 0.6f);
            p.cubicTo (0.8f, 0.4f, 0.68f, 0.24f, 0.7f, 0.12f);
            p.lineTo (0.36f, 0.14f);
            p.startNewSubPath (0.76f, 0.26f);
            p.cubicTo (0.96f, 0.24f, 0.98f, 0.56f, 0.78f, 0.64f);
            break;
        case Shape::vase:
            p.startNewSubPath (0.4f, 0.06f);
            p.quadraticTo (0.46f, 0.12f, 0.44f, 0.3f);
            p.cubicTo (0.2f, 0.44f, 0.2f, 0.8f, 0.36f, 0.92f);
            p.lineTo (0.64f, 0.92f);
            p.cubicTo (0.8f, 0.8f, 0.8f, 0.44f, 0.56f, 0.3f);
            p.quadraticTo (0.54f, 0.12f, 0.6f, 0.06f);
            break;
        case Shape::telephone:
            round (0.06f, 0.5f, 0.16f, 0.24f, 0.02f);
            round (0.78f, 0.5f, 0.16f, 0.24f, 0.02f);
            ellipse (0.06f, 0.47f, 0.16f, 0.06f);
            ellipse (0.78f, 0.47f, 0.16f, 0.06f);
            p.startNewSubPath (0.22f, 0.62f);
            p.quadraticTo (0.5f, 0.8f, 0.78f, 0.62f);
            break;
        case Shape::tin:
            round (0.1f, 0.3f, 0.8f, 0.44f, 0.1f);
            round (0.14f, 0.34f, 0.72f, 0.36f, 0.08f);
            line (0.1f, 0.66f, 0.9f, 0.66f);
            rect (0.46f, 0.74f, 0.08f, 0.03f);
            break;
        case Shape::matchbox:
            rect (0.1f, 0.42f, 0.56f, 0.3f);
            rect (0.44f, 0.46f, 0.46f, 0.22f);
            for (int i = 0; i < 4; ++i)
            {
                const float y = 0.5f + 0.045f * (float) i;
                line (0.5f, y, 0.82f, y);
                ellipse (0.82f, y - 0.012f, 0.03f, 0.024f);
            }
            line (0.18f, 0.3f, 0.2f, 0.1f);
            ellipse (0.185f, 0.07f, 0.03f, 0.035f);
            break;
    }
    return p;
}

//==============================================================================
// The picture

/** Frequency as an angle from straight up, 0 (lowest) to pi (highest, straight down). The bloom
    is mirrored about the vertical, so it closes round the whole circle without a seam. */
float frequencyToFan (double hz, double sampleRate)
{
    // Despite its name, top is the lowest frequency, which is drawn at the top of the circle. The
    // search for the highest usable band mirrors analyse, so that a spoke points at the same angle
    // at which paintBloom shows that frequency.
    const double top = gridLowHz;
    double high = gridLowHz;
    for (int k = 0; k < gridBands; ++k)
        if (gridBandHz (k) <= 0.43 * sampleRate)
            high = gridBandHz (k);
    // On a logarithmic scale 1280 Hz lies 5 octaves above 40 Hz. With all 36 bands usable the
    // range is 8.75 octaves, so u = 0.571 and the angle is about 103 degrees. Frequencies outside
    // the range are clamped to straight up or straight down.
    const double u = std::clamp (dm::log (hz / top) / dm::log (high / top), 0.0, 1.0);
    return (float) (dm::pi * u);
}

// Here vy is 0 at the top and 1 at the bottom. The mid colour's share falls from 22 % through 11 %
// half way down to none. paintBloom and outlineContrast both use this, so the contrast is computed
// against the ground that is painted.
Rgb groundAt (const Space& s, float vy)
{
    const Rgb dark = toRgb (s.palette[0]), mid = toRgb (s.palette[1]);
    return mix (mix (dark, mid, 0.22f), dark, smoothstep (0.0f, 1.0f, vy));
}

// Sets every pixel of the image, ground included, so it has to run before anything else is drawn.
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
            // The cast fits only an image in RGB format, which is how renderSpacePicture creates
            // it.
            auto* px = reinterpret_cast<juce::PixelRGB*> (bitmap.getPixelPointer (x, y));
            Rgb c = bg;

            // Distances are taken from the pixel's centre, hence the half pixel.
            const float dx = (float) x + 0.5f - cx, dy = (float) y + 0.5f - cy;
            const float rho = std::sqrt (dx * dx + dy * dy) / radius;
            float v = 0.0f;
            if (rho < 1.15f)
            {
                // Dropping the sign of the angle mirrors the left half onto the right, so u goes
                // from 0 at the top to 1 at the bottom on both sides.
                const float u = std::fabs (angleFromTop (dx, dy)) / juce::MathConstants<float>::pi;
                // Past rho = 1 the grid repeats its last frame, and the fade from 0.85 to 1.15
                // takes it to zero, so a tail that is still audible at the end does not stop at a
                // hard rim.
                v = sampleGrid (grid, u, rho) * smoothstep (1.15f, 0.85f, rho);
            }
            // The direct sound: a small hot core.
            const float core = std::exp (-(dx * dx + dy * dy) / (radius * radius * 0.006f));
            // The larger value wins instead of the sum, so v cannot exceed 1. The core has dropped
            // to about 0.37 at 8 % of the radius.
            v = std::max (v, core);

            if (v > 0.0f)
            {
                // Only the hottest part leans towards the accent, which the drawing itself uses.
                const Rgb ramp = v < 0.5f ? mix (mid, bright, v / 0.5f) : mix (bright, accent, 0.6f * (v - 0.5f) / 0.5f);
                // Opacity reaches its ceiling of 0.92 at v = 0.55. Above that only the hue
                // changes, and a little of the ground still shows through.
                const float alpha = smoothstep (0.0f, 0.55f, v) * 0.92f;
                c = mix (c, ramp, alpha);
            }
            // The cast to an integer truncates, so adding 0.5 rounds to the nearest value. The
            // clamp afterwards turns 255.5 back into 255.
            px->setARGB (255, (juce::uint8) std::clamp (c.r + 0.5f, 0.0f, 255.0f),
                         (juce::uint8) std::clamp (c.g + 0.5f, 0.0f, 255.0f),
                         (juce::uint8) std::clamp (c.b + 0.5f, 0.0f, 255.0f));
        }
    }
}
} // namespace

juce::Colour outlineColour (const Space& s) { return colourOf (s.palette[3], outlineAlpha); }

// Returns the lowest contrast ratio at the top, middle and bottom of the ground. The outline is
// first blended with the ground at its real opacity. A result of 1 means that the two cannot be
// told apart. Bloom and halo are not taken into account.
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

// The mean colour difference of the mid and the bright palette entries. The dark ground and the
// accent do not count, so two palettes that differ only in those have distance 0.
double paletteDistance (const Space& a, const Space& b)
{
    return 0.5 * (deltaE (toRgb (a.palette[1]), toRgb (b.palette[1])) + deltaE (toRgb (a.palette[2]), toRgb (b.palette[2])));
}

// Draws in layers: ground and bloom, outline, echo rings, reflection dots, mode spokes, spring
// rings. Sizes are fractions of the picture's side, so the design scales with it. marks may be
// null; otherwise it receives a box round everything drawn over the ground, and each new kind of
// mark has to be reported through the mark lambda to be included.
juce::Image renderSpacePicture (const Space& s, const Response& r, juce::Rectangle<float>* marks)
{
    const int size = s.pictureSide;
    const auto fs = (float) size;
    // RGB without alpha is needed twice: paintBloom writes its pixels in that layout, and
    // encodePng rejects images with an alpha channel.
    juce::Image image (juce::Image::RGB, size, size, true, juce::SoftwareImageType());
    const Grid grid = analyse (r);
    // Marks are placed by this duration, while the bloom is spread over the samples of r. The two
    // line up only if the response lasts as long as the space says.
    const double duration = s.durationSeconds();

    // Objects carry their modes as spokes outside the bloom, so their bloom is smaller: every
    // mark stays well inside the frame.
    const bool spokes = ! s.modes.empty();
    // The longest spoke ends at 1.06 + 0.40 = 1.46 radii. With 0.29 that is 0.42 of the side,
    // which still fits into the half width of 0.5; with 0.38 it would reach 0.55 and leave the
    // picture.
    const float cx = fs * 0.5f, cy = fs * 0.5f, radius = fs * (spokes ? 0.29f : 0.38f);
    juce::Rectangle<float> extent;
    const auto mark = [&extent] (juce::Rectangle<float> area) { extent = extent.isEmpty() ? area : extent.getUnion (area); };
    mark ({ cx - 1.15f * radius, cy - 1.15f * radius, 2.3f * radius, 2.3f * radius });
    // The same square-root axis as the frames in analyse: an event at a quarter of the duration
    // lies at half the radius. Later times are clamped to the rim.
    const auto timeToRadius = [&] (double seconds) { return radius * (float) std::sqrt (std::clamp (seconds / duration, 0.0, 1.0)); };

    // Scales the unit square to 84 % of the side and then shifts it by 8 %, which leaves an equal
    // margin all round.
    const juce::AffineTransform toImage = juce::AffineTransform::scale (fs * 0.84f).translated (fs * 0.08f, fs * 0.08f);
    const juce::Path place = outline (s.shape);

    paintBloom (image, s, grid, cx, cy, radius);

    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // Outline of the place, over a dark halo so it reads on the bloom as well as on the ground.
    g.setColour (colourOf (s.palette[0], 0.55f));
    // The halo goes first and is wider than the ink, so it stays visible by 0.4 % of the side
    // along both edges of the line.
    g.strokePath (place, juce::PathStrokeType (fs * 0.014f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), toImage);
    g.setColour (outlineColour (s));
    g.strokePath (place, juce::PathStrokeType (fs * 0.006f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), toImage);
    // Path bounds ignore the stroke width, so half of the halo's width is added here.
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
            // On the square-root axis equal periods move closer together outwards, so once one
            // ring is too dense the following ones are as well. With a 20 ms period, a duration of
            // 1 s and the larger radius, ring 11 is 0.0083 of the side from its predecessor and is
            // drawn, while ring 12 is at 0.0079 and is skipped.
            if (k > 1 && rr - timeToRadius (t - period) < fs * 0.008f)
                continue; // too dense to read as rings
            // Amplitude decay that reaches 0.001, or -60 dB, after t60 seconds. The base alpha of
            // 0.15 keeps late rings faintly visible.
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
        // Radians, with 0 pointing up and positive values turning clockwise, the same convention
        // as angleFromTop.
        const auto a = (float) tap.azimuth;
        const float x = cx + rr * (float) dm::sin (a), y = cy - rr * (float) dm::cos (a);
        // The variable part of the diameter grows with the square root of the gain, so weak
        // reflections remain visible: gain 1 gives 0.026 of the side, gain 0.25 still 0.016.
        // Larger gains are drawn like 1.
        const float d = fs * (0.006f + 0.02f * (float) std::sqrt (std::min (1.0, tap.gain)));
        g.setColour (colourOf (s.palette[3], 0.35f + 0.5f * (float) std::min (1.0, tap.gain * 2.0)));
        g.fillEllipse (x - d * 0.5f, y - d * 0.5f, d, d);
        mark ({ x - d * 0.5f, y - d * 0.5f, d, d });
    }

    // Modal ringing: a spoke at each of the strongest modes' frequencies (on both sides, as the
    // bloom), as long as it rings.
    std::vector<Mode> strongest = s.modes;
    // Ranks by gain and ringing time together: gain 1 with a t60 of 1 s weighs as much as gain 0.5
    // with 4 s. The stable sort leaves such ties in their listed order, so the choice of modes is
    // repeatable. It works on a copy, and s.modes keeps its order.
    std::stable_sort (strongest.begin(), strongest.end(),
                      [] (const Mode& a, const Mode& b) { return std::fabs (a.gain) * std::sqrt (a.t60) > std::fabs (b.gain) * std::sqrt (b.t60); });
    if (strongest.size() > 28)
        strongest.resize (28);
    // The small start value keeps the division below defined when all gains are zero.
    double loudest = 1.0e-9;
    for (const auto& m : strongest)
        loudest = std::max (loudest, std::fabs (m.gain));
    for (const auto& m : strongest)
    {
        // Modes beyond the analysed range have no place in the bloom. Without this they would all
        // be clamped to the spoke pointing straight down.
        if (m.freq >= 0.43 * s.sampleRate)
            continue;
        // The length runs from 0.08 to 0.40 radii. The upper value is what the smaller bloom
        // radius leaves room for, so both have to be changed together.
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
            // Only the first delay sets the spacing, and at most 39 rings are drawn. Unlike for
            // the echo trains there is no density test.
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

//==============================================================================
// Fonts and background

namespace
{
// Throws instead of returning null, so a Fonts value returned by loadFonts has a typeface in each
// place it fills. A missing, unreadable or empty file gives the same error, which names the full
// path.
juce::Typeface::Ptr loadFace (const juce::File& dir, const char* fileName)
{
    const auto file = dir.getChildFile (fileName);
    juce::MemoryBlock data;
    if (! file.existsAsFile() || ! file.loadFileAsData (data) || data.getSize() == 0)
        throw std::runtime_error ("font not found: " + file.getFullPathName().toStdString()
                                  + " (install fonts-inter, or set BRAKVEL_INTER_DIR)");
    auto face = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    if (face == nullptr)
        throw std::runtime_error ("could not load font " + file.getFullPathName().toStdString());
    return face;
}

// The background is drawn at the editor's layout scaled up to the picture's size.
constexpr int artW = (int) layout::artworkWidth, artH = (int) layout::artworkHeight;
constexpr int artScale = artW / layout::editorWidth;
// The division above truncates, so multiplying back proves that the artwork is an exact whole
// multiple of the editor in both directions. Editor coordinates times artScale therefore fall on
// whole artwork pixels.
static_assert (artScale * layout::editorWidth == artW && artScale * layout::editorHeight == artH);
// The caption bands, in editor pixels: the large knobs' names and the small knobs' names.
constexpr int largeCaptionTop = 426, largeCaptionBottom = 446;
constexpr int smallCaptionTop = 570, smallCaptionBottom = 581;
// Given in artwork pixels, unlike the caption bands above, so it must not be multiplied by
// artScale.
constexpr int titleStrip = 180;
constexpr std::uint32_t titleColour = 0xfff4f8f8, captionColour = 0xffdde5e5, smallCaptionColour = 0xffb9c6c6;

// A pixel box whose right and bottom are the last inked column and row, not one past them. The
// start values are extreme, so the first inked pixel sets all four sides.
struct Ink
{
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
    // The + 1 allows for the inclusive right edge: columns 10 to 13 cover 10.0 to 14.0, and their
    // centre is 12.0.
    float centreX() const { return 0.5f * (float) (left + right + 1); }
};

// Returns the box in image coordinates, not relative to area. Parts of area outside the image are
// ignored. With 8-bit channels the threshold means that a pixel counts once its brightest channel
// reaches 11, so the faintest antialiasing is left out.
Ink inkOf (const juce::Image& mask, juce::Rectangle<int> area)
{
    Ink ink;
    const juce::Image::BitmapData bitmap (mask, juce::Image::BitmapData::readOnly);
    area = area.getIntersection (mask.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (bitmap.getPixelColour (x, y).getBrightness() > 0.04f)
            {
                ink.left = std::min (ink.left, x);
                ink.right = std::max (ink.right, x);
                ink.top = std::min (ink.top, y);
                ink.bottom = std::max (ink.bottom, y);
            }
    return ink;
}

/** Ink box of a line of text drawn at the origin (baseline y = 0), found by rendering it. */
Ink measureText (const juce::Font& font, const juce::String& text)
{
    // The padding leaves room for glyphs that reach left of the origin or beyond their nominal
    // width, and the double height leaves room above and below the baseline, which sits at h / 2.
    const int pad = 8;
    const int w = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * pad + 4;
    const int h = (int) std::ceil (font.getHeight()) * 2 + 2 * pad;
    juce::Image scratch (juce::Image::RGB, w, h, true, juce::SoftwareImageType());
    {
        // The inner block ends the drawing before inkOf reads the pixels.
        juce::Graphics g (scratch);
        g.setColour (juce::Colours::white);
        juce::GlyphArrangement ga;
        ga.addLineOfText (font, text, (float) pad, (float) (h / 2));
        ga.draw (g);
    }
    Ink ink = inkOf (scratch, scratch.getBounds());
    // Tested before the shift below, because empty() relies on a negative right edge and a shifted
    // box may have negative coordinates without being empty.
    if (ink.empty())
        throw std::runtime_error ("text renders empty: " + text.toStdString());
    // Moves the box from the scratch image to the text's own origin, using the offsets the line
    // was drawn with. Rows above the baseline become negative.
    ink.left -= pad;
    ink.right -= pad;
    ink.top -= h / 2;
    ink.bottom -= h / 2;
    return ink;
}

// Lays out the line exactly as measureText does, so a measured box shifted by x and baseline tells
// where the ink will land.
void drawTextAt (juce::Graphics& g, const juce::Font& font, const juce::String& text, float x, float baseline)
{
    juce::GlyphArrangement ga;
    ga.addLineOfText (font, text, x, baseline);
    ga.draw (g);
}

/** Draws a group of captions that share one band: one font size and one baseline for the whole
    group (chosen so the tallest ascender and deepest descender fit the band), each word centred on
    its knob by its ink. */
void drawCaptionGroup (juce::Graphics& g, const juce::Font& baseFont, bool large, std::uint32_t colour)
{
    std::vector<Caption> group;
    for (const auto& c : backgroundCaptions())
        if (c.large == large)
            group.push_back (c);
    // The band is taken from the first caption, so captions with the same large flag have to share
    // one top and bottom, and the table must contain at least one of each kind.
    const int top = group.front().top, bottom = group.front().bottom;
    const int band = bottom - top;

    // Largest size whose combined ink fits the band with a pixel to spare at each side.
    float height = (float) band * 1.6f;
    int inkTop = 0, inkBottom = 0;
    juce::Font font = baseFont;
    // Starts too large on purpose and shrinks in half-point steps, measuring the whole group again
    // each time. Below a height of 6 the search gives up and the text is drawn as it is;
    // checkBackgroundLayout then reports ink that leaves the band.
    for (;; height -= 0.5f)
    {
        font = baseFont.withHeight (height);
        inkTop = 1 << 30;
        inkBottom = -(1 << 30);
        for (const auto& c : group)
        {
            const Ink ink = measureText (font, c.text);
            inkTop = std::min (inkTop, ink.top);
            inkBottom = std::max (inkBottom, ink.bottom);
        }
        if (inkBottom - inkTop + 1 <= band - 2 || height < 6.0f)
            break;
    }
    // Centres the group's combined ink in the band. For a band of 22 rows and ink from -14 to 3,
    // which is 18 rows, the baseline is top + 2 + 14, and the ink fills top + 2 to top + 19.
    const float baseline = (float) top + 0.5f * (float) (band - (inkBottom - inkTop + 1)) - (float) inkTop;

    g.setColour (juce::Colour (colour));
    for (const auto& c : group)
    {
        const Ink ink = measureText (font, c.text);
        // Whole-pixel placement keeps the glyphs crisp and the result exact.
        const float x = std::round ((float) c.centreX - ink.centreX());
        drawTextAt (g, font, c.text, x, std::round (baseline));
    }
}

// Draws all the text of the background. With maskOnly each colour becomes white while fonts and
// positions stay the same, so checkBackgroundLayout measures exactly the layout that
// renderBackground shows. New text belongs in here, or the check will miss it.
void drawText (juce::Graphics& g, const Fonts& fonts, bool maskOnly)
{
    const auto colour = [maskOnly] (std::uint32_t c) { return maskOnly ? 0xffffffffu : c; };

    // Title, centred in the top strip.
    {
        auto font = juce::Font (fonts.extraBold).withHeight (112.0f);
        font.setExtraKerningFactor (0.16f);
        const juce::String title ("BRAKVEL");
        // The title is centred by its ink, not its advance width, because letter spacing after the
        // last letter adds width without ink and would push the word to the left.
        const Ink ink = measureText (font, title);
        const float x = std::round (0.5f * artW - ink.centreX());
        // Puts the middle of the ink on the middle of the strip. Ink from -80 to -1 has its centre
        // at -40, so the baseline becomes 90 + 40 = 130 and the letters fill rows 50 to 129 of
        // 180.
        const float baseline = std::round (0.5f * titleStrip - 0.5f * (float) (ink.top + ink.bottom + 1));
        g.setColour (juce::Colour (colour (titleColour)));
        drawTextAt (g, font, title, x, baseline);
    }

    // Maker's logotype at the top left: a small ring mark and letter-spaced caps.
    {
        // Ring and name must stay within the first 400 columns of the title strip, where
        // checkBackgroundLayout looks for the logotype; the title is measured to the right of
        // that.
        const float mx = 58.0f, my = 62.0f, mr = 13.0f;
        g.setColour (juce::Colour (colour (0xff5fd3c8)));
        g.drawEllipse (mx - mr, my - mr, 2 * mr, 2 * mr, 3.5f);
        g.drawLine (mx + 6.0f, my + 6.0f, mx + 15.0f, my + 15.0f, 3.5f);
        g.fillEllipse (mx - 4.0f, my - 4.0f, 8.0f, 8.0f);

        auto font = juce::Font (fonts.semiBold).withHeight (26.0f);
        font.setExtraKerningFactor (0.32f);
        const juce::String name ("QUELLMARK");
        const Ink ink = measureText (font, name);
        g.setColour (juce::Colour (colour (0xffc9d4d4)));
        drawTextAt (g, font, name, 86.0f, std::round (my - 0.5f * (float) (ink.top + ink.bottom + 1)));
    }

    auto large = juce::Font (fonts.bold);
    large.setExtraKerningFactor (0.12f);
    drawCaptionGroup (g, large, true, colour (captionColour));

    auto small = juce::Font (fonts.semiBold);
    small.setExtraKerningFactor (0.03f);
    drawCaptionGroup (g, small, false, colour (smallCaptionColour));
}
} // namespace

Fonts loadFonts()
{
    juce::File dir ("/usr/share/fonts/opentype/inter");
    // The environment variable replaces the default folder entirely. Each of the four files must
    // then be there, since nothing falls back to the default.
    if (const char* env = std::getenv ("BRAKVEL_INTER_DIR"))
        dir = juce::File (juce::String::fromUTF8 (env));
    Fonts f;
    f.extraBold = loadFace (dir, "Inter-ExtraBold.otf");
    f.bold = loadFace (dir, "Inter-Bold.otf");
    f.semiBold = loadFace (dir, "Inter-SemiBold.otf");
    f.regular = loadFace (dir, "Inter-Regular.otf");
    return f;
}

const std::vector<Caption>& backgroundCaptions()
{
    // Each caption is centred under its knob, in its band.
    const auto large = [] (const char* text, juce::Rectangle<int> knob)
    { return Caption { text, artScale * knob.getCentreX(), artScale * largeCaptionTop, artScale * largeCaptionBottom, true }; };
    // The knob's centre is computed in whole editor pixels and scaled afterwards, so an odd knob
    // width loses its half pixel before the scaling.
    const auto small = [] (const char* text, juce::Rectangle<int> knob)
    { return Caption { text, artScale * knob.getCentreX(), artScale * smallCaptionTop, artScale * smallCaptionBottom, false }; };
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid. A large caption has to come first: checkBackgroundLayout takes the top of the large
    // band from the front element.
    static const std::vector<Caption> captions = {
        large ("REVERB", layout::reverbKnobBounds),  large ("LO-FI", layout::lofiKnobBounds),
        small ("Input", layout::inputKnobBounds),    small ("PreDelay", layout::predelayKnobBounds),
        small ("Length", layout::lengthKnobBounds),  small ("Width", layout::widthKnobBounds),
        small ("Preamp", layout::preampKnobBounds),  small ("Noise", layout::noiseKnobBounds),
        small ("Flutter", layout::flutterKnobBounds), small ("Output", layout::outputKnobBounds),
    };
    return captions;
}

// Areas in artwork pixels where no text may appear. The frame is scaled down, widened to whole
// editor pixels and scaled up again; with a scale of 2 a left edge at 101 becomes 50.5, then 50,
// and returns as 100.
const std::vector<juce::Rectangle<int>>& backgroundKeepClear()
{
    static const std::vector<juce::Rectangle<int>> areas = {
        // the space picture: its frame on whole editor pixels
        juce::Rectangle<float> (layout::frameX, layout::frameY, layout::frameSize, layout::frameSize)
                .transformedBy (juce::AffineTransform::scale (1.0f / (float) artScale))
                .getSmallestIntegerContainer()
            * artScale,
        layout::spaceBoxBounds * artScale, // the space selector
    };
    return areas;
}

juce::Image renderBackground (const Fonts& fonts)
{
    juce::Image image (juce::Image::RGB, artW, artH, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);

    // Teal glow, centred on the space picture.
    const float gx = 800.0f, gy = 676.0f;
    // A radial gradient that ends after 980 pixels in the same black as the fill. The two stops
    // below lie at 343 and 686 pixels from the centre.
    juce::ColourGradient glow (juce::Colour (0xff12615f), gx, gy, juce::Colour (0xff000000), gx + 980.0f, gy, true);
    glow.addColour (0.35, juce::Colour (0xff093634));
    glow.addColour (0.7, juce::Colour (0xff031211));
    g.setGradientFill (glow);
    g.fillRect (image.getBounds());

    // A hairline under the title strip.
    juce::ColourGradient rule (juce::Colour (0x0045c8be), 120.0f, 0.0f, juce::Colour (0x0045c8be), 1480.0f, 0.0f, false);
    // Both ends have this colour with zero alpha, so the line fades out sideways without changing
    // hue. It is strongest half way between 120 and 1480.
    rule.addColour (0.5, juce::Colour (0x6645c8be));
    g.setGradientFill (rule);
    g.fillRect (120, titleStrip - 4, 1360, 2);

    // Text goes on last, over glow and hairline. Neither of those is part of the mask, so they are
    // not taken for ink in the layout check.
    drawText (g, fonts, false);
    return image;
}

// Draws the text alone in white on black and measures where its ink falls. The first broken rule
// throws a runtime_error, so returning normally means that every test passed.
void checkBackgroundLayout (const Fonts& fonts)
{
    juce::Image mask (juce::Image::RGB, artW, artH, true, juce::SoftwareImageType());
    {
        juce::Graphics g (mask);
        g.fillAll (juce::Colours::black);
        drawText (g, fonts, true);
    }

    const auto fail = [] (const std::string& what) { throw std::runtime_error ("background layout: " + what); };

    for (const auto& area : backgroundKeepClear())
        if (! inkOf (mask, area).empty())
            fail ("text inside a keep-clear area at " + area.toString().toStdString());

    // Everything below the title strip must belong to a caption band.
    const Ink heading = inkOf (mask, { 400, 0, 800, titleStrip });
    if (heading.empty())
        fail ("no title");
    if (std::fabs (heading.centreX() - 0.5f * artW) > 2.0f)
        fail ("title not centred (ink centre " + std::to_string (heading.centreX()) + ")");
    if (inkOf (mask, { 0, 0, 400, titleStrip }).empty())
        fail ("no logotype at the top left");

    for (const auto& c : backgroundCaptions())
    {
        // Search well beyond the band (between the two caption rows) so misplaced ink is caught.
        const int halfWindow = c.large ? 200 : 76;
        // Half way between the two caption rows, (446 + 570) / 2 = 508 in editor pixels. Large
        // captions are searched above this row and small ones below, so neither kind is mistaken
        // for the other.
        const int split = artScale * (largeCaptionBottom + smallCaptionTop) / 2;
        const int y0 = c.large ? titleStrip : split, y1 = c.large ? split : artH;
        // The window must not reach a neighbouring caption, whose ink would widen the box and make
        // the centring test fail.
        const Ink ink = inkOf (mask, { c.centreX - halfWindow, y0, 2 * halfWindow, y1 - y0 });
        const std::string name = c.text;
        if (ink.empty())
            fail ("caption " + name + " missing");
        // c.bottom is one past the band while ink.bottom is the last inked row, hence >= on one
        // side and < on the other.
        if (ink.top < c.top || ink.bottom >= c.bottom)
            fail ("caption " + name + " ink rows " + std::to_string (ink.top) + ".." + std::to_string (ink.bottom)
                  + " outside " + std::to_string (c.top) + ".." + std::to_string (c.bottom));
        // Rounding to whole pixels in drawCaptionGroup already moves the ink by up to half a
        // pixel, so the tolerance cannot be zero.
        if (std::fabs (ink.centreX() - (float) c.centreX) > 1.5f)
            fail ("caption " + name + " centred at " + std::to_string (ink.centreX()) + ", knob centre "
                  + std::to_string (c.centreX));
    }

    // No stray ink outside the bands below the strip.
    const Ink between = inkOf (mask, { 0, titleStrip, artW, backgroundCaptions().front().top - titleStrip });
    if (! between.empty())
        fail ("stray text between the title strip and the large captions");
    const Ink middle = inkOf (mask, { 0, artScale * largeCaptionBottom, artW, artScale * (smallCaptionTop - largeCaptionBottom) });
    if (! middle.empty())
        fail ("stray text between the large and the small captions");
}

// Returns the complete PNG file as bytes. An image with an alpha channel or a failed write throws,
// so no partial data reaches the caller.
std::vector<std::uint8_t> encodePng (const juce::Image& image)
{
    if (image.hasAlphaChannel())
        throw std::runtime_error ("PNG artwork must be RGB without alpha");
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat png;
    if (! png.writeImageToStream (image, stream))
        throw std::runtime_error ("PNG encoding failed");
    // The stream owns this memory and releases it on return, so the bytes are copied into the
    // vector.
    const auto* data = static_cast<const std::uint8_t*> (stream.getData());
    return std::vector<std::uint8_t> (data, data + stream.getDataSize());
}
} // namespace brakvel
