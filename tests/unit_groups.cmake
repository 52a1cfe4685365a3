# Read by ctest, not by the build: names the unit tests' processes. Every
# test suite of qin_unit_tests runs in one process of its own, its tests one
# after the other, as they leave the process as they found it; under
# qemu-i386 a process start costs more than most tests (the translation of
# the runtime's start-up, Mesa's set-up), so a process per test spent most
# of the suite's time starting. The suites named in
# QIN_UNIT_ONE_PROCESS_EACH keep a process per test (a test that ends its
# process, or one that reads the state an earlier test leaves), and those in
# QIN_UNIT_RUN_ELSEWHERE run only in the tests that give them what they
# need. Each lane runs the Direct3D suites again in its own environment.
#
# Set by the build's wrapper before it includes this file: QIN_UNIT_BINARY,
# QIN_UNIT_EMULATOR (empty natively), QIN_UNIT_LIST (where the test list is
# kept), QIN_UNIT_ENVIRONMENT, QIN_UNIT_ONE_PROCESS_EACH,
# QIN_UNIT_RUN_ELSEWHERE, QIN_UNIT_WORKING_DIRECTORY, and QIN_UNIT_LANES
# with each lane's environment in QIN_UNIT_LANE_<name>.

cmake_policy(VERSION 3.25)

if(NOT EXISTS "${QIN_UNIT_BINARY}")
    add_test(qin_unit_tests_NOT_BUILT qin_unit_tests_NOT_BUILT)
    return()
endif()

# The list is asked of the program once per build of it.
if(NOT EXISTS "${QIN_UNIT_LIST}" OR "${QIN_UNIT_BINARY}" IS_NEWER_THAN "${QIN_UNIT_LIST}")
    execute_process(COMMAND ${QIN_UNIT_EMULATOR} "${QIN_UNIT_BINARY}" --gtest_list_tests
        OUTPUT_VARIABLE listing RESULT_VARIABLE listed TIMEOUT 300)
    if(NOT listed EQUAL 0)
        add_test(qin_unit_tests_NOT_LISTED qin_unit_tests_NOT_LISTED)
        return()
    endif()
    file(WRITE "${QIN_UNIT_LIST}" "${listing}")
endif()
file(STRINGS "${QIN_UNIT_LIST}" lines)

# Suites in the order of the listing, and each suite's tests.
set(suites)
foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.")
        set(suite ${CMAKE_MATCH_1})
        list(APPEND suites ${suite})
        string(MAKE_C_IDENTIFIER "${suite}" key)
        set(tests_${key})
    elseif(line MATCHES "^  ([A-Za-z0-9_/]+)")
        list(APPEND tests_${key} ${CMAKE_MATCH_1})
    endif()
endforeach()

function(qin_unit_process name filter environment)
    add_test("${name}" ${QIN_UNIT_EMULATOR} "${QIN_UNIT_BINARY}" "--gtest_filter=${filter}")
    set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${QIN_UNIT_WORKING_DIRECTORY}"
        ENVIRONMENT "${environment}" TIMEOUT 1800)
endfunction()

foreach(suite IN LISTS suites)
    if(suite IN_LIST QIN_UNIT_RUN_ELSEWHERE)
        continue()
    endif()
    string(MAKE_C_IDENTIFIER "${suite}" key)
    if(suite IN_LIST QIN_UNIT_ONE_PROCESS_EACH)
        foreach(test IN LISTS tests_${key})
            qin_unit_process("${suite}.${test}" "${suite}.${test}" "${QIN_UNIT_ENVIRONMENT}")
            # A test alone that skips is reported as skipped.
            set_tests_properties("${suite}.${test}" PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
        endforeach()
    else()
        qin_unit_process("${suite}" "${suite}.*" "${QIN_UNIT_ENVIRONMENT}")
    endif()
endforeach()

foreach(lane IN LISTS QIN_UNIT_LANES)
    foreach(suite IN ITEMS D3D9GL D3D9Object)
        qin_unit_process("${lane}.${suite}" "${suite}.*" "${QIN_UNIT_LANE_${lane}}")
    endforeach()
endforeach()

# DirectPlay 4 hosts on its one fixed port, which the Windows programs'
# DirectPlay 4 pair takes too.
if("DPlayMemory" IN_LIST suites)
    set_tests_properties(DPlayMemory PROPERTIES RESOURCE_LOCK directplay4-port)
endif()
