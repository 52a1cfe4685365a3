// The demo's shader-drawn object: the whole transform in c0-c3, the vertex
// colour passed on and the texture coordinates scrolled by c4.
vs_2_0
dcl_position v0
dcl_color0 v1
dcl_texcoord0 v2
m4x4 oPos, v0, c0
mov oD0, v1
add r0, v2, c4
mov oT0, r0
