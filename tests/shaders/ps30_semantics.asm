// Model 3 inputs by usage, read whole, and the facing and position
// registers.
ps_3_0
dcl_texcoord0 v0.xy
dcl_texcoord3 v1
dcl_color0 v2
dcl_normal v3
dcl_fog v4
dcl vFace
dcl vPos.xy
add r0, v2, v1
mad r0, v3, c0, r0
mad r0.xy, v0, c1, r0
add r0.x, r0.x, v4.x
mul r1, vFace, c2
add r0, r0, r1
add oC0, r0, vPos.xyxy
