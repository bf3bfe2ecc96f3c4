# Run by ctest before testing: lists the tests of one GoogleTest binary and adds a ctest test for
# each run of at most TELARIX_CHUNK tests of a larger suite, and for each run of smaller suites
# that together hold at most TELARIX_CHUNK tests. Tests of a chunk share one process, which spares
# a sanitizer build's start-up and leak check (a third of a CPU-second) for every single test and
# suite, while large suites still spread over the cores.
#
# Set before including: TELARIX_TEST_EXE (the binary), TELARIX_TEST_BINARY (its short name).
# Suites whose name begins with "X11" run one at a time against the Xvfb fixture; every other
# suite uses the offscreen platform.

set(TELARIX_CHUNK 8)

if(NOT EXISTS "${TELARIX_TEST_EXE}")
    add_test("${TELARIX_TEST_BINARY}_NOT_BUILT" "${TELARIX_TEST_BINARY}_NOT_BUILT")
    return()
endif()

execute_process(COMMAND "${TELARIX_TEST_EXE}" --gtest_list_tests
    OUTPUT_VARIABLE _listing ERROR_VARIABLE _errors RESULT_VARIABLE _result TIMEOUT 120)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "${TELARIX_TEST_EXE} --gtest_list_tests failed (${_result}): ${_errors}")
endif()

function(_telarix_add_chunk suite index count filter)
    if(count EQUAL 1 AND index EQUAL 1)
        set(name "${suite}")
    else()
        set(name "${suite}[${index}]")
    endif()
    add_test("${name}" "${TELARIX_TEST_EXE}" "--gtest_filter=${filter}")
    # Suites grouped in one process each keep the time a suite has (some wait minutes for peers),
    # up to the sweep's.
    list(LENGTH ARGN _grouped)
    if(_grouped GREATER 1)
        math(EXPR _timeout "900 * ${_grouped}")
        if(_timeout GREATER 2400)
            set(_timeout 2400)
        endif()
        set_tests_properties("${name}" PROPERTIES TIMEOUT ${_timeout} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
        return()
    endif()
    if(suite MATCHES "^X11")
        # They take turns on the one display: started early, so that the turns overlap the
        # other tests instead of following them.
        set_tests_properties("${name}" PROPERTIES TIMEOUT 900 LABELS display FIXTURES_REQUIRED xvfb
            RESOURCE_LOCK xvfb_display ENVIRONMENT "TELARIX_TEST_PLATFORM=xcb" COST 500)
    else()
        set_tests_properties("${name}" PROPERTIES TIMEOUT 900 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endif()
    if(suite MATCHES "ProgramSweep$")
        # Each case floods a program of its own for minutes on a busy machine: started early and
        # one to a process, so that the longest do not queue behind each other at the run's end.
        # The long chat lines take a sanitizer build over ten minutes on a loaded machine, and the
        # flood waits for the program as long as it works.
        set_tests_properties("${name}" PROPERTIES COST 800 TIMEOUT 2400)
    endif()
endfunction()

# Collects each suite's test names in order ("Suite." lines, then indented test lines; value
# comments after " #" are dropped).
string(REPLACE ";" "\\;" _listing "${_listing}")
string(REPLACE "\n" ";" _lines "${_listing}")
set(_suites "")
foreach(_line IN LISTS _lines)
    string(REGEX REPLACE " +#.*" "" _line "${_line}")
    if(_line MATCHES "^([^ ]+)\\.$")
        set(_suite "${CMAKE_MATCH_1}")
        list(APPEND _suites "${_suite}")
        string(MAKE_C_IDENTIFIER "${_suite}" _key)
        set(_tests_${_key} "")
    elseif(_line MATCHES "^  +([^ ]+)$")
        list(APPEND _tests_${_key} "${CMAKE_MATCH_1}")
    endif()
endforeach()

# Suites of at most TELARIX_CHUNK tests share a process with the ones after them, up to that many
# tests in all; a process of one suite keeps the suite's name, and a shared one names them all
# ("A+B+C"). The X11 suites take the display one suite a turn, and the sweep's cases each flood a
# program of their own, so neither is grouped.
set(_group "")
set(_groupFilter "")
set(_groupTests 0)
macro(_telarix_flush_group)
    if(NOT _group STREQUAL "")
        string(REPLACE ";" "+" _groupName "${_group}")
        _telarix_add_chunk("${_groupName}" 1 1 "${_groupFilter}" ${_group})
    endif()
    set(_group "")
    set(_groupFilter "")
    set(_groupTests 0)
endmacro()

foreach(_suite IN LISTS _suites)
    string(MAKE_C_IDENTIFIER "${_suite}" _key)
    list(LENGTH _tests_${_key} _total)
    if(_total EQUAL 0)
        continue()
    endif()
    if(NOT _suite MATCHES "^X11" AND NOT _suite MATCHES "ProgramSweep$" AND NOT _total GREATER TELARIX_CHUNK)
        math(EXPR _after "${_groupTests} + ${_total}")
        if(_after GREATER TELARIX_CHUNK)
            _telarix_flush_group()
            set(_after ${_total})
        endif()
        list(APPEND _group "${_suite}")
        if(_groupFilter STREQUAL "")
            set(_groupFilter "${_suite}.*")
        else()
            string(APPEND _groupFilter ":${_suite}.*")
        endif()
        set(_groupTests ${_after})
        continue()
    endif()
    set(_chunk ${TELARIX_CHUNK})
    if(_suite MATCHES "ProgramSweep$")
        set(_chunk 1)
    endif()
    math(EXPR _chunks "(${_total} + ${_chunk} - 1) / ${_chunk}")
    if(_chunks EQUAL 1)
        _telarix_add_chunk("${_suite}" 1 1 "${_suite}.*")
        continue()
    endif()
    set(_index 0)
    set(_filter "")
    set(_inChunk 0)
    foreach(_test IN LISTS _tests_${_key})
        if(_filter STREQUAL "")
            set(_filter "${_suite}.${_test}")
        else()
            string(APPEND _filter ":${_suite}.${_test}")
        endif()
        math(EXPR _inChunk "${_inChunk} + 1")
        if(_inChunk EQUAL _chunk)
            math(EXPR _index "${_index} + 1")
            _telarix_add_chunk("${_suite}" ${_index} ${_chunks} "${_filter}")
            set(_filter "")
            set(_inChunk 0)
        endif()
    endforeach()
    if(NOT _filter STREQUAL "")
        math(EXPR _index "${_index} + 1")
        _telarix_add_chunk("${_suite}" ${_index} ${_chunks} "${_filter}")
    endif()
endforeach()
_telarix_flush_group()
