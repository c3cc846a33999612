/*
 * Turns the generator's table of acoustic designs into finished Space records and works out how
 * long sound lasts in them. The mode builders at the top are run by table() and give small objects
 * their lists of resonances, as frequency, decay time and gain. The catalogue pairs each design
 * with the row of the shared list at the same index, checks that the names agree, and adds the
 * file facts and the expected file size. Separately, t60At blends a space's three surface decay
 * times with the absorption of air, and bandT60 samples it at octave centres. Both tables are
 * built on first use and shared from then on.
 */
#include "Catalogue.h"

#include "DetMath.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace brakvel
{
namespace
{
// Metres per second. The table's comb rows use it as well: 2000 x 5.5 / 343 is the round trip over
// 5.5 m in milliseconds, about 32.1.
constexpr double speedOfSound = 343.0;

/** T60(f) of a material: t60Ref at refHz, falling as (f/refHz)^-slope, kept within [lo, hi]. */
double materialT60 (double f, double t60Ref, double refHz, double slope, double lo, double hi)
{
    // With 1.6 s at 500 Hz and a slope of 0.45, 2000 Hz gives 1.6 x 4^-0.45, about 0.86 s, while
    // 100 Hz would give 3.3 s and is cut to a limit of 1.8. The frequency must be above zero and
    // lo must not exceed hi.
    const double t = t60Ref * dm::pow (f / refHz, -slope);
    return std::clamp (t, lo, hi);
}

/** Bending modes of a thin rectangular plate (simply supported), e.g. a tin lid or a box panel.
    thickness in metres; plateSpeed = sqrt(E / (12 rho (1 - nu^2))) of the material. */
std::vector<Mode> plateModes (double a, double b, double thickness, double plateSpeed, double maxHz,
                              double t60Ref, double slope, double t60Lo, double t60Hi,
                              double strikeX, double strikeY)
{
    std::vector<Mode> modes;
    // Frequency rises with thickness and falls with the square of the side lengths. For 0.5 mm
    // steel k is about 1.2, so a 0.25 x 0.18 m plate has its (2,1) mode at 1.2 x (64 + 30.9),
    // about 114 Hz.
    const double k = 0.5 * dm::pi * thickness * plateSpeed;
    for (int m = 1; m <= 40; ++m)
    {
        for (int n = 1; n <= 40; ++n)
        {
            const double f = k * ((m / a) * (m / a) + (n / b) * (n / b));
            // Frequency grows with n, so the rest of this row is above the limit too. The break
            // leaves the inner loop alone; the next m still gets its turn.
            if (f > maxHz)
                break;
            // Drops the lowest modes but goes on with the row, as higher n may pass: on the plate
            // above, (1,1) falls at about 56 Hz and is left out.
            if (f < 60.0)
                continue;
            // Excitation at the strike point, with the usual roll-off of higher modes.
            const double shapeGain = dm::sin (m * dm::pi * strikeX) * dm::sin (n * dm::pi * strikeY);
            // The strike point is given as fractions of the sides. A mode with a node there gets
            // no energy: striking at 0.5 would silence the even orders, so the table uses
            // off-centre values such as 0.37 and 0.29. The gain can be negative, and that sign is
            // the mode's phase at the strike.
            const double gain = shapeGain / dm::pow ((double) (m * n), 0.6);
            // Squared so that negative gains are judged by size; modes below about 0.0032 in
            // magnitude are dropped.
            if (gain * gain < 1.0e-5)
                continue;
            modes.push_back ({ f, materialT60 (f, t60Ref, 500.0, slope, t60Lo, t60Hi), gain });
        }
    }
    return modes;
}

/** Shell modes of a vessel wall (glass, ceramic, can): circumferential orders n = 2.. with the
    thin-ring ratio n(n^2-1)/sqrt(n^2+1); each splits into a close doublet because real vessels are
    never perfectly round. */
std::vector<Mode> shellModes (double f0, int count, double split, double t60Ref, double slope,
                              double t60Lo, double t60Hi, double maxHz)
{
    std::vector<Mode> modes;
    const auto ratio = [] (int n)
    { return n * (n * n - 1.0) / std::sqrt (n * n + 1.0); };
    // Dividing by the ratio for n = 2 makes f0 the frequency of the lowest order. The next ones
    // follow at 2.83, 5.42 and 8.77 times f0, far from a harmonic series.
    const double base = ratio (2);
    // count is an upper limit. With f0 = 880, count = 7 and maxHz = 15000, order 6 lands near
    // 11320 Hz and order 7 near 15580, so the loop stops after five orders.
    for (int n = 2; n < 2 + count; ++n)
    {
        const double f = f0 * ratio (n) / base;
        if (f > maxHz)
            break;
        // The reference frequency is f0 itself, so t60Ref is the decay of the lowest order, before
        // the limits are applied.
        const double t60 = materialT60 (f, t60Ref, f0, slope, t60Lo, t60Hi);
        const double gain = 1.0 / dm::pow ((double) (n - 1), 0.8);
        // The pair lies split x f either side of f and beats at the difference: 880 Hz with a
        // split of 0.0015 gives 878.7 and 881.3 Hz, a beat of about 2.6 per second. Unequal gains
        // keep the beat from cancelling completely.
        modes.push_back ({ f * (1.0 - split), t60, gain * 0.75 });
        modes.push_back ({ f * (1.0 + split), t60 * 0.93, gain * 0.55 });
        // The first axial variant of the same order, weaker and duller.
        if (f * 1.47 < maxHz)
            modes.push_back ({ f * 1.47, t60 * 0.6, gain * 0.3 });
    }
    return modes;
}

/** Air-column resonances of a tube: open both ends (half-wave) or one end closed (quarter-wave). */
std::vector<Mode> tubeModes (double length, double diameter, bool oneEndClosed, double t60Ref,
                             double maxHz, double gain)
{
    std::vector<Mode> modes;
    // The air just outside an open end moves too, adding 0.3 diameters per open end. A can 0.17 m
    // deep and 0.1 m wide acts as 0.2 m. The table's comb for the coffee can adds the same 0.03 m,
    // so change the two together.
    const double effective = length + (oneEndClosed ? 0.3 : 0.6) * diameter; // end correction
    for (int n = 1; n <= 40; ++n)
    {
        // With one end closed only odd multiples sound: the 0.2 m column gives 429, 1286 and 2144
        // Hz. With both ends open the whole series appears, starting an octave higher for the same
        // effective length.
        const double f = oneEndClosed ? (2 * n - 1) * speedOfSound / (4.0 * effective)
                                      : n * speedOfSound / (2.0 * effective);
        if (f > maxHz)
            break;
        modes.push_back ({ f, materialT60 (f, t60Ref, 300.0, 0.5, 0.02, 10.0), gain / std::sqrt ((double) n) });
    }
    // First cross (radial) modes of a circular section: 1.841 and 3.054 c / (pi d).
    for (double j : { 1.841, 3.054, 3.832 })
    {
        // The factors are the lowest zeros of the derivatives of the Bessel functions J1, J2 and
        // J0, in that order. They depend on the diameter alone: 0.1 m puts the first at about 2010
        // Hz.
        const double f = j * speedOfSound / (dm::pi * diameter);
        if (f < maxHz)
            modes.push_back ({ f, materialT60 (f, t60Ref, 300.0, 0.5, 0.02, 10.0), gain * 0.35 });
    }
    return modes;
}

/** Cavity modes of a small closed box. */
std::vector<Mode> boxModes (double lx, double ly, double lz, double t60Ref, double maxHz, double gain)
{
    // Tries orders 0 to 6 along the three sides, so a high maxHz does not bring in modes beyond
    // order 6, and the list comes out in index order rather than by frequency.
    std::vector<Mode> modes;
    for (int l = 0; l <= 6; ++l)
        for (int m = 0; m <= 6; ++m)
            for (int n = 0; n <= 6; ++n)
            {
                // All orders zero is a constant pressure, not a resonance, and would divide by
                // zero in the gain below.
                if (l + m + n == 0)
                    continue;
                // The rigid-wall formula. In a 0.36 x 0.2 x 0.3 m box, (1,0,0) lies at 171.5 /
                // 0.36 = 476 Hz and (1,1,0) at about 981 Hz.
                const double f = 0.5 * speedOfSound
                                 * std::sqrt ((l / lx) * (l / lx) + (m / ly) * (m / ly) + (n / lz) * (n / lz));
                if (f > maxHz)
                    continue;
                // Counts the sides the mode does not vary along: two for axial modes, one for
                // tangential, none for oblique. The more walls a mode involves, the weaker it is
                // set, and higher orders weaken it further: (1,0,0) gets the full gain, (1,1,0)
                // gets 0.6 / sqrt(2), about 0.42 of it.
                const int zeros = (l == 0) + (m == 0) + (n == 0);
                const double g = gain * (zeros == 2 ? 1.0 : zeros == 1 ? 0.6
                                                                       : 0.4)
                                 / std::sqrt ((double) (l + m + n));
                modes.push_back ({ f, materialT60 (f, t60Ref, 1000.0, 0.5, 0.01, 10.0), g });
            }
    return modes;
}

/** Helmholtz resonance of a vessel with a neck. */
Mode helmholtz (double volume, double neckRadius, double neckLength, double t60, double gain)
{
    const double area = dm::pi * neckRadius * neckRadius;
    // The plug of air in the neck reaches out past both ends, by 0.85 radii at each.
    const double effectiveLength = neckLength + 1.7 * neckRadius;
    // Air in the neck is the mass and air in the vessel the spring, so a wider neck raises the
    // pitch and a larger volume lowers it. A volume of 0.0025 cubic metres with a neck of radius
    // 0.03 and length 0.04 rings at about 192 Hz.
    const double f = speedOfSound / dm::twoPi * std::sqrt (area / (volume * effectiveLength));
    return { f, t60, gain };
}

void append (std::vector<Mode>& to, const std::vector<Mode>& from)
{
    to.insert (to.end(), from.begin(), from.end());
}

constexpr double steelPlateSpeed = 1528.0; // sqrt(E / (12 rho (1 - nu^2))) for steel
constexpr double polyPlateSpeed = 330.0; // polypropylene

/** Modes of several kinds of one object, in order. */
std::vector<Mode> joined (std::initializer_list<std::vector<Mode>> parts)
{
    // Lets a table row join several builders, or a builder and a single mode in braces, in one
    // expression.
    std::vector<Mode> modes;
    for (const auto& part : parts)
        append (modes, part);
    return modes;
}

// One row per space, in the list's order (source/spaces/spaces.csv); unnamed fields keep the
// defaults of Design (Catalogue.h).
std::vector<Design> table()
{
    // clang-format off
    return {
    { .name = "Shallow Cave",
      .frames = 52446,
      .dims = { 9.0, 6.5, 2.2 }, .betaWall = 0.86, .betaFloor = 0.8, .betaCeiling = 0.85, .wallCutoffHz = 4500,
      .t60Low = 1.15, .t60Mid = 1.0, .t60High = 0.55, .celsius = 12, .humidity = 90,
      .source = { 0.3, 0.25, 0.45 }, .receiver = { 0.6, 0.75, 0.5 }, .irregularity = 0.7,
      .toneHighDb = -4,
      .palette = { 0xff12100d, 0xff3e3428, 0xff9a8060, 0xfff0d9a8 }, .shape = Shape::cave },
    { .name = "Glacier Cathedral",
      .frames = 173557, .extraBytes = 2476, .chunks = { { ChunkKind::bext, false }, { ChunkKind::junkUpper, false }, { ChunkKind::listInfo, true } },
      .dims = { 28.0, 48.0, 32.0 }, .betaWall = 0.97, .betaFloor = 0.96, .betaCeiling = 0.97, .wallCutoffHz = 12000,
      .t60Low = 3.4, .t60Mid = 3.2, .t60High = 2.7, .celsius = -2, .humidity = 60,
      .micSpacing = 1.0, .irregularity = 0.15,
      .tailDb = 1, .toneHighDb = 1,
      .palette = { 0xff06121f, 0xff1d4e7a, 0xff8fd3f4, 0xffeaffff }, .shape = Shape::cathedral },
    { .name = "Abandoned Shipyard",
      .frames = 421596,
      .dims = { 70.0, 160.0, 38.0 }, .betaWall = 0.95, .betaFloor = 0.9, .betaCeiling = 0.93, .wallCutoffHz = 5000,
      .t60Low = 8.2, .t60Mid = 7.4, .t60High = 3.2, .celsius = 10, .humidity = 80,
      .source = { 0.35, 0.3, 0.2 }, .receiver = { 0.6, 0.62, 0.15 }, .micSpacing = 1.5, .irregularity = 0.35,
      .toneHighDb = -3,
      .comb = { 2000.0 * 70.0 / speedOfSound, 6.0, -11.0, 2500.0, false },
      .palette = { 0xff140e0a, 0xff5a3a26, 0xffb87848, 0xfff3c08a }, .shape = Shape::shipyard },
    { .name = "Airship Hangar",
      .frames = 97419,
      .dims = { 60.0, 200.0, 55.0 }, .betaWall = 0.9, .betaFloor = 0.92, .betaCeiling = 0.9, .wallCutoffHz = 10000,
      .t60Low = 3.1, .t60Mid = 2.9, .t60High = 2.4, .celsius = 15, .humidity = 25,
      .micSpacing = 2.0,
      .tailDb = 2, .toneHighDb = 1.5,
      .palette = { 0xff0b0f14, 0xff3a4a5c, 0xffb9c9d9, 0xffffd38a }, .shape = Shape::hangar },
    { .name = "Desert Church Hall",
      .frames = 75259,
      .dims = { 12.0, 22.0, 9.0 }, .betaWall = 0.88, .betaFloor = 0.9, .betaCeiling = 0.86, .wallCutoffHz = 6000,
      .t60Low = 1.6, .t60Mid = 1.5, .t60High = 0.85, .celsius = 30, .humidity = 15,
      .micSpacing = 0.5,
      .toneLowDb = 1, .toneHighDb = -2,
      .palette = { 0xff1c0f0c, 0xff8a4a3b, 0xffeea08a, 0xfffff1d0 }, .shape = Shape::church },
    { .name = "Flooded Subway Platform",
      .frames = 93981,
      .dims = { 14.0, 120.0, 5.5 }, .betaWall = 0.93, .betaFloor = 0.97, .betaCeiling = 0.85, .wallCutoffHz = 9000,
      .t60Low = 2.0, .t60Mid = 1.9, .t60High = 0.9, .celsius = 16, .humidity = 70,
      .source = { 0.3, 0.45, 0.4 }, .receiver = { 0.65, 0.52, 0.4 },
      .comb = { 2000.0 * 5.5 / speedOfSound, 1.1, -14.0, 5000.0, false },
      .palette = { 0xff06110f, 0xff1f4a44, 0xff7cc4b0, 0xffe7f5e9 }, .shape = Shape::subway },
    { .name = "Empty Grain Silo",
      .frames = 128551,
      .dims = { 6.0, 6.0, 28.0 }, .betaWall = 0.96, .betaFloor = 0.95, .betaCeiling = 0.96, .wallCutoffHz = 7000,
      .t60Low = 2.7, .t60Mid = 2.4, .t60High = 1.4, .celsius = 20, .humidity = 35,
      .source = { 0.4, 0.3, 0.05 }, .receiver = { 0.55, 0.7, 0.06 },
      .comb = { 2000.0 * 6.0 / speedOfSound, 2.0, -6.0, 4500.0, false },
      .palette = { 0xff15130a, 0xff5e5630, 0xffe6d468, 0xfffff8d8 }, .shape = Shape::silo },
    { .name = "Old Water Reservoir",
      .frames = 74046,
      .dims = { 30.0, 40.0, 4.5 }, .betaWall = 0.9, .betaFloor = 0.93, .betaCeiling = 0.88, .wallCutoffHz = 4500,
      .t60Low = 1.7, .t60Mid = 1.5, .t60High = 0.5, .celsius = 11, .humidity = 80,
      .irregularity = 0.4,
      .toneHighDb = -3,
      .palette = { 0xff0b100c, 0xff35482f, 0xff9fb47a, 0xffe3d9b0 }, .shape = Shape::reservoir },
    { .name = "Concrete Stadium Tunnel",
      .frames = 100363,
      .dims = { 7.0, 70.0, 4.0 }, .betaWall = 0.95, .betaFloor = 0.94, .betaCeiling = 0.95, .wallCutoffHz = 7000,
      .t60Low = 2.1, .t60Mid = 2.0, .t60High = 1.2, .celsius = 14, .humidity = 60,
      .source = { 0.35, 0.2, 0.45 }, .receiver = { 0.6, 0.28, 0.45 },
      .comb = { 2000.0 * 4.0 / speedOfSound, 0.9, -15.0, 4000.0, false },
      .palette = { 0xff0c0b12, 0xff3f3a5e, 0xffa99ce0, 0xfffff7e0 }, .shape = Shape::tunnel },
    { .name = "Graffiti Skate Bowl",
      .frames = 66365, .extraBytes = 74, .chunks = { { ChunkKind::cue, false }, { ChunkKind::junkLower, true } },
      .dims = { 10.0, 10.0, 3.0 }, .betaWall = 0.93, .betaFloor = 0.95, .betaCeiling = 0.0, .wallCutoffHz = 8000,
      .t60Low = 0.9, .t60Mid = 0.85, .t60High = 0.5, .celsius = 25, .humidity = 40,
      .tailDb = -7,
      .comb = { 2000.0 * 10.0 / speedOfSound, 1.1, -7.0, 4000.0, false },
      .palette = { 0xff120a18, 0xff7a1f6b, 0xff28d0c8, 0xffffe14d }, .shape = Shape::bowl },
    { .name = "Brick Alleyway",
      .frames = 90000, .extraBytes = 1762, .chunks = { { ChunkKind::junkUpper, false }, { ChunkKind::bext, false }, { ChunkKind::cue, true } },
      .dims = { 3.5, 40.0, 12.0 }, .betaWall = 0.9, .betaFloor = 0.85, .betaCeiling = 0.0, .wallCutoffHz = 6000,
      .t60Low = 1.3, .t60Mid = 1.2, .t60High = 0.7, .celsius = 15, .humidity = 70,
      .source = { 0.3, 0.4, 0.15 }, .receiver = { 0.65, 0.5, 0.15 },
      .tailDb = -4,
      .comb = { 2000.0 * 3.5 / speedOfSound, 1.0, -5.0, 3500.0, false },
      .palette = { 0xff12060e, 0xff6a1f4a, 0xfff070a8, 0xfff2d2a0 }, .shape = Shape::alley },
    { .name = "Rooftop Atrium",
      .frames = 63009,
      .dims = { 16.0, 16.0, 22.0 }, .betaWall = 0.95, .betaFloor = 0.9, .betaCeiling = 0.95, .wallCutoffHz = 10000,
      .t60Low = 1.4, .t60Mid = 1.3, .t60High = 0.7, .celsius = 26, .humidity = 25,
      .toneHighDb = 1,
      .palette = { 0xff081214, 0xff2a6a7a, 0xffa0f0ff, 0xfffffbe8 }, .shape = Shape::atrium },
    { .name = "Railway Car Interior",
      .frames = 129690, .extraBytes = 1714, .chunks = { { ChunkKind::bkvl, false }, { ChunkKind::listInfo, true }, { ChunkKind::qmrk, true } },
      .dims = { 2.8, 20.0, 2.4 }, .betaWall = 0.82, .betaFloor = 0.6, .betaCeiling = 0.85, .wallCutoffHz = 4000,
      .t60Low = 0.95, .t60Mid = 0.8, .t60High = 0.45, .celsius = 21, .humidity = 45,
      .source = { 0.35, 0.4, 0.5 }, .receiver = { 0.6, 0.55, 0.5 }, .micSpacing = 0.25,
      .toneHighDb = -2,
      .comb = { 2000.0 * 2.8 / speedOfSound, 0.35, -16.0, 3000.0, false },
      .palette = { 0xff120608, 0xff5e1a24, 0xffd0606a, 0xfff0e6c0 }, .shape = Shape::carriage },
    { .name = "Cargo Container",
      .frames = 65497,
      .dims = { 2.35, 12.0, 2.4 }, .betaWall = 0.95, .betaFloor = 0.93, .betaCeiling = 0.95, .wallCutoffHz = 6000,
      .t60Low = 1.4, .t60Mid = 1.2, .t60High = 0.7, .celsius = 22, .humidity = 50,
      .source = { 0.4, 0.25, 0.5 }, .receiver = { 0.55, 0.6, 0.5 }, .micSpacing = 0.25, .irregularity = 0.2,
      .toneLowDb = 3,
      .comb = { 2000.0 * 2.35 / speedOfSound, 0.9, -8.0, 3000.0, false },
      .palette = { 0xff080a16, 0xff1a2f7a, 0xff4a7cf0, 0xffffb060 }, .shape = Shape::container },
    { .name = "Boiler Room",
      .frames = 32746,
      .dims = { 8.0, 10.0, 4.0 }, .betaWall = 0.85, .betaFloor = 0.88, .betaCeiling = 0.85, .wallCutoffHz = 4000,
      .t60Low = 0.75, .t60Mid = 0.65, .t60High = 0.38, .celsius = 35, .humidity = 20,
      .irregularity = 0.6,
      .toneLowDb = 2, .toneHighDb = -3,
      .palette = { 0xff140604, 0xff6a1a0c, 0xffff5a28, 0xffffd07a }, .shape = Shape::boiler },
    { .name = "Maintenance Shaft",
      .frames = 87501,
      .dims = { 2.2, 2.2, 30.0 }, .betaWall = 0.93, .betaFloor = 0.9, .betaCeiling = 0.93, .wallCutoffHz = 6000,
      .t60Low = 2.0, .t60Mid = 1.8, .t60High = 1.0, .celsius = 15, .humidity = 60,
      .source = { 0.35, 0.4, 0.05 }, .receiver = { 0.6, 0.6, 0.06 }, .micSpacing = 0.25,
      .comb = { 2000.0 * 2.2 / speedOfSound, 1.2, -6.0, 3000.0, false },
      .palette = { 0xff0b0b0a, 0xff3c3c38, 0xffc9b43a, 0xfffff0a0 }, .shape = Shape::shaft },
    { .name = "Vinyl Listening Booth",
      .frames = 23620,
      .dims = { 2.0, 1.8, 2.2 }, .betaWall = 0.72, .betaFloor = 0.6, .betaCeiling = 0.7, .wallCutoffHz = 3500,
      .t60Low = 0.42, .t60Mid = 0.35, .t60High = 0.2, .celsius = 21, .humidity = 40,
      .micSpacing = 0.2,
      .toneLowDb = 1, .toneHighDb = -4,
      .palette = { 0xff100b04, 0xff5a3a10, 0xffe8a838, 0xfff5e0c0 }, .shape = Shape::booth },
    { .name = "Motel Bathroom",
      .frames = 43743, .extraBytes = 128, .chunks = { { ChunkKind::listInfo, false }, { ChunkKind::qmrk, true } },
      .dims = { 1.8, 2.5, 2.4 }, .betaWall = 0.96, .betaFloor = 0.95, .betaCeiling = 0.93, .wallCutoffHz = 9000,
      .t60Low = 0.9, .t60Mid = 0.85, .t60High = 0.6, .celsius = 24, .humidity = 85,
      .micSpacing = 0.2,
      .comb = { 2000.0 * 1.8 / speedOfSound, 0.5, -10.0, 6000.0, false },
      .palette = { 0xff140c0e, 0xff8f4f62, 0xfff0b8c8, 0xffbfe8dc }, .shape = Shape::bathroom },
    { .name = "Carpeted Closet",
      .frames = 61114,
      .dims = { 1.2, 0.8, 2.4 }, .betaWall = 0.5, .betaFloor = 0.35, .betaCeiling = 0.6, .wallCutoffHz = 1200,
      .t60Low = 0.32, .t60Mid = 0.25, .t60High = 0.12, .celsius = 20, .humidity = 45,
      .micSpacing = 0.15,
      .toneHighDb = -12,
      .palette = { 0xff120a12, 0xff4a2042, 0xffb070a8, 0xffeed0ea }, .shape = Shape::closet },
    { .name = "Foam Whisper Room",
      .frames = 92145,
      .dims = { 3.0, 3.0, 2.5 }, .betaWall = 0.28, .betaFloor = 0.4, .betaCeiling = 0.28, .wallCutoffHz = 1200,
      .t60Low = 0.2, .t60Mid = 0.15, .t60High = 0.08, .celsius = 21, .humidity = 40,
      .micSpacing = 0.2,
      .tailDb = -3, .toneHighDb = -10,
      .palette = { 0xff0a0a0c, 0xff2a2b30, 0xff6f7280, 0xffc8ccd8 }, .shape = Shape::foam },
    { .name = "Cardboard Box Fort",
      .frames = 17193,
      .dims = { 1.2, 1.0, 0.9 }, .betaWall = 0.66, .betaFloor = 0.55, .betaCeiling = 0.66, .wallCutoffHz = 2500,
      .t60Low = 0.3, .t60Mid = 0.25, .t60High = 0.12, .celsius = 21, .humidity = 45,
      .micSpacing = 0.15,
      .toneLowDb = 2, .toneHighDb = -6,
      .palette = { 0xff120f08, 0xff7a6a50, 0xfff0d8b0, 0xffff6a5a }, .shape = Shape::boxFort },
    { .name = "Shoe Box Practice Amp",
      .frames = 188953, .extraBytes = 36, .chunks = { { ChunkKind::cue, true } },
      .dims = { 0.36, 0.2, 0.3 }, .betaWall = 0.8, .betaFloor = 0.8, .betaCeiling = 0.8, .wallCutoffHz = 4000,
      .t60Low = 0.12, .t60Mid = 0.1, .t60High = 0.05,
      .micSpacing = 0.05, .maxOrder = 4,
      .tailDb = -14,
      .modes = boxModes (0.36, 0.2, 0.3, 0.09, 4500, 1.0),
      .modesDb = -10, .spring = { { 33.0, 37.5 }, 48, 0.62, 3.3, -2, 4200 },
      .highPassHz = 90, .lowPassHz = 4500, .filterPasses = 2,
      .palette = { 0xff0c0808, 0xff4a1a1a, 0xffff7060, 0xffe0d0a0 }, .shape = Shape::amp },
    { .name = "Coffee Can Echo",
      .frames = 105344,
      .dims = { 0.1, 0.1, 0.17 }, .betaWall = 0.9, .betaFloor = 0.95, .betaCeiling = 0.0, .wallCutoffHz = 6000,
      .t60Low = 0.5, .t60Mid = 0.4, .t60High = 0.2,
      .source = { 0.5, 0.5, 0.95 }, .receiver = { 0.45, 0.55, 0.6 }, .micSpacing = 0, .maxOrder = 6,
      .tailDb = -12,
      .comb = { 1000.0 * 2.0 * (0.17 + 0.03) / speedOfSound, 0.45, -3.0, 5000.0, true },
      .modes = joined ({ tubeModes (0.17, 0.1, true, 0.45, 8000, 1.0), shellModes (1150, 6, 0.002, 2.0, 0.45, 0.35, 2.2, 12000) }),
      .modesDb = -4,
      .highPassHz = 150,
      .palette = { 0xff0a0c0e, 0xff1a3a5a, 0xff5aa0e0, 0xffe8c89a }, .shape = Shape::can },
    { .name = "Metal Lunch Pail",
      .frames = 88200,
      .dims = { 0.25, 0.18, 0.12 }, .betaWall = 0.92, .betaFloor = 0.92, .betaCeiling = 0.92, .wallCutoffHz = 6000,
      .t60Low = 0.3, .t60Mid = 0.25, .t60High = 0.12,
      .micSpacing = 0, .maxOrder = 6,
      .tailDb = -8,
      .modes = joined ({ plateModes (0.25, 0.18, 0.0005, steelPlateSpeed, 7000, 1.6, 0.45, 0.25, 1.8, 0.37, 0.29), boxModes (0.25, 0.18, 0.12, 0.2, 5000, 0.6) }),
      .modesDb = -5,
      .highPassHz = 120,
      .palette = { 0xff07100a, 0xff2e6b3a, 0xffcfe6bf, 0xffffd35a }, .shape = Shape::pail },
    { .name = "Plastic Bucket",
      .frames = 100134,
      .dims = { 0.3, 0.3, 0.35 }, .betaWall = 0.85, .betaFloor = 0.9, .betaCeiling = 0.0, .wallCutoffHz = 3500,
      .t60Low = 0.6, .t60Mid = 0.45, .t60High = 0.2,
      .source = { 0.5, 0.5, 0.95 }, .receiver = { 0.4, 0.55, 0.5 }, .micSpacing = 0.08, .maxOrder = 5,
      .tailDb = -10,
      .comb = { 1000.0 * 2.0 * (0.35 + 0.045) / speedOfSound, 0.9, -5.0, 2500.0, true },
      .modes = joined ({ tubeModes (0.35, 0.3, true, 0.9, 4000, 1.0), plateModes (0.3, 0.35, 0.002, polyPlateSpeed, 3000, 0.5, 0.6, 0.08, 0.6, 0.41, 0.33) }),
      .modesDb = -4,
      .highPassHz = 80, .lowPassHz = 7000,
      .palette = { 0xff07101c, 0xff1d5fae, 0xff63b3ff, 0xffffd84a }, .shape = Shape::bucket },
    { .name = "Ceramic Pitcher",
      .frames = 176400,
      .dims = { 0.14, 0.14, 0.22 }, .betaWall = 0.93, .betaFloor = 0.95, .betaCeiling = 0.0, .wallCutoffHz = 5000,
      .t60Low = 0.5, .t60Mid = 0.4, .t60High = 0.15,
      .micSpacing = 0, .maxOrder = 5,
      .tailDb = -12,
      .modes = joined ({ shellModes (640, 7, 0.003, 3.0, 0.6, 0.15, 3.2, 12000), { helmholtz (0.0025, 0.03, 0.04, 0.5, 0.9) } }),
      .modesDb = -2,
      .highPassHz = 120,
      .palette = { 0xff0b0e18, 0xff23407a, 0xffe9ecf2, 0xff8fb0ff }, .shape = Shape::pitcher },
    { .name = "Glass Vase",
      .frames = 220500,
      .dims = { 0.12, 0.12, 0.35 }, .betaWall = 0.96, .betaFloor = 0.97, .betaCeiling = 0.0, .wallCutoffHz = 9000,
      .t60Low = 0.6, .t60Mid = 0.5, .t60High = 0.25,
      .micSpacing = 0, .maxOrder = 5,
      .tailDb = -14,
      .modes = joined ({ shellModes (880, 7, 0.0015, 4.8, 0.35, 0.5, 4.9, 15000), { helmholtz (0.003, 0.028, 0.06, 0.4, 0.7) } }),
      .modesDb = 0,
      .highPassHz = 120,
      .palette = { 0xff04110b, 0xff1b5e3b, 0xff7fe0a8, 0xffe4fff0 }, .shape = Shape::vase },
    { .name = "Tin Can Telephone",
      .frames = 2313, .extraBytes = 134, .chunks = { { ChunkKind::qmrk, false }, { ChunkKind::bkvl, true } },
      .dims = { 0.075, 0.075, 0.11 }, .betaWall = 0.9, .betaFloor = 0.9, .betaCeiling = 0.0, .wallCutoffHz = 5000,
      .t60Low = 0.03, .t60Mid = 0.025, .t60High = 0.015,
      .micSpacing = 0.01, .maxOrder = 6,
      .tailDb = -10,
      .comb = { 9.5, 0.03, -6.0, 3500.0, true },
      .modes = { { 640, 0.045, 1.0 }, { 1180, 0.04, 0.8 }, { 1730, 0.035, 0.7 }, { 2360, 0.03, 0.5 }, { 2940, 0.025, 0.35 } },
      .modesDb = 2,
      .highPassHz = 300, .lowPassHz = 3000, .filterPasses = 2,
      .palette = { 0xff0e1006, 0xff4a5a10, 0xffc8e060, 0xfffff0c0 }, .shape = Shape::telephone },
    { .name = "Altoids Tin",
      .frames = 352800, .extraBytes = 74, .chunks = { { ChunkKind::bkvl, true } },
      .dims = { 0.095, 0.06, 0.02 }, .betaWall = 0.93, .betaFloor = 0.93, .betaCeiling = 0.93, .wallCutoffHz = 8000,
      .t60Low = 0.2, .t60Mid = 0.15, .t60High = 0.08,
      .micSpacing = 0, .maxOrder = 6,
      .tailDb = -10,
      .modes = joined ({ plateModes (0.095, 0.06, 0.00025, steelPlateSpeed, 12000, 6.8, 0.35, 1.2, 7.2, 0.31, 0.43), boxModes (0.095, 0.06, 0.02, 0.15, 10000, 0.3) }),
      .modesDb = 0,
      .highPassHz = 200,
      .palette = { 0xff14070a, 0xff8c1c2c, 0xffe8e4e0, 0xff7fd6c0 }, .shape = Shape::tin },
    { .name = "Matchbox Chamber",
      .frames = 80572,
      .dims = { 0.053, 0.036, 0.015 }, .betaWall = 0.88, .betaFloor = 0.88, .betaCeiling = 0.88, .wallCutoffHz = 6000,
      .t60Low = 0.6, .t60Mid = 0.5, .t60High = 0.25,
      .micSpacing = 0.01, .maxOrder = 6,
      .tailDb = -30, .toneLowDb = -6,
      .modes = boxModes (0.053, 0.036, 0.015, 0.35, 16000, 1.0),
      .modesDb = -8,
      .highPassHz = 250,
      .palette = { 0xff120a06, 0xff8a2a12, 0xfff0c040, 0xff8cc0ff }, .shape = Shape::matchbox },
    };
    // clang-format on
}
} // namespace

// The table is built on the first call, mode lists included, and lives until the program ends, so
// references into it stay valid.
const std::vector<Design>& designs()
{
    static const std::vector<Design> rows = table();
    return rows;
}

// Joins a design with the list's row of the same index. The design brings the acoustics, frame
// count and extra chunks; the list brings the character, file names, picture side and sample
// format. Throws rather than build a space from rows that do not belong together.
Space makeSpace (int index, const Design& design)
{
    // Must come before the row is read, since the index goes straight into spaceRows.
    if (! isValidSpaceIndex (index))
        throw std::runtime_error ("no space " + std::to_string (index) + " in the list of " + std::to_string (numSpaces));
    const auto& row = spaceRows[index];
    // The two tables are matched by position alone, so a row inserted or swapped in one of them
    // would give a space another one's files. Comparing names turns that into an error that shows
    // both.
    if (design.name != row.name)
        throw std::runtime_error ("the generator's row for space " + std::to_string (index) + " is '" + design.name
                                  + "', the list's is '" + row.name + "'");
    Space s;
    // Copies the design into the base part of the space; the fields set below belong to the list's
    // row.
    static_cast<Design&> (s) = design;
    s.index = index;
    s.character = row.character;
    s.wavFile = row.wavFile;
    s.pictureFile = row.pictureFile;
    s.pictureSide = row.pictureSide;
    s.channels = row.channels;
    s.sampleRate = row.sampleRate;
    s.bits = row.bits;
    // Needs the channels and bits set above. The cast comes first so that the product is computed
    // in 64 bits.
    const std::int64_t dataBytes = (std::int64_t) s.frames * s.channels * s.bytesPerSample();
    // 44 bytes is a plain PCM WAV header: 12 for RIFF/WAVE, 24 for the fmt chunk, 8 for the data
    // chunk's header. RIFF pads odd chunks to an even length, hence the low bit: 2313 frames of
    // one 3-byte channel would be 6939 bytes plus 1. extraBytes has to cover the optional chunks
    // in full, padding and headers included, as nothing is added for them here.
    s.totalBytes = 44 + dataBytes + (dataBytes & 1) + s.extraBytes;
    return s;
}

const std::vector<Space>& catalogue()
{
    // Filled once, by the first caller. If a check throws, the list stays unbuilt and the next
    // call tries again, so a caller does not see a partial catalogue.
    static const std::vector<Space> spaces = []
    {
        const auto& rows = designs();
        // Checked before the loop: too few rows would be read past the end, and surplus rows would
        // be dropped without notice.
        if ((int) rows.size() != numSpaces)
            throw std::runtime_error ("the generator's table has " + std::to_string (rows.size()) + " rows, the list "
                                      + std::to_string (numSpaces));
        std::vector<Space> list;
        for (int i = 0; i < numSpaces; ++i)
            list.push_back (makeSpace (i, rows[(std::size_t) i]));
        return list;
    }();
    return spaces;
}

// Octaves from 125 Hz: band 0 is 125, band 3 is 1000 and band 6 is 8000 Hz. The band must not be
// negative, as it is a shift count.
double bandCentre (int band) { return 125.0 * (double) (1 << band); }

// The ISO 9613-1 formula at normal atmospheric pressure, whose pressure ratio is 1 and therefore
// does not appear. At 20 degrees and 50 % humidity it gives about 0.0047 dB per metre at 1 kHz and
// 0.105 at 8 kHz.
double airAbsorptionDbPerMetre (double hz, double celsius, double humidityPercent)
{
    // The formula works in kelvin; a Celsius value used directly would break the temperature
    // ratios and the exponentials.
    const double t = celsius + 273.15;
    const double tRef = 293.15, tTriple = 273.16;
    // Molar concentration of water vapour (per cent) from the relative humidity.
    const double saturation = dm::pow (10.0, -6.8346 * dm::pow (tTriple / t, 1.261) + 4.6151);
    // Humidity goes in as 0 to 100, and the result is a percentage too: 50 % at 20 degrees gives
    // about 1.15. The relaxation formulas below expect that unit, not a fraction.
    const double h = humidityPercent * saturation;
    // Relaxation frequencies of oxygen and nitrogen.
    const double frO = 24.0 + 4.04e4 * h * (0.02 + h) / (0.391 + h);
    const double frN = dm::pow (t / tRef, -0.5) * (9.0 + 280.0 * h * dm::exp (-4.170 * (dm::pow (t / tRef, -1.0 / 3.0) - 1.0)));
    const double f2 = hz * hz;
    // Three losses are added: the classical one from viscosity and heat conduction, then oxygen,
    // then nitrogen. A gas takes most per cycle near its relaxation frequency, so humidity shifts
    // the loss between bands instead of simply raising it; very dry air can absorb less than
    // moderately dry air. The factor 8.686 turns nepers into decibels.
    return 8.686 * f2
           * (1.84e-11 * std::sqrt (t / tRef)
              + dm::pow (t / tRef, -2.5)
                    * (0.01275 * dm::exp (-2239.1 / t) / (frO + f2 / frO) + 0.1068 * dm::exp (-3352.0 / t) / (frN + f2 / frN)));
}

// Decay time of a space at one frequency, surfaces and air together. Above 8 kHz the surface part
// holds its last value, but the air part still uses the real frequency, so the result keeps
// falling. The frequency must be above zero because of the logarithm.
double t60At (const Space& space, double hz)
{
    // The surfaces' T60 over log-frequency: 125 Hz -> 1 kHz -> 8 kHz, held beyond either end.
    const double octave = std::clamp (dm::log (hz / 125.0) / dm::ln2, 0.0, 6.0);
    // Linear over three octaves either side of 1 kHz. With 1.15, 1.0 and 0.55 s, 500 Hz is octave
    // 2 and gives 1.05 s, and 2 kHz is octave 4 and gives 0.85 s. Both halves meet at t60Mid.
    const double walls = octave <= 3.0 ? space.t60Low + (space.t60Mid - space.t60Low) * octave / 3.0
                                       : space.t60Mid + (space.t60High - space.t60Mid) * (octave - 3.0) / 3.0;
    // Sabine: the surfaces' absorption area 0.161 V / T plus the air's 4 m V, m the air's energy
    // attenuation per metre. The volume cancels, so a large room's long surface T60 is what lets
    // the air dominate its highs.
    const double volume = space.volume();
    const double surfaces = 0.161 * volume / walls;
    // The absorption is in decibels, while Sabine's term needs the energy exponent per metre, so
    // it is divided by 10 log10(e), about 4.34.
    const double m = airAbsorptionDbPerMetre (hz, space.celsius, space.humidity) / (10.0 * dm::log10 (dm::exp (1.0)));
    // Absorptions add, so the shorter decay dominates. With air at 0.105 dB per metre, a 2.4 s
    // surface decay drops to about 0.98 s, while one of 0.1 s only drops to about 0.094 s.
    // Although the volume cancels, it must not be zero, or this becomes 0 / 0.
    return 0.161 * volume / (surfaces + 4.0 * m * volume);
}

// Band 7 is allowed too: at 16 kHz it takes the surfaces' 8 kHz value together with the air's loss
// at 16 kHz.
double bandT60 (const Space& space, int band) { return t60At (space, bandCentre (band)); }
} // namespace brakvel
