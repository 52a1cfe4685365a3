// D3DCOLOR inputs, whose x and z the variant key exchanges.
vs_1_1
dcl_position v0
dcl_color0 v1
dcl_color1 v2
mov oPos, v0
mov oD0, v1
mul oD1, v2.zyxw, c0
