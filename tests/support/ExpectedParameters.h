#pragma once

// The parameters as hosts must see them: host order, IDs, names, plain ranges,
// defaults and units. Written out by hand, apart from the plug-in's table
// (source/Parameters.h), so a slip in that table shows up as a difference here.
// The unit tests check the processor against it, the host tests the built
// plug-in, the render tool's tests its options.

#include "Parameters.h"

#include <iterator>

namespace brakvel::test
{
struct ExpectedParameter
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
    const char* unit;
};

inline constexpr ExpectedParameter expectedParameters[] = {
    { "reverb", "Reverb", 0.0f, 100.0f, 50.0f, "%" },
    { "lofi", "Lo-Fi", 0.0f, 100.0f, 0.0f, "%" },
    { "input", "Input", -24.0f, 24.0f, 0.0f, "dB" },
    { "predelay", "PreDelay", 1.0f, 200.0f, 20.0f, "ms" },
    { "length", "Length", 1.0f, 100.0f, 100.0f, "%" },
    { "width", "Width", 0.0f, 100.0f, 100.0f, "%" },
    { "preamp", "Preamp", 0.0f, 24.0f, 0.0f, "dB" },
    { "noise", "Noise", 0.0f, 100.0f, 0.0f, "%" },
    { "flutter", "Flutter", 0.0f, 100.0f, 0.0f, "%" },
    // one item per space of the catalogue (its count is checked by the catalogue's tests)
    { "space", "Space", 0.0f, (float) (numSpaces - 1), 0.0f, "" },
    { "output", "Output", -24.0f, 24.0f, 0.0f, "dB" },
};

// How many parameters a host sees from the plug-in (the host adds its bypass after them).
inline constexpr int expectedParameterCount = (int) std::size (expectedParameters);
} // namespace brakvel::test
