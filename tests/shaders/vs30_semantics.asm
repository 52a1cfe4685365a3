// Model 3 outputs by usage: position, texture coordinates, colours,
// normal, fog and point size.
vs_3_0
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
dcl_position o0
dcl_texcoord0 o1.xy
dcl_texcoord3 o2
dcl_color0 o3
dcl_normal o4
dcl_fog o5
dcl_psize o6
mov o0, v0
mov o1.xy, v2
mul o2, v2, c0
mov o3, c1
mov o4, v1
mov o5, c2.x
mov o6, c3.x
