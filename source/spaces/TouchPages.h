#pragma once

#include <cstddef>

namespace brakvel
{
// Writes one value into every page of a fresh allocation, so that the system
// maps its pages on the thread that builds the engine. Left untouched, the
// first write to each page (a page fault) would fall to whichever thread gets
// there first, the audio thread included.
inline void touchPages (float* data, size_t count) noexcept
{
    constexpr size_t floatsPerPage = 4096 / sizeof (float);
    volatile float* pages = data;

    for (size_t i = 0; i < count; i += floatsPerPage)
        pages[i] = 0.0f;

    if (count > 0)
        pages[count - 1] = 0.0f;
}
} // namespace brakvel
