# brakvel_read_space_list(<csv file> <variable>)
#
# Reads the list of spaces: a header line, then one row per space in the order the plug-in
# offers them. The character is the last field, in double quotes: it may hold commas and
# semicolons, not double quotes or backslashes. Stops with an error naming the line on a
# malformed row, and on a name or a file used twice. Sets, in the caller's scope,
# BRAKVEL_SPACE_NAMES, BRAKVEL_SPACE_WAV_FILES and BRAKVEL_SPACE_PICTURE_FILES (lists in the
# list's order), and <variable> to the rows as C++ aggregate initializers of
# brakvel::SpaceRow (source/spaces/SpaceList.h), one per line.
function(brakvel_read_space_list csv out_var)
    file(READ "${csv}" text)
    # A list of lines: the semicolons inside a character stand aside while CMake splits the text.
    string(REPLACE ";" "<semicolon>" text "${text}")
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REGEX REPLACE "\n$" "" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    list(POP_FRONT lines header)
    set(columns "name,wav,picture,side,channels,rate,bits,character")
    if(NOT header STREQUAL columns)
        message(FATAL_ERROR "${csv}: the first line must be '${columns}'")
    endif()
    set(names "")
    set(wav_files "")
    set(picture_files "")
    set(rows "// Written by cmake/Assets.cmake from source/spaces/spaces.csv: edit that list, not this file.\n")
    set(line_number 1)
    foreach(line IN LISTS lines)
        math(EXPR line_number "${line_number} + 1")
        if(NOT line MATCHES "^([^,\"\\]+),([A-Za-z0-9_.-]+\\.wav),([A-Za-z0-9_.-]+\\.png),([1-9][0-9]*),([12]),([1-9][0-9]*),(16|24),\"([^\"\\]*)\"$")
            message(FATAL_ERROR "${csv}:${line_number}: expected ${columns} (a WAV and a PNG file name, "
                                "1 or 2 channels, 16 or 24 bits, the character in double quotes), read '${line}'")
        endif()
        list(APPEND names "${CMAKE_MATCH_1}")
        list(APPEND wav_files "${CMAKE_MATCH_2}")
        list(APPEND picture_files "${CMAKE_MATCH_3}")
        string(APPEND rows "{ \"${CMAKE_MATCH_1}\", \"${CMAKE_MATCH_2}\", \"${CMAKE_MATCH_3}\", "
                           "${CMAKE_MATCH_4}, ${CMAKE_MATCH_5}, ${CMAKE_MATCH_6}, ${CMAKE_MATCH_7}, \"${CMAKE_MATCH_8}\" },\n")
    endforeach()
    list(LENGTH names count)
    if(count EQUAL 0)
        message(FATAL_ERROR "${csv}: no spaces")
    endif()
    foreach(column IN ITEMS names wav_files picture_files)
        set(unique ${${column}})
        list(REMOVE_DUPLICATES unique)
        list(LENGTH unique unique_count)
        if(NOT unique_count EQUAL count)
            string(REPLACE "_" " " what "${column}")
            message(FATAL_ERROR "${csv}: two rows share one of their ${what}")
        endif()
    endforeach()
    string(REPLACE "<semicolon>" ";" rows "${rows}")
    set(BRAKVEL_SPACE_NAMES "${names}" PARENT_SCOPE)
    set(BRAKVEL_SPACE_WAV_FILES "${wav_files}" PARENT_SCOPE)
    set(BRAKVEL_SPACE_PICTURE_FILES "${picture_files}" PARENT_SCOPE)
    set(${out_var} "${rows}" PARENT_SCOPE)
endfunction()
