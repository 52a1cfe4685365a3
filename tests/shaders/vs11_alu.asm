// Straight-line vertex arithmetic: position through, colour computed.
vs_1_1
dcl_position v0
dcl_texcoord0 v1
def c20, 0.25, 0.5, 0.75, 1.0
mov oPos, v0
mul r0, v1, c4
mad r1, r0, c5, c20
add r1.xy, r1, -c6
dp3 r2.x, r0, c5
dp4 r2.y, r0, c7
min r2.z, r1.x, c20.y
max r2.w, r1.y, c20.x
sge r3, r1, c20.y
slt r4, r1, c20.y
rcp r5.x, c8.x
rsq r5.y, c8.y
mad r6, r2, c9, r5.xyxy
lrp r7, c20.y, r6, r1
mov oD0, r7
mov oD1, r3
mov oT0, r4
