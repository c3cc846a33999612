# Our own targets build with JUCE's recommended warning set and zero warnings.
function(brakvel_warnings target)
    target_link_libraries(${target} PRIVATE
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # -Wredundant-decls fires inside JUCE's own headers with g++ 12 (juce_core's
        # system includes); it says nothing about our code.
        target_compile_options(${target} PRIVATE -Wno-redundant-decls)
        # g++ 12 reports -Wdangling-pointer inside JUCE 7.0.5's ListenerList (a false
        # positive in the framework's module code compiled into our targets).
        target_compile_options(${target} PRIVATE -Wno-dangling-pointer)
    endif()
endfunction()
