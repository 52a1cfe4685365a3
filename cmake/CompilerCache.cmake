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
        set(QIN_COMPILER_LAUNCHER ${QIN_CCACHE})
        set(CMAKE_C_COMPILER_LAUNCHER ${QIN_CCACHE})
        set(CMAKE_CXX_COMPILER_LAUNCHER ${QIN_CCACHE})
        message(STATUS "compiling through ${QIN_CCACHE}")
    endif()
endif()
