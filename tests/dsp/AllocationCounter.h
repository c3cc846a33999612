#pragma once

#include <cstdint>

namespace brakvel::test
{
// Heap traffic seen on one thread.
struct AllocationTally
{
    std::int64_t allocations = 0;
    std::int64_t deallocations = 0;
};

// Counts every allocation and deallocation made by the calling thread while it
// lives (global operator new/delete in all their forms, and, outside sanitizer
// builds, the C allocator that juce::HeapBlock uses). Other threads are not
// counted: the convolution's own background thread may allocate freely.
class ScopedAllocationCount
{
public:
    ScopedAllocationCount() noexcept;
    ~ScopedAllocationCount() noexcept;

    AllocationTally tally() const noexcept;

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;
};

// True when the C allocator (malloc, calloc, realloc, the aligned forms and free)
// is observed as well as operator new.
bool countsCAllocator() noexcept;
} // namespace brakvel::test
