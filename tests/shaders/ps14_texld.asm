// Model 1.4: texld with the dz projection, texcrd with and without dw.
ps_1_4
texld r0, t0
texld r1, t1_dz
texcrd r2.rgb, t2_dw.xyw
texcrd r3, t3
phase
add r0, r0, r1
add r0, r0, r2
mul r0, r0, r3
