# The factory presets (source/presets/FactoryPresets.h), written at build time
# where hosts look for them: into the LV2 bundle (presets.ttl, announced in its
# manifest) after every link of the LV2, and as .vstpreset files into
# ${BRAKVEL_VST3_PRESET_DIR}, built with the VST3.

add_subdirectory("${PROJECT_SOURCE_DIR}/tools/presets" "${PROJECT_BINARY_DIR}/tools/presets")

get_target_property(_manufacturer_code Brakvel JUCE_PLUGIN_MANUFACTURER_CODE)
get_target_property(_plugin_code Brakvel JUCE_PLUGIN_CODE)
set(BRAKVEL_VST3_PRESET_DIR "${PROJECT_BINARY_DIR}/presets/vst3")
set(_vst3_presets_stamp "${PROJECT_BINARY_DIR}/presets/vst3.stamp")
add_custom_command(
    OUTPUT "${_vst3_presets_stamp}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${BRAKVEL_VST3_PRESET_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${BRAKVEL_VST3_PRESET_DIR}"
    COMMAND brakvel-presets vst3 "${BRAKVEL_VST3_PRESET_DIR}" --codes "${_manufacturer_code}" "${_plugin_code}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${_vst3_presets_stamp}"
    DEPENDS brakvel-presets
    COMMENT "Writing the factory presets as .vstpreset files"
    VERBATIM)
add_custom_target(BrakvelVst3Presets DEPENDS "${_vst3_presets_stamp}")
add_dependencies(Brakvel_VST3 BrakvelVst3Presets)

if(TARGET Brakvel_LV2)
    get_target_property(_lv2_uri Brakvel JUCE_LV2URI)
    add_dependencies(Brakvel_LV2 brakvel-presets)
    # after brakvel-lv2-fixup (cmake/Formats.cmake): JUCE's client rewrites the
    # manifest at every link, and the presets are announced in it again
    add_custom_command(TARGET Brakvel_LV2 POST_BUILD
        COMMAND brakvel-presets lv2 "$<TARGET_FILE_DIR:Brakvel_LV2>" --uri "${_lv2_uri}"
        VERBATIM)
endif()
