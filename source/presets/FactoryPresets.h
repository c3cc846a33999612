// The factory presets: the one list from which the build writes the LV2 presets
// and the .vstpreset files (tools/presets), brakvel-render applies --preset, and
// the tests check all three. Each preset is a whole state block (every parameter
// set), as a host stores it; the plug-in's own program list stays "Default".
//
// Plain C++ without the framework, so the build's preset writer compiles it alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brakvel
{
// Every value is one the parameter keeps exactly through its normalised range
// (plain -> 0...1 -> plain in single precision: 30 comes back as 30.000002, 32
// as 32), so a host that restores a preset and saves it again stores the
// preset's own block; the tests check it.
struct FactoryPreset
{
    const char* name; // shown in the host's preset menu
    const char* purpose; // one line for the documentation and --list-presets

    // plain values, in the parameters' units; space is the catalogue index
    float reverb, lofi, input, predelay, length, width, preamp, noise, flutter;
    int space;
    float output;
};

// clang-format off
inline constexpr FactoryPreset factoryPresets[] = {
    //  name                   purpose                                                    reverb lofi input predelay length width preamp noise flutter space output
    { "Lo-Fi Cassette Plate",  "a worn tape plate for vocals and keys",                    35.0f, 45.0f, 0.0f,  15.0f,  70.0f,  90.0f, 3.0f,  8.0f, 35.0f, 11, -1.0f },
    { "Telephone Booth",       "a voice down a bad line, narrow and driven",               62.0f, 80.0f, 0.0f,   5.0f, 100.0f,  20.0f, 9.0f,  4.0f,  0.0f, 27, -3.0f },
    { "Wide Ambient Wash",     "pads and guitars that hang in the air",                    70.0f, 10.0f, 0.0f,  60.0f, 100.0f, 100.0f, 0.0f,  0.0f, 20.0f,  1, -2.0f },
    { "Drum Room",             "short, thick body for a drum bus",                         32.0f,  0.0f, 0.0f,   8.0f,  60.0f,  80.0f, 4.0f,  0.0f,  0.0f, 14,  0.0f },
    { "Vocal Booth",           "a close, warm room under a dry vocal",                     25.0f,  0.0f, 0.0f,  12.0f, 100.0f,  70.0f, 0.0f,  0.0f,  0.0f, 16,  0.0f },
    { "Dusty Hall",            "the room sound of an old record",                          40.0f, 32.0f, 0.0f,  25.0f, 100.0f, 100.0f, 2.0f,  5.0f, 16.0f,  4, -1.0f },
    { "Subway Busker",         "street-performance air for acoustic instruments",          45.0f,  0.0f, 0.0f,  30.0f, 100.0f, 100.0f, 0.0f,  0.0f, 10.0f,  5, -1.0f },
    { "Hangar Snare",          "a big, shortened hall on snares and claps",                35.0f,  0.0f, 0.0f,  40.0f,  45.0f, 100.0f, 6.0f,  0.0f,  0.0f,  3,  0.0f },
    { "Shipyard Drone",        "a dark, endless wash for drones and sound design",         85.0f, 20.0f, 0.0f, 118.0f, 100.0f, 100.0f, 0.0f,  0.0f, 25.0f,  2, -4.0f },
    { "Silo Shimmer",          "a ringing, spiralling tail for lead lines",                50.0f,  0.0f, 0.0f,  50.0f, 100.0f, 100.0f, 0.0f,  0.0f, 40.0f,  6, -2.0f },
    { "Reservoir Dub",         "a late, dark bloom for dub sends",                         55.0f, 25.0f, 0.0f, 180.0f, 100.0f,  90.0f, 0.0f,  0.0f,  0.0f,  7, -2.0f },
    { "Skate Bowl Slap",       "slap and roll for guitars",                                35.0f,  0.0f, 0.0f,  20.0f, 100.0f,  80.0f, 0.0f,  0.0f,  0.0f,  9,  0.0f },
    { "Alley Clap",            "claps and snaps out under the open sky",                   40.0f,  0.0f, 0.0f,  10.0f,  80.0f, 100.0f, 0.0f,  0.0f,  0.0f, 10,  0.0f },
    { "Container Boom",        "a metallic boom for kicks and toms",                       40.0f,  0.0f, 0.0f,   1.0f,  70.0f,  65.0f, 10.0f, 0.0f,  0.0f, 13, -3.0f },
    { "Bathroom Demo",         "the bedroom-demo vocal, sung in the tiled bathroom",       35.0f, 35.0f, 0.0f,   3.0f, 100.0f,  65.0f, 2.0f,  6.0f, 20.0f, 17,  0.0f },
    { "Closet Mumble",         "muffled parts from the next room",                         45.0f, 20.0f, 0.0f,   5.0f, 100.0f,  50.0f, 0.0f,  0.0f,  0.0f, 18,  0.0f },
    { "Spring Amp Drip",       "surf-guitar drip from a small amp",                        40.0f, 20.0f, 0.0f,   2.0f, 100.0f,  40.0f, 12.0f, 0.0f,  0.0f, 21, -4.0f },
    { "Broken Walkman",        "wobbling, hissy tape for loops and samples",               32.0f, 70.0f, 0.0f,  10.0f,  60.0f,  70.0f, 6.0f, 16.0f, 80.0f, 20, -2.0f },
    { "Glass Bell",            "a singing ring on plucks and percussion",                  50.0f,  0.0f, 0.0f,  30.0f, 100.0f, 100.0f, 0.0f,  0.0f,  0.0f, 26, -1.0f },
    { "Matchbox Radio",        "a tiny, mono, overdriven radio",                           70.0f, 65.0f, -6.0f,  1.0f, 100.0f,   0.0f, 8.0f, 10.0f,  5.0f, 29,  0.0f },
};
// clang-format on

inline constexpr int numFactoryPresets = (int) (sizeof (factoryPresets) / sizeof (factoryPresets[0]));

// The preset's plain value of a parameter, by ID; false for an unknown ID.
bool presetValue (const FactoryPreset& preset, const std::string& parameterId, float& value);

// The preset as the plug-in's state block: "VC2!", the XML's length, the XML
// document on one line (every parameter, in the order a fresh tree holds them),
// a 0 byte.
std::vector<std::uint8_t> presetStateBlock (const FactoryPreset& preset);

// A file and URI name: "Lo-Fi Cassette Plate" -> "lo-fi-cassette-plate".
std::string presetSlug (const FactoryPreset& preset);

// The preset of that name (any case, '_' for ' ') or slug; nullptr if none.
const FactoryPreset* findFactoryPreset (const std::string& name);
} // namespace brakvel
