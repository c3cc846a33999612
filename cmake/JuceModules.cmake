# JUCE's module sources are INTERFACE sources of juce::<module>: every target
# that links a module compiles it again. Each of our JUCE configurations
# compiles the modules once, in one static library, and hands the headers and
# settings on to its users without the sources.

# The modules named and every module they depend on, as juce::<module> targets.
function(brakvel_juce_module_closure out_var)
    set(pending ${ARGN})
    set(found "")
    while(pending)
        list(POP_FRONT pending module)
        if(module IN_LIST found)
            continue()
        endif()
        list(APPEND found ${module})
        get_target_property(dependencies juce::${module} INTERFACE_LINK_LIBRARIES)
        foreach(dependency IN LISTS dependencies)
            # the framework names a module's dependencies without the namespace
            if(dependency MATCHES "^(juce::)?(juce_[a-z_0-9]+)$" AND TARGET juce::${CMAKE_MATCH_2})
                list(APPEND pending ${CMAKE_MATCH_2})
            endif()
        endforeach()
    endwhile()
    set(${out_var} ${found} PARENT_SCOPE)
endfunction()

# brakvel_compile_juce_modules(<target> <module>...)
#   Compiles the modules (linked privately, so their sources stay in <target>)
#   and lets <target>'s users see the include paths and each module's own
#   definitions (JUCE_MODULE_AVAILABLE_*, which client code and the framework's
#   wrappers test), for the modules named and those they depend on. May be
#   called again on the same target to add modules.
function(brakvel_compile_juce_modules target)
    brakvel_juce_module_closure(modules ${ARGN})
    foreach(module IN LISTS ARGN)
        target_link_libraries(${target} PRIVATE juce::${module})
    endforeach()
    foreach(module IN LISTS modules)
        target_compile_definitions(${target} INTERFACE $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
        brakvel_quiet_framework_sources(juce::${module})
    endforeach()
    get_target_property(exported ${target} BRAKVEL_EXPORTS_INCLUDES)
    if(NOT exported)
        target_include_directories(${target} INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
        set_target_properties(${target} PROPERTIES BRAKVEL_EXPORTS_INCLUDES TRUE)
    endif()
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction()

# The modules in the configuration of a host and a command-line tool: the
# render tool's host kit and the host-level tests load the built plug-ins
# through them, and the asset generator draws and writes its files with them.
# One compile serves all three (the plug-in's own configuration is BrakvelCore's).
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)
add_library(BrakvelHostJuce STATIC)
target_compile_features(BrakvelHostJuce PUBLIC cxx_std_17)
target_compile_definitions(BrakvelHostJuce PUBLIC
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_VST=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=1
    # the formats users have; Debian's JUCE decodes them with the system libraries
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    # the render loop pumps the message thread while the render thread works
    JUCE_MODAL_LOOPS_PERMITTED=1)
brakvel_compile_juce_modules(BrakvelHostJuce juce_audio_processors juce_audio_formats juce_dsp juce_gui_extra)
target_link_libraries(BrakvelHostJuce
    PRIVATE
        # Debian's JUCE decodes PNG and JPEG with the system libraries
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    PUBLIC
        PkgConfig::BRAKVEL_CODECS
        PNG::PNG
        JPEG::JPEG
        ZLIB::ZLIB)
