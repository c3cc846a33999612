# Our own targets build with JUCE's recommended warning set and zero warnings.
function(brakvel_warnings target)
    target_link_libraries(${target} PRIVATE
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)
endfunction()

# The framework's own sources compiled into our targets (the modules, the
# plug-in client's utilities) are not ours to fix: with g++ 12 JUCE 7.0.5's
# module code trips -Wredundant-decls (juce_core's system includes) and
# -Wdangling-pointer (a false positive in its ListenerList); with the
# sanitizers' clang, -Wdeprecated-literal-operator (its Grid's literals),
# -Wdeprecated-declarations (its stable sorts, through g++ 12's library) and
# -Wshadow-uncaptured-local (a lambda in its AudioProcessorValueTreeState).
# A source's own options come after its target's, so these follow the framework's flags and
# silence them for its files alone. A module's source includes its header in
# its own way, so it never takes our targets' precompiled headers.
function(brakvel_quiet_framework_sources)
    set(sources "")
    foreach(library IN LISTS ARGN)
        get_target_property(library_sources ${library} INTERFACE_SOURCES)
        if(library_sources)
            list(APPEND sources ${library_sources})
        endif()
    endforeach()
    list(FILTER sources INCLUDE REGEX "\\.(c|cpp|mm)$")
    if(NOT sources)
        return()
    endif()
    set_source_files_properties(${sources} DIRECTORY "${PROJECT_SOURCE_DIR}"
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set_source_files_properties(${sources} DIRECTORY "${PROJECT_SOURCE_DIR}"
            PROPERTIES COMPILE_OPTIONS "-Wno-redundant-decls;-Wno-dangling-pointer")
    elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        set_source_files_properties(${sources} DIRECTORY "${PROJECT_SOURCE_DIR}"
            PROPERTIES COMPILE_OPTIONS "-Wno-deprecated-literal-operator;-Wno-deprecated-declarations;-Wno-shadow-uncaptured-local")
    endif()
endfunction()
