# The draw test's scene shaders: tests/win32/d3d9/sceneshaders/*.asm
# assembled at build time by tools/shaderasm into sceneShaders.h, which
# draw.c and the reference rasteriser both read. Sets
# QIN_SCENE_SHADERS_DIR and adds the target qin-scene-shaders.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_scene_shader_dir ${CMAKE_CURRENT_LIST_DIR}/sceneshaders)
set(_scene_shader_tool ${CMAKE_CURRENT_LIST_DIR}/../../../tools/shaderasm/shaderasm.py)
file(GLOB _scene_shader_files CONFIGURE_DEPENDS ${_scene_shader_dir}/*.asm)
list(SORT _scene_shader_files)
set(QIN_SCENE_SHADERS_DIR ${CMAKE_CURRENT_BINARY_DIR}/scene-shaders)
set(_scene_shader_arguments)
foreach(_file ${_scene_shader_files})
    get_filename_component(_name ${_file} NAME_WE)
    list(APPEND _scene_shader_arguments "${_name}=${_file}")
endforeach()
add_custom_command(OUTPUT ${QIN_SCENE_SHADERS_DIR}/sceneShaders.h
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QIN_SCENE_SHADERS_DIR}
    COMMAND ${Python3_EXECUTABLE} ${_scene_shader_tool} carray ${QIN_SCENE_SHADERS_DIR}/sceneShaders.h
            ${_scene_shader_arguments}
    DEPENDS ${_scene_shader_tool} ${_scene_shader_files}
    COMMENT "Assembling the scene shaders"
    VERBATIM)
add_custom_target(qin-scene-shaders DEPENDS ${QIN_SCENE_SHADERS_DIR}/sceneShaders.h)
