// rep holding a loop over aL, counts from defi; a uniform-driven rep.
vs_2_0
dcl_position v0
defi i0, 3, 0, 0, 0
defi i1, 3, 0, 1, 0
mov oPos, v0
mov r0, c0
rep i0
  loop aL, i1
    add r0, r0, c[aL + 4]
  endloop
endrep
rep i2
  add r0, r0, c1
endrep
mov oD0, r0
