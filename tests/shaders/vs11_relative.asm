// Relative constant addressing in model 1: a0.x implicit.
vs_1_1
dcl_position v0
dcl_blendindices v1
mov oPos, v0
mov a0.x, v1.x
mov r0, c[a0.x + 5]
add oD0, r0, c[a0.x + 1]
