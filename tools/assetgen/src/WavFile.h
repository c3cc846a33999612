// RIFF/WAVE writer with exact file sizes: the audio is 16/24-bit PCM, and the bytes the
// catalogue asks for beyond the canonical 44-byte header are made up with real chunks
// (JUNK/junk filler, cue points, an INFO list, a broadcast extension and our own markers).
#pragma once

#include "Catalogue.h"
#include "Synth.h"

#include <cstdint>
#include <string>
#include <vector>

namespace brakvel
{
struct PlannedChunk
{
    std::string id; // four characters
    std::vector<std::uint8_t> payload;
    bool afterData = false;
    bool beforeFormat = false;

    std::int64_t bytesInFile() const { return 8 + (std::int64_t) payload.size() + (std::int64_t) (payload.size() & 1); }
};

struct WavLayout
{
    int formatExtraBytes = 0; // the fmt chunk grows from 16 to 16 + this (2, 4 or 6) for tiny differences
    std::vector<PlannedChunk> chunks;
};

/** Chooses the extra chunks for a space so that the file is exactly space.totalBytes long.
    Follows space.chunks (dropping or shrinking entries when they can't fit). Throws
    std::runtime_error when no layout can reach the size. */
WavLayout planLayout (const Space& space, const std::vector<Marker>& markers);

/** Plain rounding to the nearest integer step, clamped to the sample format's range. */
std::int32_t quantise (double value, int bits);

/** The complete file. channels.size() must equal space.channels, each with space.frames values. */
std::vector<std::uint8_t> buildWav (const Space& space, const std::vector<std::vector<double>>& channels,
                                    const std::vector<Marker>& markers);

struct RiffChunk
{
    std::string id;
    std::int64_t offset = 0; // of the chunk header
    std::uint32_t size = 0; // payload size as declared
};

/** Walks a RIFF/WAVE file's chunks, checking every size and pad byte. Throws std::runtime_error
    describing the first structural fault. */
std::vector<RiffChunk> walkRiff (const std::uint8_t* data, std::size_t size);

std::uint32_t readLE32 (const std::uint8_t* p);
std::uint16_t readLE16 (const std::uint8_t* p);
} // namespace brakvel
