// Nested loops in a pixel shader with a negative step and if/else.
ps_3_0
defi i0, 2, 5, -1, 0
defb b0, true
def c10, 0.125, 0.0, 0.0, 0.0
mov r0, c10.y
loop aL, i0
  rep i1
    add r0, r0, c10.x
  endrep
endloop
if b0
  add r0, r0, c0
else
  sub r0, r0, c0
endif
if_gt c1.x, c1.y
  mov r0.x, c1.z
endif
mov oC0, r0
