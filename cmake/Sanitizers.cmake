# -DBRAKVEL_SANITIZE=thread|address|realtime instruments everything in the tree,
# JUCE's modules included (TSan needs every synchronisation point instrumented).
set(BRAKVEL_SANITIZE "" CACHE STRING "thread, address (with undefined) or realtime")

# Line tables are all a report needs; full debug information for JUCE's modules
# triples their compile time.
set(_debug $<IF:$<CXX_COMPILER_ID:Clang>,-gline-tables-only,-g1>)

if(BRAKVEL_SANITIZE STREQUAL "thread")
    set(_flags -fsanitize=thread ${_debug} -O1)
    # GCC's -Wtsan says ThreadSanitizer does not model std::atomic_thread_fence.
    # The tail's slots hand chunks between the worker and the audio thread
    # through acquire/release markers, which it does model; the one release
    # fence there (TailSegment::computeChunk) only keeps a slot's new data
    # behind its invalidated marker.
    add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-tsan>)
elseif(BRAKVEL_SANITIZE STREQUAL "address")
    set(_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer ${_debug} -O1)
elseif(BRAKVEL_SANITIZE STREQUAL "realtime")
    set(_flags -fsanitize=realtime ${_debug} -O1)
elseif(NOT BRAKVEL_SANITIZE STREQUAL "")
    message(FATAL_ERROR "BRAKVEL_SANITIZE must be thread, address or realtime")
endif()

if(DEFINED _flags)
    add_compile_options(${_flags})
    add_link_options(${_flags})
    add_compile_definitions(BRAKVEL_SANITIZED=1)
endif()
