# Decides once per configuration whether i386 programs run on this machine.
# When the kernel cannot execute them, every test and every run goes through
# qemu-i386 user-mode emulation.
if(NOT DEFINED QIN_RUNS_I386_NATIVELY)
    set(_probe_dir ${CMAKE_BINARY_DIR}/i386-probe)
    file(WRITE ${_probe_dir}/probe.c "int main(void) { return 42; }\n")
    try_compile(_probe_built ${_probe_dir}/build ${_probe_dir}/probe.c
        COPY_FILE ${_probe_dir}/probe)
    if(NOT _probe_built)
        message(FATAL_ERROR "cannot build an i386 program: run tools/setup.sh")
    endif()
    execute_process(COMMAND ${_probe_dir}/probe RESULT_VARIABLE _probe_result
        OUTPUT_QUIET ERROR_QUIET)
    if(_probe_result EQUAL 42)
        set(QIN_RUNS_I386_NATIVELY ON CACHE BOOL "this machine runs i386 programs")
    else()
        set(QIN_RUNS_I386_NATIVELY OFF CACHE BOOL "this machine runs i386 programs")
    endif()
endif()

if(QIN_RUNS_I386_NATIVELY)
    set(QIN_EMULATOR "")
    message(STATUS "i386 programs run natively")
else()
    find_program(QIN_QEMU_I386 qemu-i386 REQUIRED)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/qemu-i386.in ${CMAKE_BINARY_DIR}/qemu-i386 @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(QIN_EMULATOR ${CMAKE_BINARY_DIR}/qemu-i386)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QIN_EMULATOR})
    message(STATUS "i386 programs run under ${QIN_QEMU_I386}")
endif()

# qin_build_machine_tests(TEST...): tests that run programs of the build
# machine only, never i386 code. They are labelled build-machine, and the
# emulator pass that follows a native one leaves them out (.ci/run): the
# emulator would not change what they run.
function(qin_build_machine_tests)
    set_property(TEST ${ARGN} APPEND PROPERTY LABELS build-machine)
endfunction()
