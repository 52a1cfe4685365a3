// Straight-line pixel arithmetic in model 2.
ps_2_0
dcl t0
dcl v0
def c7, 0.5, -0.25, 1.0, 0.0
mul r0.xy, r1, c2
mov r1, c0
mad_sat r2, r1, c1, c7
cmp r3, c3, r1, r2
dp2add r4, c1, c2, c7.x
lrp r5, c7.x, r3, r4
mul_sat r6, r5, c4
mov oC0, r6
