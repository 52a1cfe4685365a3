// A literal constant in a shader that also indexes constants: the values
// must live in the uniform array.
vs_2_0
dcl_position v0
dcl_blendindices v1
def c3, 0.5, 0.25, 0.75, 1.0
mova a0.x, v1.x
mov oPos, v0
add oD0, c3, c[a0.x + 10]
