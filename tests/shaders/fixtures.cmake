# The shader fixtures: every tests/shaders/*.asm assembled at build time by
# tools/shaderasm into one header of C arrays (no byte code is committed).
# Sets QIN_SHADER_FIXTURES_DIR to the folder holding shaderFixtures.h and
# adds the target qin-shader-fixtures that makes it, with malformedShaders.h
# (malformed byte code made from the fixtures by make_malformed.py).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_shader_source_dir ${CMAKE_CURRENT_LIST_DIR})
set(_shader_tool ${_shader_source_dir}/../../tools/shaderasm/shaderasm.py)
file(GLOB _shader_fixture_files CONFIGURE_DEPENDS ${_shader_source_dir}/*.asm)
list(SORT _shader_fixture_files)
set(QIN_SHADER_FIXTURES_DIR ${CMAKE_CURRENT_BINARY_DIR}/shader-fixtures)
set(_shader_arguments)
foreach(_file ${_shader_fixture_files})
    get_filename_component(_name ${_file} NAME_WE)
    list(APPEND _shader_arguments "${_name}=${_file}")
endforeach()
add_custom_command(OUTPUT ${QIN_SHADER_FIXTURES_DIR}/shaderFixtures.h ${QIN_SHADER_FIXTURES_DIR}/malformedShaders.h
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QIN_SHADER_FIXTURES_DIR}
    COMMAND ${Python3_EXECUTABLE} ${_shader_tool} carray ${QIN_SHADER_FIXTURES_DIR}/shaderFixtures.h ${_shader_arguments}
    COMMAND ${Python3_EXECUTABLE} ${_shader_source_dir}/make_malformed.py ${QIN_SHADER_FIXTURES_DIR}/malformedShaders.h
            ${_shader_source_dir}
    DEPENDS ${_shader_tool} ${_shader_source_dir}/make_malformed.py ${_shader_fixture_files}
    COMMENT "Assembling the shader fixtures"
    VERBATIM)
add_custom_target(qin-shader-fixtures DEPENDS ${QIN_SHADER_FIXTURES_DIR}/shaderFixtures.h
    ${QIN_SHADER_FIXTURES_DIR}/malformedShaders.h)
