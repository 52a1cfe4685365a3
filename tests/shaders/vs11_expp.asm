// expp and logp of model 1 and the matrix forms.
vs_1_1
dcl_position v0
dcl_normal v1
m4x4 oPos, v0, c0
m3x3 r0.xyz, v1, c4
m4x3 r1.xyz, v0, c8
m3x2 r2.xy, v1, c12
expp r3.xy, r1.w
logp r4.x, c14.x
add r0.xy, r0, r2
add r0, r0, r3
mov oD0, r0
mov oFog, r4.x
mov oPts, c15.x
