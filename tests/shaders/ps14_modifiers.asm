// Source modifiers, result shifts and saturation in model 1.4.
ps_1_4
def c7, 0.75, 0.25, 0.5, 1.0
mov r0, c0_bias
mul_x2 r1, c1, c7
add_d2 r2, -c2, c7
mad_sat r3, c3_bx2, c7, c1
sub_x4 r4, 1-c4, c7
mul r5, c0, -c1_bx2
add r0, r0, r1
add r0, r0, r2
mad r0, r3, r4, r0
mad_sat r0, r5, c7.b, r0
