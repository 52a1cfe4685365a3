// The instanced scene's vertex program: the position moved by the
// instance's offset, the instance's colour passed on.
vs_2_0
dcl_position v0
dcl_texcoord1 v1
dcl_color v2
mov r0, v0
add r0.xy, v0, v1
mov oPos, r0
mov oD0, v2
