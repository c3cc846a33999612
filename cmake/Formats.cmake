# LV2 plug-in and standalone application, built from the same shared code as
# the VST3.

# Debian's JUCE defines a default JucePlugin_LV2URI (the bare product name)
# before it reads the generated JuceLV2Defines.h, so the LV2URI of
# juce_add_plugin alone would leave the binary and its Turtle files naming
# different plug-ins. Defining it here makes both use the same URI.
get_target_property(BRAKVEL_LV2_URI Brakvel JUCE_LV2URI)
target_compile_definitions(Brakvel PUBLIC
    "JucePlugin_LV2URI=\"${BRAKVEL_LV2_URI}\""
    # the standalone application plays through ALSA or JACK (loaded at run time)
    JUCE_ALSA=1
    JUCE_JACK=1)

# The standalone wrapper's window, device settings and player (compiled into the
# shared code, like every module)
brakvel_compile_juce_modules(BrakvelCore ALONE juce_audio_devices juce_audio_utils)

# JUCE's LV2 client describes the plug-in as a plain lv2:Plugin, gives its
# parameters no units, writes the scale points of `space` as normalised values
# against a plain range and the maintainer's address as a relative IRI;
# brakvel-lv2-fixup mends dsp.ttl after the client's own Turtle step wrote it.
# The units come from the parameter table (source/Parameters.h): brakvel-lv2-units reads them
# into a file (rewritten only when it changes) that the mender reads.
add_subdirectory("${PROJECT_SOURCE_DIR}/tools/lv2fixup" "${PROJECT_BINARY_DIR}/tools/lv2fixup")
set(BRAKVEL_LV2_UNITS "${PROJECT_BINARY_DIR}/tools/lv2fixup/units.txt")
add_custom_target(BrakvelLv2Units
    COMMAND brakvel-lv2-units "${BRAKVEL_LV2_UNITS}"
    BYPRODUCTS "${BRAKVEL_LV2_UNITS}"
    COMMENT "Reading the parameters' LV2 units"
    VERBATIM)
add_dependencies(Brakvel_LV2 brakvel-lv2-fixup BrakvelLv2Units)
add_custom_command(TARGET Brakvel_LV2 POST_BUILD
    COMMAND brakvel-lv2-fixup "$<TARGET_FILE_DIR:Brakvel_LV2>"
        --uri "${BRAKVEL_LV2_URI}"
        # also a doap:Project: the domain of the doap:maintainer and doap:release it is given
        --class "lv2:ReverbPlugin , doap:Project"
        --units-file "${BRAKVEL_LV2_UNITS}"
    VERBATIM)

# JUCE's LV2 client sends the host a parameter's value only when it changes
# and ignores patch:Get. source/lv2/Lv2Entry.cpp is the LV2's entry point: it
# wraps the client's, reporting every value after instantiation and restore and
# answering patch:Get. To wrap it, the client's descriptor and its call for a
# processor are renamed where the client is compiled for the LV2 (only there).
target_sources(Brakvel_LV2 PRIVATE "${PROJECT_SOURCE_DIR}/source/lv2/Lv2Entry.cpp")
set_property(SOURCE "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp"
    APPEND PROPERTY COMPILE_DEFINITIONS
        "$<$<STREQUAL:$<TARGET_PROPERTY:NAME>,Brakvel_LV2>:lv2_descriptor=brakvel_framework_lv2_descriptor>"
        "$<$<STREQUAL:$<TARGET_PROPERTY:NAME>,Brakvel_LV2>:createPluginFilter=brakvelLv2CreatePluginFilter>")

# The standalone application is our own (source/standalone): JUCE's window and
# settings dialog, plus a message when no audio device opens.
target_compile_definitions(Brakvel_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
