// The demo's shader-drawn object: its texture times the vertex colour,
// tinted by c0.
ps_2_0
dcl v0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
mul r0, r0, v0
mul r0, r0, c0
mov oC0, r0
