// Volume loads.
ps_2_0
dcl t0.xyz
dcl_volume s0
texld r0, t0, s0
texldp r1, t0, s0
lrp r0, c0.x, r0, r1
mov oC0, r0
