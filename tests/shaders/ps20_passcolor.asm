// The pixel half of the vertex fixtures' drawings: the first colour out.
ps_2_0
dcl v0
mov oC0, v0
