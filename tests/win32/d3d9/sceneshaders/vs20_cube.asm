// The cube map scene's vertex program: the position through a matrix, the
// three-component direction passed on.
vs_2_0
dcl_position v0
dcl_texcoord v1
m4x4 oPos, v0, c0
mov oT0, v1
