// Cube loads, plain and projective.
ps_2_0
dcl t0.xyz
dcl_cube s0
texld r0, t0, s0
texldp r1, t0, s0
add r0, r0, r1
mov oC0, r0
