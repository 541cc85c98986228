/*
 * Builds each kind of draw on the one before: a generator step gives 32 bits, two steps a uniform
 * double, and pairs of uniforms a normal, so changing the number or order of steps shifts all
 * later draws.
 */
#include "draws/pcg32.h"

#include <cmath>

#include "physics/exact_math.h"

uint32_t pcg32_next(pcg32& r) {
    const uint64_t old = r.state;
    r.state = old * 6364136223846793005ULL + r.inc;
    const uint32_t xorshifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
    const uint32_t rot = static_cast<uint32_t>(old >> 59);
    // The mask turns a rotation of 0 into a left shift of 0; a shift by 32 would be undefined.
    return (xorshifted >> rot) | (xorshifted << ((0u - rot) & 31u));
}

pcg32 pcg32_seeded(uint64_t initstate, uint64_t initseq) {
    pcg32 r;
    r.state = 0;
    r.inc = (initseq << 1) | 1u;
    pcg32_next(r);
    r.state += initstate;
    pcg32_next(r);
    return r;
}

double uniform01(pcg32& r) {
    const uint32_t a = pcg32_next(r) >> 5;   // 27 bits
    const uint32_t b = pcg32_next(r) >> 6;   // 26 bits
    return (static_cast<double>(a) * 67108864.0 + static_cast<double>(b)) * (1.0 / 9007199254740992.0);
}

double standard_normal(pcg32& r) {
    for (;;) {
        const double u = 2 * uniform01(r) - 1;
        const double v = 2 * uniform01(r) - 1;
        const double s = u * u + v * v;
        // Zero must be rejected too, since its logarithm and the division by s have no finite
        // value.
        if (s >= 1 || s == 0) continue;
        const qm::log_parts ln_s = qm::own::log_parts_of(s);   // ln s = hi + lo, the same bits everywhere
        return u * std::sqrt(-2 * (ln_s.hi + ln_s.lo) / s);
    }
}
