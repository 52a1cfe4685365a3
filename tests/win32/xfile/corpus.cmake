# The .x corpus: seeded models written by make_x.py at build time in text
# and binary, 32- and 64-bit floats, with the standard templates and the
# expected walk of each model (nothing generated is committed). Sets
# QIN_XFILE_CORPUS_DIR and adds the target qin-xfile-corpus that makes it.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_xfile_generator ${CMAKE_CURRENT_LIST_DIR}/make_x.py)
set(QIN_XFILE_CORPUS_DIR ${CMAKE_CURRENT_BINARY_DIR}/xfile-corpus)
add_custom_command(OUTPUT ${QIN_XFILE_CORPUS_DIR}/templates.x
    COMMAND ${Python3_EXECUTABLE} ${_xfile_generator} ${QIN_XFILE_CORPUS_DIR}
    DEPENDS ${_xfile_generator}
    COMMENT "Generating the .x corpus"
    VERBATIM)
add_custom_target(qin-xfile-corpus DEPENDS ${QIN_XFILE_CORPUS_DIR}/templates.x)
