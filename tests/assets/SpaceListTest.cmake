# The list of spaces as CMake reads it (cmake/SpaceList.cmake): a good list becomes C++ rows,
# and each kind of malformed list stops the configure with a message naming the fault.
#   cmake -DSOURCE_DIR=<tree> -DWORK_DIR=<scratch folder> -P SpaceListTest.cmake
# Each list is read by a cmake of its own (a FATAL_ERROR ends the process that reads it).

set(header "name,wav,picture,side,channels,rate,bits,character")
set(cave "Shallow Cave,ir_00.wav,Shallow_Cave.png,1200,2,44100,24,\"low rocky ceiling, close<semicolon> dusky\"")
set(can "Coffee Can Echo,ir_01.wav,Coffee_Can_Echo.png,1024,1,48000,16,\"steel can\"")

# name | the list's text | what a good read prints, or the error's words (<semicolon> stands
# for a semicolon, which would split the list of cases)
set(cases
    "good|${header}\n${cave}\n${can}\n|{ \"Shallow Cave\", \"ir_00.wav\", \"Shallow_Cave.png\", 1200, 2, 44100, 24, \"low rocky ceiling, close<semicolon> dusky\" },"
    "good, Windows line ends|${header}\r\n${can}\r\n|{ \"Coffee Can Echo\", \"ir_01.wav\", \"Coffee_Can_Echo.png\", 1024, 1, 48000, 16, \"steel can\" },"
    "another header|name,wav,picture,channels,rate,bits,character\n${can}\n|the first line must be"
    "three channels|${header}\nCan,ir_01.wav,Can.png,1024,3,48000,16,\"x\"\n|:2: expected"
    "eight bits|${header}\n${cave}\nCan,ir_01.wav,Can.png,1024,1,48000,8,\"x\"\n|:3: expected"
    "no picture|${header}\nCan,ir_01.wav,,1024,1,48000,16,\"x\"\n|:2: expected"
    "character without quotes|${header}\nCan,ir_01.wav,Can.png,1024,1,48000,16,steel can\n|:2: expected"
    "a field missing|${header}\nCan,ir_01.wav,Can.png,1,48000,16,\"x\"\n|:2: expected"
    "no spaces|${header}\n|no spaces"
    "a name twice|${header}\n${can}\nCoffee Can Echo,ir_02.wav,Other.png,1024,1,48000,16,\"x\"\n|share one of their names"
    "a WAV file twice|${header}\n${can}\nOther,ir_01.wav,Other.png,1024,1,48000,16,\"x\"\n|share one of their wav files"
    "a picture twice|${header}\n${can}\nOther,ir_02.wav,Coffee_Can_Echo.png,1024,1,48000,16,\"x\"\n|share one of their picture files")

if(READ_ONE)
    include("${SOURCE_DIR}/cmake/SpaceList.cmake")
    brakvel_read_space_list("${READ_ONE}" rows)
    list(LENGTH BRAKVEL_SPACE_NAMES count)
    message("${count} spaces\n${rows}")
    return()
endif()

file(MAKE_DIRECTORY "${WORK_DIR}")
set(passed 0)
set(failed 0)
set(index 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 text)
    list(GET parts 2 expected)
    string(REPLACE "<semicolon>" ";" text "${text}")
    string(REPLACE "<semicolon>" ";" expected "${expected}")
    math(EXPR index "${index} + 1")
    set(list_file "${WORK_DIR}/list-${index}.csv")
    file(WRITE "${list_file}" "${text}")
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${SOURCE_DIR} -DREAD_ONE=${list_file} -P "${CMAKE_CURRENT_LIST_FILE}"
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    # CMake wraps an error's lines: the words are compared, not the breaks.
    string(REGEX REPLACE "[ \n]+" " " said "${err}${out}")
    string(FIND "${said}" "${expected}" at)
    set(should_pass FALSE)
    if(name MATCHES "^good")
        set(should_pass TRUE)
    endif()
    if((should_pass AND result EQUAL 0) OR (NOT should_pass AND NOT result EQUAL 0))
        set(right_outcome TRUE)
    else()
        set(right_outcome FALSE)
    endif()
    if(right_outcome AND at GREATER -1)
        math(EXPR passed "${passed} + 1")
    else()
        math(EXPR failed "${failed} + 1")
        message("FAILED: ${name}: exit ${result}, expected '${expected}' in:\n${err}${out}")
    endif()
endforeach()
message("${passed} passed, ${failed} failed")
if(failed GREATER 0)
    message(FATAL_ERROR "the list of spaces is read wrongly")
endif()
