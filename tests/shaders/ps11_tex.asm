// Model 1.1 texture loads: the destination names the sampler.
ps_1_1
tex t0
tex t1
mul r0, t0, t1
