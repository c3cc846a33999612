// The spaces: the facts chosen in the list the plug-in shares (source/spaces/spaces.csv, read
// through spaces/SpaceList.h) and the generator's own table, one row per space (Catalogue.cpp),
// of the physical description each impulse response and picture is made from.
#pragma once

#include "spaces/SpaceList.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace brakvel
{
/** Extra RIFF chunk kinds that the WAV writer can place around the audio data. */
enum class ChunkKind
{
    junkUpper, // "JUNK" filler
    junkLower, // "junk" filler
    cue, // "cue " cue-point list
    listInfo, // "LIST" with an INFO list
    bext, // "bext" broadcast extension
    qmrk, // "qmrk" our maker's text marker
    bkvl // "bkvl" our binary space record
};

struct ChunkPlan
{
    ChunkKind kind;
    bool afterData;
};

/** A damped sinusoid of the object's modal ringing. */
struct Mode
{
    double freq;
    double t60;
    double gain;
};

/** A feedback comb: a flutter echo between parallel walls, or an air column's round trip. */
struct Comb
{
    double periodMs = 0; // round-trip time; 0 = none
    double t60 = 0; // decay of the echo train
    double levelDb = -100; // level of the first echo relative to the direct sound
    double cutoffHz = 8000; // loss of highs per round trip
    bool invert = false; // open end: the reflection flips polarity
};

/** The dispersive spring of a small amplifier's reverb tank. */
struct Spring
{
    double delayMs[2] = { 0, 0 }; // round trip, per channel
    int stages = 0; // dispersion all-pass stages; 0 = none
    double coefficient = 0.6;
    double t60 = 0;
    double levelDb = -100;
    double cutoffHz = 5000;
};

enum class Shape
{
    cave,
    cathedral,
    shipyard,
    hangar,
    church,
    subway,
    silo,
    reservoir,
    tunnel,
    bowl,
    alley,
    atrium,
    carriage,
    container,
    boiler,
    shaft,
    booth,
    bathroom,
    closet,
    foam,
    boxFort,
    amp,
    can,
    pail,
    bucket,
    pitcher,
    vase,
    telephone,
    tin,
    matchbox
};

/** One row of the generator's table: what a space's response and picture are made from. */
struct Design
{
    std::string name; // the list's name for the row, checked
    int frames = 0; // the response's length
    int extraBytes = 0; // what the extra chunks add to the canonical file
    std::vector<ChunkPlan> chunks {};

    // Geometry (metres); source and receiver as fractions of the dimensions.
    std::array<double, 3> dims { 5, 5, 3 }; // width (x, stereo axis), depth (y), height (z)
    // Boundaries: pressure reflection coefficients (0 = open to the sky).
    double betaWall = 0.9, betaFloor = 0.9, betaCeiling = 0.9;
    double wallCutoffHz = 6000; // first reflections' high-frequency loss

    // Diffuse tail: T60 in seconds at 125 Hz, 1 kHz and 8 kHz of the surfaces alone; the air's
    // absorption (from its temperature and humidity) is added on top.
    double t60Low = 1, t60Mid = 1, t60High = 0.6;
    double celsius = 20, humidity = 50; // relative humidity in per cent

    std::array<double, 3> source { 0.3, 0.3, 0.4 };
    std::array<double, 3> receiver { 0.6, 0.7, 0.45 };
    double micSpacing = 0.3; // distance between the two receivers along x
    int maxOrder = 3;
    double irregularity = 0.1; // 0 = perfect box, 1 = rough cave

    double tailDb = 0; // trim of the tail level against the diffuse-field estimate
    double toneLowDb = 0; // tail spectrum at 125 Hz relative to 1 kHz
    double toneHighDb = 0; // tail spectrum at 8 kHz relative to 1 kHz
    double directDb = 0;

    Comb comb {};
    std::vector<Mode> modes {};
    double modesDb = -100; // total modal energy relative to the direct sound
    Spring spring {};

    double highPassHz = 0, lowPassHz = 0;
    int filterPasses = 1;

    // Picture
    std::array<std::uint32_t, 4> palette { 0xff000000, 0xff404040, 0xffa0a0a0, 0xffffffff }; // dark, mid, bright, accent
    Shape shape = Shape::cave;
};

/** A space: its row of the list with the generator's row for it. */
struct Space : Design
{
    int index = 0;
    std::string character;
    std::string wavFile;
    std::string pictureFile;
    int pictureSide = 1024;
    int channels = 2;
    int sampleRate = 44100;
    int bits = 24;
    std::int64_t totalBytes = 0; // canonical size plus extraBytes

    double volume() const { return dims[0] * dims[1] * dims[2]; }
    double durationSeconds() const { return (double) frames / (double) sampleRate; }
    int bytesPerSample() const { return bits / 8; }
    std::int64_t canonicalBytes() const { return 44 + (std::int64_t) frames * channels * bytesPerSample(); }
};

/** A room: its response is walls and air only (no object's modes, no spring tank). */
inline bool isRoom (const Space& s) { return s.modes.empty() && s.spring.stages <= 0; }

/** The generator's table, one row per space of the list in its order. */
const std::vector<Design>& designs();

/** The space at `index` of the list, made from `design`. Throws std::runtime_error when the
    design is not that row's (another name) or the index is not the list's. */
Space makeSpace (int index, const Design& design);

/** All spaces in plug-in order (designs() joined with the list). Throws std::runtime_error
    when the table and the list differ. */
const std::vector<Space>& catalogue();

/** Octave band centres used by the tail model and the measurements: 125 Hz .. 8 kHz. */
constexpr int numBands = 7;
double bandCentre (int band);

/** The T60 the tail model uses for a band, including air absorption. */
double bandT60 (const Space& space, int band);

/** T60 at any frequency: the surfaces' absorption area plus the air's 4 m V (Sabine). */
double t60At (const Space& space, double hz);

/** Sound absorption of air in dB per metre (ISO 9613-1, at sea-level pressure). */
double airAbsorptionDbPerMetre (double hz, double celsius, double humidityPercent);
} // namespace brakvel
