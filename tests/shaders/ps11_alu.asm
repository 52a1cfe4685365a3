// Model 1.1 pixel arithmetic: the result is r0; texture coordinates read
// through texcoord.
ps_1_1
def c7, 0.5, 0.25, 1.0, 0.0
texcoord t0
mul r1, c0, c1
add r0, r1, c7
mad r0, r0, c2, -c3
lrp r1, c7.a, r0, c1
dp3 r0.rgb, c0, c1
+mov r0.a, r1.a
