#pragma once

namespace brakvel
{
// The samples a stage works out its per-sample values (gains, delays, driven
// samples) for at a time, before it runs over them: arrays of this length live
// on the stack, and a loop over one runs several samples at once.
inline constexpr int runLength = 64;
} // namespace brakvel
