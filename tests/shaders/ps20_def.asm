// Literal constants read without relative addressing.
ps_2_0
def c0, 2.0, -3.0, 0.5, 1.0
def c1, 0.25, 0.25, 0.5, 0.125
mul r0, c0, c1
add r0, r0, c2
mov oC0, r0
