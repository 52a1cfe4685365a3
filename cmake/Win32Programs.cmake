# Windows programs used by tests and by the demo: small C sources compiled
# with the mingw-w64 i686 cross compiler into PE executables and DLLs. They
# use no C runtime (msvcrt.dll is not offered to games): only kernel32 and
# the other emulated DLLs, through mingw's import libraries.
find_program(QIN_MINGW_CC i686-w64-mingw32-gcc REQUIRED)

set(QIN_WIN32_INCLUDE ${CMAKE_SOURCE_DIR}/tests/win32/include)
set(QIN_WIN32_CFLAGS -O2 -Wall -Wextra -ffreestanding -fno-stack-protector
    -fno-asynchronous-unwind-tables -mno-stack-arg-probe)

find_program(QIN_MINGW_WINDRES i686-w64-mingw32-windres REQUIRED)
find_program(QIN_MINGW_DLLTOOL i686-w64-mingw32-dlltool REQUIRED)

# qin_add_win32_program(NAME [DLL] SOURCES src... [LIBS kernel32 user32...]
#                       [ENTRY symbol] [OUTPUT_DIR dir] [DEF file.def]
#                       [RESOURCES file.rc...] [LINK_OPTIONS opt...]
#                       [IMPORTS lib.a...] [DEPENDS target...] [TARGET name])
# Produces ${OUTPUT_DIR}/${NAME}.exe (or .dll) and a target win32-${NAME}
# (or TARGET, for a program whose name another folder already uses).
# A DLL also gets its import library ${OUTPUT_DIR}/lib${NAME}.a, which other
# programs name in IMPORTS (with DEPENDS win32-${NAME}).
function(qin_add_win32_program name)
    cmake_parse_arguments(ARG "DLL" "ENTRY;OUTPUT_DIR;DEF;TARGET"
        "SOURCES;LIBS;RESOURCES;LINK_OPTIONS;IMPORTS;DEPENDS" ${ARGN})
    if(NOT ARG_OUTPUT_DIR)
        set(ARG_OUTPUT_DIR ${CMAKE_BINARY_DIR}/win32)
    endif()
    if(NOT ARG_LIBS)
        set(ARG_LIBS kernel32)
    endif()
    if(ARG_DLL)
        set(suffix .dll)
        if(NOT ARG_ENTRY)
            set(ARG_ENTRY DllMain@12)
        endif()
        set(import_library ${ARG_OUTPUT_DIR}/lib${name}.a)
        set(kind_flags -shared -Wl,--out-implib,${import_library})
    else()
        set(suffix .exe)
        if(NOT ARG_ENTRY)
            set(ARG_ENTRY entry)
        endif()
        set(kind_flags)
        set(import_library)
    endif()
    set(output ${ARG_OUTPUT_DIR}/${name}${suffix})
    if(NOT ARG_TARGET)
        set(ARG_TARGET win32-${name})
    endif()
    # Each source compiles on its own, so that the compiler cache can answer
    # it; the link takes the objects.
    set(object_dir ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}.objects)
    set(sources)
    foreach(src IN LISTS ARG_SOURCES)
        get_filename_component(abs ${src} ABSOLUTE)
        get_filename_component(file_name ${src} NAME)
        set(object ${object_dir}/${file_name}.o)
        add_custom_command(OUTPUT ${object}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${object_dir}
            COMMAND ${QIN_COMPILER_LAUNCHER} ${QIN_MINGW_CC} ${QIN_WIN32_CFLAGS} -I${QIN_WIN32_INCLUDE}
                    ${ARG_LINK_OPTIONS} -MD -MF ${object}.d -c ${abs} -o ${object}
            DEPENDS ${abs} ${QIN_WIN32_INCLUDE}/qintest.h ${ARG_DEPENDS}
            DEPFILE ${object}.d
            COMMENT "Compiling ${file_name} for ${name}${suffix}"
            VERBATIM)
        list(APPEND sources ${object})
    endforeach()
    foreach(rc IN LISTS ARG_RESOURCES)
        get_filename_component(abs ${rc} ABSOLUTE)
        get_filename_component(stem ${rc} NAME_WE)
        set(object ${CMAKE_CURRENT_BINARY_DIR}/${name}-${stem}.res.o)
        add_custom_command(OUTPUT ${object}
            COMMAND ${QIN_MINGW_WINDRES} -I${QIN_WIN32_INCLUDE} ${abs} -O coff -o ${object}
            DEPENDS ${abs}
            COMMENT "Compiling resources ${stem}.rc for ${name}"
            VERBATIM)
        list(APPEND sources ${object})
    endforeach()
    if(ARG_DEF)
        get_filename_component(def ${ARG_DEF} ABSOLUTE)
        list(APPEND sources ${def})
    endif()
    list(TRANSFORM ARG_LIBS PREPEND -l OUTPUT_VARIABLE libs)
    add_custom_command(OUTPUT ${output} ${import_library}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_OUTPUT_DIR}
        COMMAND ${QIN_MINGW_CC} ${QIN_WIN32_CFLAGS} ${kind_flags} -nostdlib -Wl,-e,_${ARG_ENTRY}
                ${ARG_LINK_OPTIONS} -o ${output} ${sources} ${ARG_IMPORTS} ${libs} -lgcc
        DEPENDS ${sources} ${ARG_IMPORTS} ${ARG_DEPENDS}
        COMMENT "Building Windows program ${name}${suffix}"
        VERBATIM)
    add_custom_target(${ARG_TARGET} ALL DEPENDS ${output})
    set_property(TARGET ${ARG_TARGET} PROPERTY QIN_OUTPUT ${output})
endfunction()

# qin_add_win32_test(NAME COMMAND command args...)
# A test that runs a Windows program (through the runtime) and passes only
# when it exits with status 77 and prints no "FAIL" line; one that also
# prints a "SKIP" line is reported as skipped.
set(QIN_WIN32_CHECK_RESULT ${CMAKE_SOURCE_DIR}/tests/win32/check_result.sh)
function(qin_add_win32_test name)
    cmake_parse_arguments(ARG "" "" "COMMAND" ${ARGN})
    add_test(NAME win32-${name} COMMAND bash ${QIN_WIN32_CHECK_RESULT} ${ARG_COMMAND})
    set_tests_properties(win32-${name} PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy"
        LABELS win32 SKIP_RETURN_CODE 75)
endfunction()
