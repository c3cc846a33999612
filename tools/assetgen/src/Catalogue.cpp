#include "Catalogue.h"

#include "DetMath.h"

#include <algorithm>
#include <cstdio>

namespace brakvel
{
namespace
{
constexpr double speedOfSound = 343.0;

/** T60(f) of a material: t60Ref at refHz, falling as (f/refHz)^-slope, kept within [lo, hi]. */
double materialT60 (double f, double t60Ref, double refHz, double slope, double lo, double hi)
{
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
    const double k = 0.5 * dm::pi * thickness * plateSpeed;
    for (int m = 1; m <= 40; ++m)
    {
        for (int n = 1; n <= 40; ++n)
        {
            const double f = k * ((m / a) * (m / a) + (n / b) * (n / b));
            if (f > maxHz)
                break;
            if (f < 60.0)
                continue;
            // Excitation at the strike point, with the usual roll-off of higher modes.
            const double shapeGain = dm::sin (m * dm::pi * strikeX) * dm::sin (n * dm::pi * strikeY);
            const double gain = shapeGain / dm::pow ((double) (m * n), 0.6);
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
    const double base = ratio (2);
    for (int n = 2; n < 2 + count; ++n)
    {
        const double f = f0 * ratio (n) / base;
        if (f > maxHz)
            break;
        const double t60 = materialT60 (f, t60Ref, f0, slope, t60Lo, t60Hi);
        const double gain = 1.0 / dm::pow ((double) (n - 1), 0.8);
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
    const double effective = length + (oneEndClosed ? 0.3 : 0.6) * diameter; // end correction
    for (int n = 1; n <= 40; ++n)
    {
        const double f = oneEndClosed ? (2 * n - 1) * speedOfSound / (4.0 * effective)
                                      : n * speedOfSound / (2.0 * effective);
        if (f > maxHz)
            break;
        modes.push_back ({ f, materialT60 (f, t60Ref, 300.0, 0.5, 0.02, 10.0), gain / std::sqrt ((double) n) });
    }
    // First cross (radial) modes of a circular section: 1.841 and 3.054 c / (pi d).
    for (double j : { 1.841, 3.054, 3.832 })
    {
        const double f = j * speedOfSound / (dm::pi * diameter);
        if (f < maxHz)
            modes.push_back ({ f, materialT60 (f, t60Ref, 300.0, 0.5, 0.02, 10.0), gain * 0.35 });
    }
    return modes;
}

/** Cavity modes of a small closed box. */
std::vector<Mode> boxModes (double lx, double ly, double lz, double t60Ref, double maxHz, double gain)
{
    std::vector<Mode> modes;
    for (int l = 0; l <= 6; ++l)
        for (int m = 0; m <= 6; ++m)
            for (int n = 0; n <= 6; ++n)
            {
                if (l + m + n == 0)
                    continue;
                const double f = 0.5 * speedOfSound
                                 * std::sqrt ((l / lx) * (l / lx) + (m / ly) * (m / ly) + (n / lz) * (n / lz));
                if (f > maxHz)
                    continue;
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
    const double effectiveLength = neckLength + 1.7 * neckRadius;
    const double f = speedOfSound / dm::twoPi * std::sqrt (area / (volume * effectiveLength));
    return { f, t60, gain };
}

void append (std::vector<Mode>& to, const std::vector<Mode>& from)
{
    to.insert (to.end(), from.begin(), from.end());
}

constexpr double steelPlateSpeed = 1528.0; // sqrt(E / (12 rho (1 - nu^2))) for steel
constexpr double polyPlateSpeed = 330.0; // polypropylene

/** A space with the file facts and character of its row in the shared list. */
Space makeSpace (int index)
{
    const auto& facts = spaceFacts[index];
    Space s;
    s.index = index;
    s.name = facts.name;
    s.wavFile = facts.wavFile;
    s.pictureFile = facts.pictureFile;
    s.pictureSide = facts.pictureSide;
    s.channels = facts.channels;
    s.sampleRate = facts.sampleRate;
    s.bits = facts.bits;
    s.frames = facts.frames;
    s.totalBytes = (std::int64_t) facts.bytes;
    s.character = facts.character;
    return s;
}

void setRoom (Space& s, std::array<double, 3> dims, double betaWall, double betaFloor, double betaCeiling,
              double cutoff, double t60Low, double t60Mid, double t60High)
{
    s.dims = dims;
    s.betaWall = betaWall;
    s.betaFloor = betaFloor;
    s.betaCeiling = betaCeiling;
    s.wallCutoffHz = cutoff;
    s.t60Low = t60Low;
    s.t60Mid = t60Mid;
    s.t60High = t60High;
}

std::vector<Space> build()
{
    using CK = ChunkKind;
    std::vector<Space> list;

    { // 0
        auto s = makeSpace (0);
        setRoom (s, { 9.0, 6.5, 2.2 }, 0.86, 0.8, 0.85, 4500, 1.15, 1.0, 0.55);
        s.celsius = 12;
        s.humidity = 90;
        s.source = { 0.3, 0.25, 0.45 };
        s.receiver = { 0.6, 0.75, 0.5 };
        s.irregularity = 0.7;
        s.toneHighDb = -4;
        s.palette = { 0xff12100d, 0xff3e3428, 0xff9a8060, 0xfff0d9a8 };
        s.shape = Shape::cave;
        list.push_back (s);
    }
    { // 1
        auto s = makeSpace (1);
        setRoom (s, { 28.0, 48.0, 32.0 }, 0.97, 0.96, 0.97, 12000, 3.4, 3.2, 2.7);
        s.celsius = -2;
        s.humidity = 60;
        s.micSpacing = 1.0;
        s.irregularity = 0.15;
        s.toneHighDb = 1;
        s.tailDb = 1;
        s.chunks = { { CK::bext, false }, { CK::junkUpper, false }, { CK::listInfo, true } };
        s.palette = { 0xff06121f, 0xff1d4e7a, 0xff8fd3f4, 0xffeaffff };
        s.shape = Shape::cathedral;
        list.push_back (s);
    }
    { // 2
        auto s = makeSpace (2);
        setRoom (s, { 70.0, 160.0, 38.0 }, 0.95, 0.9, 0.93, 5000, 8.2, 7.4, 3.2);
        s.celsius = 10;
        s.humidity = 80;
        s.source = { 0.35, 0.3, 0.2 };
        s.receiver = { 0.6, 0.62, 0.15 };
        s.micSpacing = 1.5;
        s.irregularity = 0.35;
        s.toneHighDb = -3;
        s.comb = { 2000.0 * 70.0 / speedOfSound, 6.0, -11.0, 2500.0, false };
        s.palette = { 0xff140e0a, 0xff5a3a26, 0xffb87848, 0xfff3c08a };
        s.shape = Shape::shipyard;
        list.push_back (s);
    }
    { // 3
        auto s = makeSpace (3);
        setRoom (s, { 60.0, 200.0, 55.0 }, 0.9, 0.92, 0.9, 10000, 3.1, 2.9, 2.4);
        s.celsius = 15;
        s.humidity = 25;
        s.micSpacing = 2.0;
        s.toneHighDb = 1.5;
        s.tailDb = 2;
        s.palette = { 0xff0b0f14, 0xff3a4a5c, 0xffb9c9d9, 0xffffd38a };
        s.shape = Shape::hangar;
        list.push_back (s);
    }
    { // 4
        auto s = makeSpace (4);
        setRoom (s, { 12.0, 22.0, 9.0 }, 0.88, 0.9, 0.86, 6000, 1.6, 1.5, 0.85);
        s.celsius = 30;
        s.humidity = 15;
        s.micSpacing = 0.5;
        s.toneHighDb = -2;
        s.toneLowDb = 1;
        s.palette = { 0xff1c0f0c, 0xff8a4a3b, 0xffeea08a, 0xfffff1d0 };
        s.shape = Shape::church;
        list.push_back (s);
    }
    { // 5
        auto s = makeSpace (5);
        setRoom (s, { 14.0, 120.0, 5.5 }, 0.93, 0.97, 0.85, 9000, 2.0, 1.9, 0.9);
        s.celsius = 16;
        s.humidity = 70;
        s.source = { 0.3, 0.45, 0.4 };
        s.receiver = { 0.65, 0.52, 0.4 };
        s.comb = { 2000.0 * 5.5 / speedOfSound, 1.1, -14.0, 5000.0, false };
        s.palette = { 0xff06110f, 0xff1f4a44, 0xff7cc4b0, 0xffe7f5e9 };
        s.shape = Shape::subway;
        list.push_back (s);
    }
    { // 6
        auto s = makeSpace (6);
        setRoom (s, { 6.0, 6.0, 28.0 }, 0.96, 0.95, 0.96, 7000, 2.7, 2.4, 1.4);
        s.celsius = 20;
        s.humidity = 35;
        s.source = { 0.4, 0.3, 0.05 };
        s.receiver = { 0.55, 0.7, 0.06 };
        s.comb = { 2000.0 * 6.0 / speedOfSound, 2.0, -6.0, 4500.0, false };
        s.palette = { 0xff15130a, 0xff5e5630, 0xffe6d468, 0xfffff8d8 };
        s.shape = Shape::silo;
        list.push_back (s);
    }
    { // 7
        auto s = makeSpace (7);
        setRoom (s, { 30.0, 40.0, 4.5 }, 0.9, 0.93, 0.88, 4500, 1.7, 1.5, 0.5);
        s.celsius = 11;
        s.humidity = 80;
        s.irregularity = 0.4;
        s.toneHighDb = -3;
        s.palette = { 0xff0b100c, 0xff35482f, 0xff9fb47a, 0xffe3d9b0 };
        s.shape = Shape::reservoir;
        list.push_back (s);
    }
    { // 8
        auto s = makeSpace (8);
        setRoom (s, { 7.0, 70.0, 4.0 }, 0.95, 0.94, 0.95, 7000, 2.1, 2.0, 1.2);
        s.celsius = 14;
        s.humidity = 60;
        s.source = { 0.35, 0.2, 0.45 };
        s.receiver = { 0.6, 0.28, 0.45 };
        s.comb = { 2000.0 * 4.0 / speedOfSound, 0.9, -15.0, 4000.0, false };
        s.palette = { 0xff0c0b12, 0xff3f3a5e, 0xffa99ce0, 0xfffff7e0 };
        s.shape = Shape::tunnel;
        list.push_back (s);
    }
    { // 9
        auto s = makeSpace (9);
        setRoom (s, { 10.0, 10.0, 3.0 }, 0.93, 0.95, 0.0, 8000, 0.9, 0.85, 0.5);
        s.celsius = 25;
        s.humidity = 40;
        s.tailDb = -7;
        s.comb = { 2000.0 * 10.0 / speedOfSound, 1.1, -7.0, 4000.0, false };
        s.chunks = { { CK::cue, false }, { CK::junkLower, true } };
        s.palette = { 0xff120a18, 0xff7a1f6b, 0xff28d0c8, 0xffffe14d };
        s.shape = Shape::bowl;
        list.push_back (s);
    }
    { // 10
        auto s = makeSpace (10);
        setRoom (s, { 3.5, 40.0, 12.0 }, 0.9, 0.85, 0.0, 6000, 1.3, 1.2, 0.7);
        s.celsius = 15;
        s.humidity = 70;
        s.source = { 0.3, 0.4, 0.15 };
        s.receiver = { 0.65, 0.5, 0.15 };
        s.tailDb = -4;
        s.comb = { 2000.0 * 3.5 / speedOfSound, 1.0, -5.0, 3500.0, false };
        s.chunks = { { CK::junkUpper, false }, { CK::bext, false }, { CK::cue, true } };
        s.palette = { 0xff12060e, 0xff6a1f4a, 0xfff070a8, 0xfff2d2a0 };
        s.shape = Shape::alley;
        list.push_back (s);
    }
    { // 11
        auto s = makeSpace (11);
        setRoom (s, { 16.0, 16.0, 22.0 }, 0.95, 0.9, 0.95, 10000, 1.4, 1.3, 0.7);
        s.celsius = 26;
        s.humidity = 25;
        s.toneHighDb = 1;
        s.palette = { 0xff081214, 0xff2a6a7a, 0xffa0f0ff, 0xfffffbe8 };
        s.shape = Shape::atrium;
        list.push_back (s);
    }
    { // 12
        auto s = makeSpace (12);
        setRoom (s, { 2.8, 20.0, 2.4 }, 0.82, 0.6, 0.85, 4000, 0.95, 0.8, 0.45);
        s.celsius = 21;
        s.humidity = 45;
        s.source = { 0.35, 0.4, 0.5 };
        s.receiver = { 0.6, 0.55, 0.5 };
        s.micSpacing = 0.25;
        s.comb = { 2000.0 * 2.8 / speedOfSound, 0.35, -16.0, 3000.0, false };
        s.toneHighDb = -2;
        s.chunks = { { CK::bkvl, false }, { CK::listInfo, true }, { CK::qmrk, true } };
        s.palette = { 0xff120608, 0xff5e1a24, 0xffd0606a, 0xfff0e6c0 };
        s.shape = Shape::carriage;
        list.push_back (s);
    }
    { // 13
        auto s = makeSpace (13);
        setRoom (s, { 2.35, 12.0, 2.4 }, 0.95, 0.93, 0.95, 6000, 1.4, 1.2, 0.7);
        s.celsius = 22;
        s.humidity = 50;
        s.source = { 0.4, 0.25, 0.5 };
        s.receiver = { 0.55, 0.6, 0.5 };
        s.micSpacing = 0.25;
        s.irregularity = 0.2;
        s.toneLowDb = 3;
        s.comb = { 2000.0 * 2.35 / speedOfSound, 0.9, -8.0, 3000.0, false };
        s.palette = { 0xff080a16, 0xff1a2f7a, 0xff4a7cf0, 0xffffb060 };
        s.shape = Shape::container;
        list.push_back (s);
    }
    { // 14
        auto s = makeSpace (14);
        setRoom (s, { 8.0, 10.0, 4.0 }, 0.85, 0.88, 0.85, 4000, 0.75, 0.65, 0.38);
        s.celsius = 35;
        s.humidity = 20;
        s.irregularity = 0.6;
        s.toneLowDb = 2;
        s.toneHighDb = -3;
        s.palette = { 0xff140604, 0xff6a1a0c, 0xffff5a28, 0xffffd07a };
        s.shape = Shape::boiler;
        list.push_back (s);
    }
    { // 15
        auto s = makeSpace (15);
        setRoom (s, { 2.2, 2.2, 30.0 }, 0.93, 0.9, 0.93, 6000, 2.0, 1.8, 1.0);
        s.celsius = 15;
        s.humidity = 60;
        s.source = { 0.35, 0.4, 0.05 };
        s.receiver = { 0.6, 0.6, 0.06 };
        s.micSpacing = 0.25;
        s.comb = { 2000.0 * 2.2 / speedOfSound, 1.2, -6.0, 3000.0, false };
        s.palette = { 0xff0b0b0a, 0xff3c3c38, 0xffc9b43a, 0xfffff0a0 };
        s.shape = Shape::shaft;
        list.push_back (s);
    }
    { // 16
        auto s = makeSpace (16);
        setRoom (s, { 2.0, 1.8, 2.2 }, 0.72, 0.6, 0.7, 3500, 0.42, 0.35, 0.2);
        s.celsius = 21;
        s.humidity = 40;
        s.micSpacing = 0.2;
        s.toneHighDb = -4;
        s.toneLowDb = 1;
        s.palette = { 0xff100b04, 0xff5a3a10, 0xffe8a838, 0xfff5e0c0 };
        s.shape = Shape::booth;
        list.push_back (s);
    }
    { // 17
        auto s = makeSpace (17);
        setRoom (s, { 1.8, 2.5, 2.4 }, 0.96, 0.95, 0.93, 9000, 0.9, 0.85, 0.6);
        s.celsius = 24;
        s.humidity = 85;
        s.micSpacing = 0.2;
        s.comb = { 2000.0 * 1.8 / speedOfSound, 0.5, -10.0, 6000.0, false };
        s.chunks = { { CK::listInfo, false }, { CK::qmrk, true } };
        s.palette = { 0xff140c0e, 0xff8f4f62, 0xfff0b8c8, 0xffbfe8dc };
        s.shape = Shape::bathroom;
        list.push_back (s);
    }
    { // 18
        auto s = makeSpace (18);
        setRoom (s, { 1.2, 0.8, 2.4 }, 0.5, 0.35, 0.6, 1200, 0.32, 0.25, 0.12);
        s.celsius = 20;
        s.humidity = 45;
        s.micSpacing = 0.15;
        s.toneHighDb = -12;
        s.palette = { 0xff120a12, 0xff4a2042, 0xffb070a8, 0xffeed0ea };
        s.shape = Shape::closet;
        list.push_back (s);
    }
    { // 19
        auto s = makeSpace (19);
        setRoom (s, { 3.0, 3.0, 2.5 }, 0.28, 0.4, 0.28, 1200, 0.2, 0.15, 0.08);
        s.celsius = 21;
        s.humidity = 40;
        s.micSpacing = 0.2;
        s.toneHighDb = -10;
        s.tailDb = -3;
        s.palette = { 0xff0a0a0c, 0xff2a2b30, 0xff6f7280, 0xffc8ccd8 };
        s.shape = Shape::foam;
        list.push_back (s);
    }
    { // 20
        auto s = makeSpace (20);
        setRoom (s, { 1.2, 1.0, 0.9 }, 0.66, 0.55, 0.66, 2500, 0.3, 0.25, 0.12);
        s.celsius = 21;
        s.humidity = 45;
        s.micSpacing = 0.15;
        s.toneLowDb = 2;
        s.toneHighDb = -6;
        s.palette = { 0xff120f08, 0xff7a6a50, 0xfff0d8b0, 0xffff6a5a };
        s.shape = Shape::boxFort;
        list.push_back (s);
    }
    { // 21
        auto s = makeSpace (21);
        setRoom (s, { 0.36, 0.2, 0.3 }, 0.8, 0.8, 0.8, 4000, 0.12, 0.1, 0.05);
        s.micSpacing = 0.05;
        s.maxOrder = 4;
        s.tailDb = -14;
        s.spring.delayMs[0] = 33.0;
        s.spring.delayMs[1] = 37.5;
        s.spring.stages = 48;
        s.spring.coefficient = 0.62;
        s.spring.t60 = 3.3;
        s.spring.levelDb = -2;
        s.spring.cutoffHz = 4200;
        s.modes = boxModes (0.36, 0.2, 0.3, 0.09, 4500, 1.0);
        s.modesDb = -10;
        s.highPassHz = 90;
        s.lowPassHz = 4500;
        s.filterPasses = 2;
        s.chunks = { { CK::cue, true } };
        s.palette = { 0xff0c0808, 0xff4a1a1a, 0xffff7060, 0xffe0d0a0 };
        s.shape = Shape::amp;
        list.push_back (s);
    }
    { // 22
        auto s = makeSpace (22);
        setRoom (s, { 0.1, 0.1, 0.17 }, 0.9, 0.95, 0.0, 6000, 0.5, 0.4, 0.2);
        s.source = { 0.5, 0.5, 0.95 };
        s.receiver = { 0.45, 0.55, 0.6 };
        s.micSpacing = 0;
        s.maxOrder = 6;
        s.tailDb = -12;
        s.comb = { 1000.0 * 2.0 * (0.17 + 0.03) / speedOfSound, 0.45, -3.0, 5000.0, true };
        append (s.modes, tubeModes (0.17, 0.1, true, 0.45, 8000, 1.0));
        append (s.modes, shellModes (1150, 6, 0.002, 2.0, 0.45, 0.35, 2.2, 12000));
        s.modesDb = -4;
        s.highPassHz = 150;
        s.palette = { 0xff0a0c0e, 0xff1a3a5a, 0xff5aa0e0, 0xffe8c89a };
        s.shape = Shape::can;
        list.push_back (s);
    }
    { // 23
        auto s = makeSpace (23);
        setRoom (s, { 0.25, 0.18, 0.12 }, 0.92, 0.92, 0.92, 6000, 0.3, 0.25, 0.12);
        s.micSpacing = 0;
        s.maxOrder = 6;
        s.tailDb = -8;
        append (s.modes, plateModes (0.25, 0.18, 0.0005, steelPlateSpeed, 7000, 1.6, 0.45, 0.25, 1.8, 0.37, 0.29));
        append (s.modes, boxModes (0.25, 0.18, 0.12, 0.2, 5000, 0.6));
        s.modesDb = -5;
        s.highPassHz = 120;
        s.palette = { 0xff07100a, 0xff2e6b3a, 0xffcfe6bf, 0xffffd35a };
        s.shape = Shape::pail;
        list.push_back (s);
    }
    { // 24
        auto s = makeSpace (24);
        setRoom (s, { 0.3, 0.3, 0.35 }, 0.85, 0.9, 0.0, 3500, 0.6, 0.45, 0.2);
        s.source = { 0.5, 0.5, 0.95 };
        s.receiver = { 0.4, 0.55, 0.5 };
        s.micSpacing = 0.08;
        s.maxOrder = 5;
        s.tailDb = -10;
        s.comb = { 1000.0 * 2.0 * (0.35 + 0.045) / speedOfSound, 0.9, -5.0, 2500.0, true };
        append (s.modes, tubeModes (0.35, 0.3, true, 0.9, 4000, 1.0));
        append (s.modes, plateModes (0.3, 0.35, 0.002, polyPlateSpeed, 3000, 0.5, 0.6, 0.08, 0.6, 0.41, 0.33));
        s.modesDb = -4;
        s.highPassHz = 80;
        s.lowPassHz = 7000;
        s.palette = { 0xff07101c, 0xff1d5fae, 0xff63b3ff, 0xffffd84a };
        s.shape = Shape::bucket;
        list.push_back (s);
    }
    { // 25
        auto s = makeSpace (25);
        setRoom (s, { 0.14, 0.14, 0.22 }, 0.93, 0.95, 0.0, 5000, 0.5, 0.4, 0.15);
        s.micSpacing = 0;
        s.maxOrder = 5;
        s.tailDb = -12;
        append (s.modes, shellModes (640, 7, 0.003, 3.0, 0.6, 0.15, 3.2, 12000));
        s.modes.push_back (helmholtz (0.0025, 0.03, 0.04, 0.5, 0.9));
        s.modesDb = -2;
        s.highPassHz = 120;
        s.palette = { 0xff0b0e18, 0xff23407a, 0xffe9ecf2, 0xff8fb0ff };
        s.shape = Shape::pitcher;
        list.push_back (s);
    }
    { // 26
        auto s = makeSpace (26);
        setRoom (s, { 0.12, 0.12, 0.35 }, 0.96, 0.97, 0.0, 9000, 0.6, 0.5, 0.25);
        s.micSpacing = 0;
        s.maxOrder = 5;
        s.tailDb = -14;
        append (s.modes, shellModes (880, 7, 0.0015, 4.8, 0.35, 0.5, 4.9, 15000));
        s.modes.push_back (helmholtz (0.003, 0.028, 0.06, 0.4, 0.7));
        s.modesDb = 0;
        s.highPassHz = 120;
        s.palette = { 0xff04110b, 0xff1b5e3b, 0xff7fe0a8, 0xffe4fff0 };
        s.shape = Shape::vase;
        list.push_back (s);
    }
    { // 27
        auto s = makeSpace (27);
        setRoom (s, { 0.075, 0.075, 0.11 }, 0.9, 0.9, 0.0, 5000, 0.03, 0.025, 0.015);
        s.micSpacing = 0.01;
        s.maxOrder = 6;
        s.tailDb = -10;
        s.comb = { 9.5, 0.03, -6.0, 3500.0, true };
        s.modes = { { 640, 0.045, 1.0 }, { 1180, 0.04, 0.8 }, { 1730, 0.035, 0.7 }, { 2360, 0.03, 0.5 }, { 2940, 0.025, 0.35 } };
        s.modesDb = 2;
        s.highPassHz = 300;
        s.lowPassHz = 3000;
        s.filterPasses = 2;
        s.chunks = { { CK::qmrk, false }, { CK::bkvl, true } };
        s.palette = { 0xff0e1006, 0xff4a5a10, 0xffc8e060, 0xfffff0c0 };
        s.shape = Shape::telephone;
        list.push_back (s);
    }
    { // 28
        auto s = makeSpace (28);
        setRoom (s, { 0.095, 0.06, 0.02 }, 0.93, 0.93, 0.93, 8000, 0.2, 0.15, 0.08);
        s.micSpacing = 0;
        s.maxOrder = 6;
        s.tailDb = -10;
        append (s.modes, plateModes (0.095, 0.06, 0.00025, steelPlateSpeed, 12000, 6.8, 0.35, 1.2, 7.2, 0.31, 0.43));
        append (s.modes, boxModes (0.095, 0.06, 0.02, 0.15, 10000, 0.3));
        s.modesDb = 0;
        s.highPassHz = 200;
        s.chunks = { { CK::bkvl, true } };
        s.palette = { 0xff14070a, 0xff8c1c2c, 0xffe8e4e0, 0xff7fd6c0 };
        s.shape = Shape::tin;
        list.push_back (s);
    }
    { // 29
        auto s = makeSpace (29);
        setRoom (s, { 0.053, 0.036, 0.015 }, 0.88, 0.88, 0.88, 6000, 0.6, 0.5, 0.25);
        s.micSpacing = 0.01;
        s.maxOrder = 6;
        s.tailDb = -30;
        append (s.modes, boxModes (0.053, 0.036, 0.015, 0.35, 16000, 1.0));
        s.modesDb = -8;
        s.highPassHz = 250;
        s.toneLowDb = -6;
        s.palette = { 0xff120a06, 0xff8a2a12, 0xfff0c040, 0xff8cc0ff };
        s.shape = Shape::matchbox;
        list.push_back (s);
    }
    return list;
}
} // namespace

const std::vector<Space>& catalogue()
{
    static const std::vector<Space> spaces = build();
    return spaces;
}

double bandCentre (int band) { return 125.0 * (double) (1 << band); }

double airAbsorptionDbPerMetre (double hz, double celsius, double humidityPercent)
{
    const double t = celsius + 273.15;
    const double tRef = 293.15, tTriple = 273.16;
    // Molar concentration of water vapour (per cent) from the relative humidity.
    const double saturation = dm::pow (10.0, -6.8346 * dm::pow (tTriple / t, 1.261) + 4.6151);
    const double h = humidityPercent * saturation;
    // Relaxation frequencies of oxygen and nitrogen.
    const double frO = 24.0 + 4.04e4 * h * (0.02 + h) / (0.391 + h);
    const double frN = dm::pow (t / tRef, -0.5) * (9.0 + 280.0 * h * dm::exp (-4.170 * (dm::pow (t / tRef, -1.0 / 3.0) - 1.0)));
    const double f2 = hz * hz;
    return 8.686 * f2
           * (1.84e-11 * std::sqrt (t / tRef)
              + dm::pow (t / tRef, -2.5)
                    * (0.01275 * dm::exp (-2239.1 / t) / (frO + f2 / frO) + 0.1068 * dm::exp (-3352.0 / t) / (frN + f2 / frN)));
}

double t60At (const Space& space, double hz)
{
    // The surfaces' T60 over log-frequency: 125 Hz -> 1 kHz -> 8 kHz, held beyond either end.
    const double octave = std::clamp (dm::log (hz / 125.0) / dm::ln2, 0.0, 6.0);
    const double walls = octave <= 3.0 ? space.t60Low + (space.t60Mid - space.t60Low) * octave / 3.0
                                       : space.t60Mid + (space.t60High - space.t60Mid) * (octave - 3.0) / 3.0;
    // Sabine: the surfaces' absorption area 0.161 V / T plus the air's 4 m V, m the air's energy
    // attenuation per metre. The volume cancels, so a large room's long surface T60 is what lets
    // the air dominate its highs.
    const double volume = space.volume();
    const double surfaces = 0.161 * volume / walls;
    const double m = airAbsorptionDbPerMetre (hz, space.celsius, space.humidity) / (10.0 * dm::log10 (dm::exp (1.0)));
    return 0.161 * volume / (surfaces + 4.0 * m * volume);
}

double bandT60 (const Space& space, int band) { return t60At (space, bandCentre (band)); }
} // namespace brakvel
