#pragma once

// Hooks for RealtimeSanitizer (clang's -fsanitize=realtime, our
// -DBRAKVEL_SANITIZE=realtime tree). Empty in every other build.
//
// BRAKVEL_NONBLOCKING marks the audio-thread entry point: everything it calls
// is then checked for allocation, locks that can block and system calls.
// BRAKVEL_ALLOCATES_BY_DESIGN opens a scope where the check is off; it belongs
// only where the design allocates on purpose (a block longer than the prepared
// size, an offline bounce), never around anything that merely happens to be slow.

#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#define BRAKVEL_REALTIME_SANITIZER 1
#endif
#endif

#ifdef BRAKVEL_REALTIME_SANITIZER
#include <sanitizer/rtsan_interface.h>
#define BRAKVEL_NONBLOCKING [[clang::nonblocking]]
#define BRAKVEL_ALLOCATES_BY_DESIGN const __rtsan::ScopedDisabler allocatesByDesign
#else
#define BRAKVEL_NONBLOCKING
#define BRAKVEL_ALLOCATES_BY_DESIGN static_assert (true)
#endif
