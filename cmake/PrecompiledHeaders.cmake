# Most of a compile of one of our sources is the framework's headers: each of
# the module headers below takes seconds to parse, and our files are small.
# The targets with several sources precompile the headers they all include
# once per target (the compile options of a target and its header must agree).
option(BRAKVEL_PRECOMPILE_HEADERS "Precompile the framework's headers for our targets (with g++)" ON)

# The module headers each kind of target includes.
set(BRAKVEL_PLUGIN_HEADERS <juce_audio_processors/juce_audio_processors.h> <juce_dsp/juce_dsp.h>)
set(BRAKVEL_HOST_HEADERS <juce_audio_processors/juce_audio_processors.h> <juce_audio_formats/juce_audio_formats.h>)
set(BRAKVEL_DRAWING_HEADERS <juce_graphics/juce_graphics.h> <juce_audio_formats/juce_audio_formats.h>)

# brakvel_precompile_headers(<target> <header>...)
#   Only with g++: the sanitizers' clang 22, reading g++ 12's library with
#   delayed template parsing, misreads the library's own __is_pointer template
#   as its built-in trait in an instantiation that comes from a precompiled header.
function(brakvel_precompile_headers target)
    if(BRAKVEL_PRECOMPILE_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_precompile_headers(${target} PRIVATE ${ARGN})
    endif()
endfunction()
