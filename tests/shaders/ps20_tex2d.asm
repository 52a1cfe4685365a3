// Every 2D load of model 2: plain, projective, biased.
ps_2_0
dcl t0
dcl_2d s0
texld r0, t0, s0
texldp r1, t0, s0
texldb r2, t0, s0
add r0, r0, r1
mad r0, r2, c0, r0
mov oC0, r0
