// Model 2 vertex arithmetic: expp, lit, dst, sincos, pow, crs, sgn.
vs_2_0
dcl_position v0
def c20, 0.5, 0.25, 0.0, 1.0
mov oPos, v0
expp r0, c0.x
lit r1, c1
dst r2, c2, c3
sincos r3.xy, c4.x, c5, c6
pow r4.x, c7.x, c20.x
crs r5.xyz, c8, c9
sgn r6, c10, r7, r8
nrm r9, c11
frc r10, c12
exp r11, c13.x
log r11.y, c13.y
add r0, r0, r1
add r0, r0, r2
add r0.xy, r0, r3
add r0.x, r0.x, r4.x
add r0.xyz, r0, r5
add r0, r0, r6
add r0, r0, r9
add r0, r0, r10
add oD0, r0, r11
