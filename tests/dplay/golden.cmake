# The golden DirectPlay datagrams, written by golden_datagrams.py at build
# time from the protocol's tables (nothing generated is committed). Sets
# QIN_DPLAY_GOLDEN_FILE and adds the target qin-dplay-golden that makes it.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_dplay_golden_generator ${CMAKE_CURRENT_LIST_DIR}/golden_datagrams.py)
set(QIN_DPLAY_GOLDEN_FILE ${CMAKE_CURRENT_BINARY_DIR}/dplay-golden/datagrams.txt)
add_custom_command(OUTPUT ${QIN_DPLAY_GOLDEN_FILE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/dplay-golden
    COMMAND ${Python3_EXECUTABLE} ${_dplay_golden_generator} ${QIN_DPLAY_GOLDEN_FILE}
    DEPENDS ${_dplay_golden_generator}
    COMMENT "Generating the golden DirectPlay datagrams"
    VERBATIM)
add_custom_target(qin-dplay-golden DEPENDS ${QIN_DPLAY_GOLDEN_FILE})
