// The shader scene's model 2 vertex program: the position through a
// matrix, the texture coordinate and the colour passed on.
vs_2_0
dcl_position v0
dcl_color v1
dcl_texcoord v2
m4x4 oPos, v0, c0
mov oT0.xy, v2
mov oD0, v1
