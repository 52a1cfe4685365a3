// The two-sampler scene's pixel program: one texture through two samplers
// of different filters, red and green from the first, blue and alpha from
// the second.
ps_2_0
def c0, 1, 1, 0, 0
def c1, 0, 0, 1, 1
dcl t0.xy
dcl_2d s0
dcl_2d s1
texld r0, t0, s0
texld r1, t0, s1
mul r0, r0, c0
mad r0, r1, c1, r0
mov oC0, r0
