// The program's own pseudo-random draws, the same bits on every system: the
// PCG32 generator (O'Neill 2014, "PCG: A family of simple fast
// space-efficient statistically good algorithms for random number
// generation"), uniform doubles on a grid of 2^-53 and standard normals by
// the polar method. The sweep's sampled dispersions and the synthetic firing
// of queima-fit draw from it.
//
//     pcg32 r = pcg32_seeded(seed, stream);
//     const double z = standard_normal(r);
#pragma once

#include <cstdint>

struct pcg32 {
    uint64_t state = 0;
    uint64_t inc = 1;
};

// pcg32_srandom_r(initstate, initseq): inc = 2 initseq + 1, state 0, one
// step, state += initstate, one step.
pcg32 pcg32_seeded(uint64_t initstate, uint64_t initseq);
uint32_t pcg32_next(pcg32& r);

// (a >> 5) 2^26 + (b >> 6), divided by 2^53: a multiple of 2^-53 in [0, 1).
double uniform01(pcg32& r);

// Polar method: u, v uniform in (-1, 1) until 0 < s = u^2 + v^2 < 1, then
// u sqrt(-2 ln s / s); the second normal of the pair is not used.
double standard_normal(pcg32& r);
