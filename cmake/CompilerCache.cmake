# Debian's ccache in front of every compiler the build runs: the runtime's
# (i386), the build machine's for the packer and the sanitized test
# programs, and mingw's for the Windows test programs. A second
# configuration of the same tree, or a fresh clone at the same path,
# compiles nothing it compiled before. -DQIN_COMPILER_CACHE=OFF goes without.
option(QIN_COMPILER_CACHE "compile through ccache where it is installed" ON)
set(QIN_COMPILER_LAUNCHER "")
if(QIN_COMPILER_CACHE)
    find_program(QIN_CCACHE ccache)
    if(QIN_CCACHE)
        # Precompiled headers are cached too once ccache may take the
        # compiler's time macros as unused (no source uses them) and the
        # header's definitions as the compilations' own.
        set(QIN_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros ${QIN_CCACHE})
        set(CMAKE_C_COMPILER_LAUNCHER ${QIN_COMPILER_LAUNCHER})
        set(CMAKE_CXX_COMPILER_LAUNCHER ${QIN_COMPILER_LAUNCHER})
        message(STATUS "compiling through ${QIN_CCACHE}")
    endif()
endif()
