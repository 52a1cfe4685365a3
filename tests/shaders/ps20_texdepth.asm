// A 2D sampler that the variant key makes a depth comparison.
ps_2_0
dcl t0
dcl_2d s1
texld r0, t0, s1
texldp r1, t0, s1
mov oC0, r0
