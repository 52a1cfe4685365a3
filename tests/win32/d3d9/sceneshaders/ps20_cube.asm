// The cube map scene's pixel program: the cube map along the direction.
ps_2_0
dcl t0.xyz
dcl_cube s0
texld r0, t0, s0
mov oC0, r0
