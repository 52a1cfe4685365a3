// The shader scene's model 3 pixel program: the texture times the normal
// shown as a colour (n / 2 + 1/2).
ps_3_0
def c0, 0.5, 0.5, 0.5, 0
def c1, 0.5, 0.5, 0.5, 1
dcl_texcoord0 v0.xy
dcl_texcoord1 v1.xyz
dcl_2d s0
texld r0, v0, s0
mad r1, v1, c0, c1
mul oC0, r0, r1
