# `cmake --install` lays the product out under any prefix as a Linux system
# installs it: the plug-ins where hosts scan (lib/vst3, lib/lv2 — not the
# multiarch library folder, which hosts do not search), the standalone
# application as bin/brakvel with its desktop entry and icons, brakvel-render
# with its manual page and bash completion, the factory presets for VST3 hosts,
# and the licence and changelog. The Debian package (CPack, below) is this
# layout under /usr.

include(GNUInstallDirs)

set(BRAKVEL_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/brakvel")
set(_packaging "${PROJECT_SOURCE_DIR}/packaging")
set(_generated "${PROJECT_BINARY_DIR}/packaging")
set(_library_files OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The plug-in bundles: their binaries as targets (stripped by an install/strip
# or the package), the rest of each bundle as it was built.
get_target_property(_vst3_bundle Brakvel_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
install(DIRECTORY "${_vst3_bundle}" DESTINATION lib/vst3
    FILE_PERMISSIONS ${_library_files}
    PATTERN "*.so" EXCLUDE)
install(TARGETS Brakvel_VST3
    LIBRARY DESTINATION "lib/vst3/Brakvel.vst3/Contents/${CMAKE_SYSTEM_PROCESSOR}-linux"
    PERMISSIONS ${_library_files})
install(DIRECTORY "${BRAKVEL_VST3_PRESET_DIR}/" DESTINATION "${CMAKE_INSTALL_DATADIR}/vst3/presets/Quellmark/Brakvel"
    FILE_PERMISSIONS ${_library_files})

if(TARGET Brakvel_LV2)
    install(DIRECTORY "$<TARGET_FILE_DIR:Brakvel_LV2>" DESTINATION lib/lv2
        FILE_PERMISSIONS ${_library_files}
        PATTERN "*.so" EXCLUDE)
    install(TARGETS Brakvel_LV2
        LIBRARY DESTINATION lib/lv2/Brakvel.lv2
        PERMISSIONS ${_library_files})
endif()

if(TARGET Brakvel_Standalone)
    # bin/brakvel: a lower-case command, as a shell user types it
    install(PROGRAMS "$<TARGET_FILE:Brakvel_Standalone>" DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME brakvel)
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/brakvel\")
        endif()")
    install(FILES "${_packaging}/brakvel.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
    install(FILES "${_packaging}/brakvel.svg" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
    find_program(BRAKVEL_RSVG_CONVERT rsvg-convert REQUIRED)
    set(_icons "")
    foreach(size IN ITEMS 16 24 32 48 64 128 256)
        set(_icon "${_generated}/icons/${size}x${size}/brakvel.png")
        add_custom_command(OUTPUT "${_icon}"
            COMMAND "${CMAKE_COMMAND}" -E make_directory "${_generated}/icons/${size}x${size}"
            COMMAND "${BRAKVEL_RSVG_CONVERT}" --width ${size} --height ${size} --output "${_icon}" "${_packaging}/brakvel.svg"
            DEPENDS "${_packaging}/brakvel.svg"
            VERBATIM)
        list(APPEND _icons "${_icon}")
        install(FILES "${_icon}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
    endforeach()
    add_custom_target(BrakvelIcons ALL DEPENDS ${_icons})
endif()

# Manual pages, with the project's version and the spaces' index range, compressed as Debian installs them.
list(LENGTH BRAKVEL_SPACE_NAMES _space_count)
math(EXPR BRAKVEL_LAST_SPACE_INDEX "${_space_count} - 1")
set(_manuals "")
foreach(template IN ITEMS "${PROJECT_SOURCE_DIR}/tools/render/doc/brakvel-render.1.in" "${_packaging}/brakvel.1.in")
    get_filename_component(_name "${template}" NAME_WLE)
    set(page "${_generated}/${_name}")
    configure_file("${template}" "${page}" @ONLY)
    add_custom_command(OUTPUT "${page}.gz"
        COMMAND gzip -9 -n -c "${page}" > "${page}.gz"
        DEPENDS "${page}")
    list(APPEND _manuals "${page}.gz")
endforeach()
add_custom_command(OUTPUT "${_generated}/changelog.gz"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${_generated}"
    COMMAND gzip -9 -n -c "${_packaging}/changelog" > "${_generated}/changelog.gz"
    DEPENDS "${_packaging}/changelog")
add_custom_target(BrakvelDocuments ALL DEPENDS ${_manuals} "${_generated}/changelog.gz")
install(FILES ${_manuals} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${_packaging}/copyright" "${_generated}/changelog.gz" DESTINATION "${BRAKVEL_DOC_DIR}")

# brakvel-render's bash completion knows the spaces and the factory presets,
# read from their lists ('_' for ' ', as the tool takes names).
function(brakvel_quoted_names out_var header row_pattern)
    file(STRINGS "${header}" rows REGEX "${row_pattern}")
    set(names "")
    foreach(row IN LISTS rows)
        string(REGEX MATCH "\"([^\"]+)\"" _ "${row}")
        string(REPLACE " " "_" name "${CMAKE_MATCH_1}")
        list(APPEND names "${name}")
    endforeach()
    list(JOIN names " " names)
    set(${out_var} "${names}" PARENT_SCOPE)
endfunction()
set(_preset_list "${PROJECT_SOURCE_DIR}/source/presets/FactoryPresets.h")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_preset_list}")
# the spaces from the list cmake/Assets.cmake read (spaces.csv)
string(REPLACE " " "_" BRAKVEL_COMPLETION_SPACES "${BRAKVEL_SPACE_NAMES}")
list(JOIN BRAKVEL_COMPLETION_SPACES " " BRAKVEL_COMPLETION_SPACES)
brakvel_quoted_names(BRAKVEL_COMPLETION_PRESETS "${_preset_list}" "^ *\\{ \"[^\"]+\", +\"[^\"]+\", +[-0-9]")
configure_file("${PROJECT_SOURCE_DIR}/tools/render/doc/brakvel-render.bash.in" "${_generated}/brakvel-render" @ONLY)
install(FILES "${_generated}/brakvel-render" DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions")

if(TARGET brakvel-render)
    install(TARGETS brakvel-render RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()

# The Debian package: `cpack -G DEB` in the build tree (scripts/package.sh),
# named brakvel_<version>_<architecture>.deb.
execute_process(COMMAND dpkg --print-architecture
    OUTPUT_VARIABLE BRAKVEL_DEB_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brakvel)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR Quellmark)
set(CPACK_PACKAGE_CONTACT "Quellmark <hello@quellmark.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "lo-fi convolution reverb plug-in (VST3, LV2, standalone)")
# the long description: CPack indents it under the summary, an empty line parts paragraphs
set(CPACK_PACKAGE_DESCRIPTION "Brakvel convolves audio with one of thirty compiled-in spaces, from a glacier
cathedral down to a matchbox, and colours the reverb on its way in: a
pre-delay that wobbles like worn tape, a tanh drive and a lo-fi path.

This package holds the VST3 and LV2 plug-ins with twenty factory presets, the
standalone application (brakvel) and brakvel-render, which renders audio
files through the plug-in from the command line.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quellmark.example")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# Depends: what dpkg-shlibdeps reads from the binaries' links, plus the X11
# libraries the framework opens at run time (dlopen, invisible to shlibdeps)
# for the editor and the standalone window.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxrandr2, libxinerama1, libxcursor1")
# JACK is opened at run time as well, and only if a server runs.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd")
include(CPack)
