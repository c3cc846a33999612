# JUCE's module sources are INTERFACE sources of juce::<module>: every target
# that links a module compiles it, and every module it depends on, again.
# Brakvel compiles each module once: BrakvelJuce holds every module the
# plug-in, the tools and the tests share, compiled with the plug-in's settings;
# the two targets that need juce_audio_processors in their own way compile just
# that module (and, for the plug-in, the device and player modules) on top of it:
#   BrakvelCore       the plug-in's shared code: no plug-in hosting
#   BrakvelHostJuce   the host kit, the host-level tests: VST3 and LV2 hosting

# The modules named and every module they depend on.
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
            brakvel_juce_module_name("${dependency}" name)
            if(name)
                list(APPEND pending ${name})
            endif()
        endforeach()
    endwhile()
    set(${out_var} ${found} PARENT_SCOPE)
endfunction()

# The module a link item names (juce_core or juce::juce_core), or "" when it is
# not a module (the framework's header-only helpers such as juce_vst3_headers).
function(brakvel_juce_module_name item out_var)
    set(name "")
    # (the match is read in a second step: a condition's variables are expanded before it runs)
    if(item MATCHES "^(juce::)?(juce_[a-z_0-9]+)$")
        set(candidate ${CMAKE_MATCH_2})
        if(TARGET juce::${candidate})
            get_target_property(module_path juce::${candidate} INTERFACE_JUCE_MODULE_PATH)
            if(module_path)
                set(name ${candidate})
            endif()
        endif()
    endif()
    set(${out_var} "${name}" PARENT_SCOPE)
endfunction()

# BrakvelJuceAlone_<module>: juce::<module> without the modules it depends on
# (its sources, include paths, definitions and system libraries only), for a
# target that already links those modules compiled elsewhere.
function(brakvel_juce_module_alone module out_var)
    set(alone BrakvelJuceAlone_${module})
    if(NOT TARGET ${alone})
        add_library(${alone} INTERFACE)
        foreach(property INTERFACE_SOURCES INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS
                         INTERFACE_COMPILE_FEATURES INTERFACE_COMPILE_OPTIONS)
            get_target_property(value juce::${module} ${property})
            if(value)
                set_property(TARGET ${alone} PROPERTY ${property} "${value}")
            endif()
        endforeach()
        get_target_property(links juce::${module} INTERFACE_LINK_LIBRARIES)
        set(kept "")
        foreach(link IN LISTS links)
            brakvel_juce_module_name("${link}" name)
            if(NOT name)
                list(APPEND kept "${link}")
            endif()
        endforeach()
        set_property(TARGET ${alone} PROPERTY INTERFACE_LINK_LIBRARIES "${kept}")
    endif()
    set(${out_var} ${alone} PARENT_SCOPE)
endfunction()

# brakvel_compile_juce_modules(<target> [ALONE] <module>...)
#   Compiles the modules into <target> (linked privately, so their sources stay
#   in <target>) and lets <target>'s users see the include paths and each
#   module's own definitions (JUCE_MODULE_AVAILABLE_*, which client code and
#   the framework's wrappers test). With ALONE, the modules' dependencies are
#   not compiled: <target> links a library that holds them (BrakvelJuce).
#   May be called again on the same target to add modules.
function(brakvel_compile_juce_modules target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "ALONE" "" "")
    set(named ${ARG_UNPARSED_ARGUMENTS})
    if(ARG_ALONE)
        set(modules ${named})
        foreach(module IN LISTS named)
            brakvel_juce_module_alone(${module} alone)
            target_link_libraries(${target} PRIVATE ${alone})
        endforeach()
    else()
        brakvel_juce_module_closure(modules ${named})
        foreach(module IN LISTS named)
            target_link_libraries(${target} PRIVATE juce::${module})
        endforeach()
    endif()
    foreach(module IN LISTS modules)
        target_compile_definitions(${target} INTERFACE $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
        # the framework's headers as system headers in the users' code: their
        # warnings are the framework's, ours stay visible
        target_include_directories(${target} SYSTEM INTERFACE $<TARGET_PROPERTY:juce::${module},INTERFACE_INCLUDE_DIRECTORIES>)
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

# brakvel_add_juce_libraries(<plugin> <settings>...)
#   Called once the plug-in's shared-code target <plugin> exists: BrakvelJuce
#   (the shared modules, with the plug-in's definitions and <settings>) and
#   BrakvelHostJuce (the hosting configuration on top of it).
function(brakvel_add_juce_libraries plugin)
    # Every module but juce_audio_processors and what builds on it. Their code
    # reads none of the settings in which the plug-in and a host differ (the
    # plug-in formats hosted); what they read of the plug-in's own definitions
    # (its name for accessibility) is the same for every user.
    add_library(BrakvelJuce STATIC)
    target_compile_features(BrakvelJuce PUBLIC cxx_std_17)
    target_compile_definitions(BrakvelJuce
        PUBLIC ${ARGN}
        PRIVATE $<TARGET_PROPERTY:${plugin},COMPILE_DEFINITIONS>)
    brakvel_compile_juce_modules(BrakvelJuce juce_gui_extra juce_dsp juce_audio_formats)
    target_link_libraries(BrakvelJuce
        PRIVATE
            # Debian's JUCE decodes PNG and JPEG with the system libraries, which
            # juce_add_plugin links to its own targets only
            juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        PUBLIC
            PkgConfig::BRAKVEL_CODECS)

    # The configuration of a host and a command-line tool: the render tool's
    # host kit and the host-level tests load the built plug-ins through it.
    add_library(BrakvelHostJuce STATIC)
    target_compile_definitions(BrakvelHostJuce PUBLIC
        JUCE_STANDALONE_APPLICATION=1
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_VST=0
        JUCE_PLUGINHOST_LADSPA=0
        JUCE_PLUGINHOST_LV2=1)
    target_link_libraries(BrakvelHostJuce PUBLIC BrakvelJuce)
    brakvel_compile_juce_modules(BrakvelHostJuce ALONE juce_audio_processors)
endfunction()
