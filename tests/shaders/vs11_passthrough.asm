// The vertex half of the pixel fixtures' drawings: position through,
// colours, texture coordinates and fog from constants.
vs_1_1
dcl_position v0
mov oPos, v0
mov oD0, c0
mov oD1, c1
mov oT0, c2
mov oT1, c3
mov oT2, c4
mov oT3, c5
mov oFog, c6.x
