// Explicit levels and gradients in model 3.
ps_3_0
dcl_texcoord0 v0
dcl_2d s0
dcl_cube s1
texldl r0, v0, s0
texldl r1, v0, s1
dsx r2, v0
dsy r3, v0
texldd r4, v0, s0, r2, r3
add r0, r0, r1
add oC0, r0, r4
