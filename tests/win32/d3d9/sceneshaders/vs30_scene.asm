// The shader scene's model 3 vertex program: the position through a
// matrix, a texture coordinate and the normal passed on through o#.
vs_3_0
dcl_position v0
dcl_normal v1
dcl_texcoord v2
dcl_position o0
dcl_texcoord0 o1.xy
dcl_texcoord1 o2
m4x4 o0, v0, c0
mov o1.xy, v2
mov o2, v1
