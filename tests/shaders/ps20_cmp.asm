// cmp in model 2 with src0 swizzled into two groups and the destination
// read back as a source.
ps_2_0
def c7, -0.5, 0.5, 0.25, 1.0
mov r0, c0
cmp r0, c7.xxyy, c1, r0
cmp r1.rg, c2, r0, c3
mov r0.ba, r1.rrrg
mov oC0, r0
