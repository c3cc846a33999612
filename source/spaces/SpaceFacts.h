// The thirty spaces in the order the plug-in offers them: the one list that the plug-in,
// the asset generator (tools/assetgen), the build's resource list (cmake/Assets.cmake
// reads the first line of each row) and the tests all read.
//
// The file facts describe the WAV file the generator writes and the plug-in embeds: the
// generator refuses to write a file whose channels, rate, bits, frames or byte count
// differ from its row.
#pragma once

#include <cstdint>

namespace brakvel
{
struct SpaceFacts
{
    const char* name; // shown in the editor and the host
    const char* wavFile; // the impulse response
    const char* pictureFile; // the editor's picture of the space
    int pictureSide; // the picture is square, this many pixels a side
    int channels;
    int sampleRate;
    int bits;
    int frames;
    std::uint64_t bytes; // the whole WAV file, extra chunks included
    const char* character; // one line for the documentation
};

constexpr int numSpaces = 30;

// Keep each row's first line as it is: name, WAV file and picture file in quotes, in this
// order (cmake/Assets.cmake reads them from there).
inline constexpr SpaceFacts spaceFacts[numSpaces] = {
    { "Shallow Cave", "ir_00.wav", "Shallow_Cave.png", 1200, 2, 44100, 24, 52446, 314720,
      "low rocky ceiling, close uneven reflections, dusky one-second tail" },
    { "Glacier Cathedral", "ir_01.wav", "Glacier_Cathedral.png", 1024, 2, 48000, 24, 173557, 1043862,
      "vast, glassy and bright; an icy bloom that hangs for seconds" },
    { "Abandoned Shipyard", "ir_02.wav", "Abandoned_Shipyard.png", 1024, 2, 48000, 24, 421596, 2529620,
      "enormous rusting shed; slow slap-back echoes and a dark, endless wash" },
    { "Airship Hangar", "ir_03.wav", "Airship_Hangar.png", 1024, 2, 44100, 24, 97419, 584558,
      "huge and airy; a bright, even bloom approaching three seconds" },
    { "Desert Church Hall", "ir_04.wav", "Desert_Church_Hall.png", 1024, 2, 44100, 16, 75259, 301080,
      "warm adobe and plaster; a soft, rounded hall with dry highs" },
    { "Flooded Subway Platform", "ir_05.wav", "Flooded_Subway_Platform.png", 1024, 2, 44100, 24, 93981, 563930,
      "tiled tunnel over still water; splashy flutter and a long, wet tail" },
    { "Empty Grain Silo", "ir_06.wav", "Empty_Grain_Silo.png", 1024, 2, 44100, 24, 128551, 771350,
      "tall concrete cylinder; a ringing flutter that spirals up into a long tail" },
    { "Old Water Reservoir", "ir_07.wav", "Old_Water_Reservoir.png", 1024, 2, 44100, 24, 74046, 444320,
      "damp brick vaults and columns; diffuse, dark and mysterious" },
    { "Concrete Stadium Tunnel", "ir_08.wav", "Concrete_Stadium_Tunnel.png", 1024, 2, 44100, 24, 100363, 602222,
      "long concrete corridor; hard slap from the far end, two-second tail" },
    { "Graffiti Skate Bowl", "ir_09.wav", "Graffiti_Skate_Bowl.png", 1024, 2, 44100, 24, 66365, 398308,
      "open-air concrete bowl; focused flutter rolling round the curve" },
    { "Brick Alleyway", "ir_10.wav", "Brick_Alleyway.png", 1024, 2, 48000, 24, 90000, 541806,
      "narrow alley under the open sky; quick flutter between brick walls" },
    { "Rooftop Atrium", "ir_11.wav", "Rooftop_Atrium.png", 1024, 2, 44100, 24, 63009, 378098,
      "glass and stone under a skylight; clear, bright, medium hall" },
    { "Railway Car Interior", "ir_12.wav", "Railway_Car_Interior.png", 1024, 2, 96000, 24, 129690, 779898,
      "upholstered carriage; short, boxy and intimate with a window glint" },
    { "Cargo Container", "ir_13.wav", "Cargo_Container.png", 1024, 2, 44100, 24, 65497, 393026,
      "corrugated steel box; boomy, metallic and ringing" },
    { "Boiler Room", "ir_14.wav", "Boiler_Room.png", 1024, 2, 44100, 24, 32746, 196520,
      "cramped iron and pipework; short, thick and rumbly" },
    { "Maintenance Shaft", "ir_15.wav", "Maintenance_Shaft.png", 1024, 2, 44100, 24, 87501, 525050,
      "narrow vertical shaft; tight metallic flutter climbing into a long decay" },
    { "Vinyl Listening Booth", "ir_16.wav", "Vinyl_Listening_Booth.png", 1024, 2, 44100, 24, 23620, 141764,
      "small wood-panelled booth; warm, close and gently damped" },
    { "Motel Bathroom", "ir_17.wav", "Motel_Bathroom.png", 1024, 2, 44100, 24, 43743, 262630,
      "hard tiles all round; bright, splashy and small" },
    { "Carpeted Closet", "ir_18.wav", "Carpeted_Closet.png", 1024, 2, 48000, 24, 61114, 366728,
      "coats and carpet; tiny, muffled and dark" },
    { "Foam Whisper Room", "ir_19.wav", "Foam_Whisper_Room.png", 1024, 2, 48000, 24, 92145, 552914,
      "acoustic foam everywhere; almost dead, a faint dark halo" },
    { "Cardboard Box Fort", "ir_20.wav", "Cardboard_Box_Fort.png", 1024, 2, 44100, 24, 17193, 103202,
      "a den of cardboard boxes; papery, warm and very short" },
    { "Shoe Box Practice Amp", "ir_21.wav", "Shoe_Box_Practice_Amp.png", 1024, 2, 48000, 24, 188953, 1133798,
      "little amp's spring tank; boingy drip through a small speaker box" },
    { "Coffee Can Echo", "ir_22.wav", "Coffee_Can_Echo.png", 1024, 1, 44100, 24, 105344, 316076,
      "steel can; a hollow tube honk with a metallic shimmer ringing on" },
    { "Metal Lunch Pail", "ir_23.wav", "Metal_Lunch_Pail.png", 1024, 1, 44100, 24, 88200, 264644,
      "tinny steel box; clanky panel ring over a cramped boxy cavity" },
    { "Plastic Bucket", "ir_24.wav", "Plastic_Bucket.png", 1024, 2, 48000, 24, 100134, 600848,
      "hollow plastic tub; a dull, woody boom with a short knock" },
    { "Ceramic Pitcher", "ir_25.wav", "Ceramic_Pitcher.png", 1024, 1, 44100, 24, 176400, 529244,
      "glazed stoneware jug; a rounded bell tone over a hollow neck resonance" },
    { "Glass Vase", "ir_26.wav", "Glass_Vase.png", 1024, 1, 44100, 24, 220500, 661544,
      "tall glass vase; a pure, singing ring that shimmers for seconds" },
    { "Tin Can Telephone", "ir_27.wav", "Tin_Can_Telephone.png", 1024, 2, 44100, 24, 2313, 14056,
      "two cans and a string; a short, nasal, band-limited honk" },
    { "Altoids Tin", "ir_28.wav", "Altoids_Tin.png", 1024, 1, 44100, 24, 352800, 1058518,
      "pocket mint tin; a bright, glittering metallic ring that lingers" },
    { "Matchbox Chamber", "ir_29.wav", "Matchbox_Chamber.png", 1024, 2, 48000, 24, 80572, 483476,
      "a doll's-house echo chamber; papery, nasal and high-pitched, quickly gone" },
};

constexpr bool isValidSpaceIndex (int index) noexcept { return index >= 0 && index < numSpaces; }
} // namespace brakvel
