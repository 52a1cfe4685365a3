// Predication, setp, breakp and subroutines called and conditionally.
vs_2_x
dcl_position v0
defb b0, true
defi i0, 4, 0, 1, 0
mov oPos, v0
mov r0, c0
setp_gt p0.xy, c1, c2
(p0) add r0, r0, c3
(!p0.y) mov r0.w, c4.x
rep i0
  add r0, r0, c5
  setp_ge p0.x, r0.x, c6.x
  breakp p0.x
endrep
call l0
callnz l1, b0
mov oD0, r0
ret
label l0
  mul r0, r0, c7
  ret
label l1
  call l0
  add r0, r0, c8
  ret
