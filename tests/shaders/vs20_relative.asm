// Relative addressing from model 2: an explicit index token (a0.y).
vs_2_0
dcl_position v0
dcl_blendindices v1
mova a0.y, v1.x
mova a0.x, v1.y
mov oPos, v0
mov r0, c[a0.y + 5]
add oD0, r0, c[a0.x + 1]
