// cnd and cmp whose source is also the destination, with grouped src0.
ps_1_4
def c7, 0.75, 0.25, 0.6, 0.3
mov r0, c7
cnd r0, r0.x, c1, r0
cmp r1, c2, r0, c3
cmp r0, c7.xxyy, r1, r0
add r0, r0, r1
