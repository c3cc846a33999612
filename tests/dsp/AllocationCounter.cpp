/*
 * Tallies heap requests and releases between the construction and destruction of a
 * ScopedAllocationCount, on the thread that built it. The replaced entry points first pass through
 * a note function, which tests the flag, then forward to the real allocator through the raw
 * helpers. The constructor zeroes the shared totals and raises the flag, tally() reads them, and
 * the destructor lowers the flag. Because the totals are process-wide while the flag is per
 * thread, scopes must not overlap, neither nested nor on two threads.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

// Replaces the global allocation functions for the whole dsp test binary. They
// stay as cheap as the allocator underneath: one thread-local flag check, and
// one relaxed increment only on the thread that armed the counter.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BRAKVEL_COUNT_C_ALLOCATOR 0 // the sanitizers own malloc; leave it to them
#elif defined(__GLIBC__)
#define BRAKVEL_COUNT_C_ALLOCATOR 1
#else
// Without glibc's private entry points there is nothing to forward to, so malloc and its relatives
// stay untouched and just operator new and delete are counted.
#define BRAKVEL_COUNT_C_ALLOCATOR 0
#endif

namespace
{
// Plain constant initialisation matters here: the flag is read inside malloc, possibly before any
// constructor in the binary has run.
thread_local bool countingThisThread = false;
// Relaxed order is enough for both totals, since no other data is published through them.
std::atomic<std::int64_t> allocationCount { 0 };
std::atomic<std::int64_t> deallocationCount { 0 };

inline void noteAllocation() noexcept
{
    if (countingThisThread)
        allocationCount.fetch_add (1, std::memory_order_relaxed);
}

inline void noteDeallocation (void* pointer) noexcept
{
    // Freeing or deleting null is a legal no-op, so it must not appear as a release in the tally.
    if (countingThisThread && pointer != nullptr)
        deallocationCount.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

#if BRAKVEL_COUNT_C_ALLOCATOR
#include <malloc.h>
#include <unistd.h>

// glibc's own entry points, so the replacements below can forward without recursion.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);
extern "C" void __libc_free (void*);

extern "C" void* malloc (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size) noexcept
{
    noteAllocation();
    // Count and size are passed on unmultiplied, which leaves the overflow check on their product
    // to glibc.
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* pointer, std::size_t size) noexcept
{
    // A resize counts as one allocation, even if the block stays where it is, and adds nothing to
    // the deallocations.
    noteAllocation();
    return __libc_realloc (pointer, size);
}

extern "C" void free (void* pointer) noexcept
{
    noteDeallocation (pointer);
    __libc_free (pointer);
}

// The aligned entry points too: FFT libraries allocate their scratch through them.
extern "C" int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    // A power of two shares no bit with the number below it: 16 & 15 is 0 and passes, 24 & 23 is
    // 16 and is refused. A refused call returns before the note, so it is not counted, whereas one
    // that runs out of memory is. Both leave *result untouched.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    noteAllocation();
    auto* pointer = __libc_memalign (alignment, size);

    if (pointer == nullptr)
        return ENOMEM;

    *result = pointer;
    return 0;
}

extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

extern "C" void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

extern "C" void* valloc (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign ((std::size_t) sysconf (_SC_PAGESIZE), size);
}

namespace
{
// operator new is counted here, so it goes straight to glibc and is not counted twice.
inline void* rawAllocate (std::size_t size) noexcept { return __libc_malloc (size == 0 ? 1 : size); }
inline void* rawAllocateAligned (std::size_t size, std::size_t alignment) noexcept
{
    // A zero size becomes one full alignment unit, so null from here can mean failure and nothing
    // else.
    return __libc_memalign (alignment, size == 0 ? alignment : size);
}
// Bypasses the replaced free above, because release() has already noted the pointer.
inline void rawFree (void* pointer) noexcept { __libc_free (pointer); }
} // namespace
#else
namespace
{
// malloc (0) may return null, which allocateOrThrow would take for exhaustion, so at least one
// byte is requested.
inline void* rawAllocate (std::size_t size) noexcept { return std::malloc (size == 0 ? 1 : size); }
inline void* rawAllocateAligned (std::size_t size, std::size_t alignment) noexcept
{
    // aligned_alloc wants a size that is a multiple of the alignment
    const auto rounded = (size + alignment - 1) / alignment * alignment;
    // For 100 bytes at alignment 64 the rounding gives 163 / 64 * 64 = 128. Size 0 rounds to 0 and
    // is raised to 64.
    return std::aligned_alloc (alignment, rounded == 0 ? alignment : rounded);
}
inline void rawFree (void* pointer) noexcept { std::free (pointer); }
} // namespace
#endif

namespace
{
void* allocateOrThrow (std::size_t size)
{
    // Noted before the attempt, so a request that ends in bad_alloc is counted too.
    noteAllocation();

    if (auto* pointer = rawAllocate (size))
        return pointer;

    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();

    if (auto* pointer = rawAllocateAligned (size, static_cast<std::size_t> (alignment)))
        return pointer;

    throw std::bad_alloc();
}

// One path serves the delete forms below: plain and aligned blocks come from the same C allocator,
// whose free needs neither size nor alignment.
void release (void* pointer) noexcept
{
    noteDeallocation (pointer);
    rawFree (pointer);
}
} // namespace

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    // Failure is reported as null here; going through allocateOrThrow would throw out of a
    // noexcept function and terminate.
    return rawAllocate (size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return rawAllocate (size);
}

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return rawAllocateAligned (size, static_cast<std::size_t> (alignment));
}

void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return rawAllocateAligned (size, static_cast<std::size_t> (alignment));
}

void operator delete (void* pointer) noexcept { release (pointer); }
void operator delete[] (void* pointer) noexcept { release (pointer); }
void operator delete (void* pointer, std::size_t) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::size_t) noexcept { release (pointer); }
void operator delete (void* pointer, std::align_val_t) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::align_val_t) noexcept { release (pointer); }
void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept { release (pointer); }
void operator delete (void* pointer, const std::nothrow_t&) noexcept { release (pointer); }
void operator delete[] (void* pointer, const std::nothrow_t&) noexcept { release (pointer); }
void operator delete (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { release (pointer); }

namespace brakvel::test
{
ScopedAllocationCount::ScopedAllocationCount() noexcept
{
    allocationCount = 0;
    deallocationCount = 0;
    // Armed last, so counting starts from totals that are already zero.
    countingThisThread = true;
}

// The totals are kept and stay in place until the next scope resets them.
ScopedAllocationCount::~ScopedAllocationCount() noexcept { countingThisThread = false; }

AllocationTally ScopedAllocationCount::tally() const noexcept
{
    // Reading does not stop or reset the count, so tally() can be called repeatedly within one
    // scope.
    return { allocationCount.load (std::memory_order_relaxed), deallocationCount.load (std::memory_order_relaxed) };
}

// Lets a test find out at run time whether a zero tally also covers direct malloc calls or just
// operator new.
bool countsCAllocator() noexcept { return BRAKVEL_COUNT_C_ALLOCATOR != 0; }
} // namespace brakvel::test
