// What the checks of the own mathematical functions share (the unit tests
// and the long check of make mathcheck): a scoped MPFR number, the error of a
// double in ulps of an exact value, and a generator of arguments that gives
// the same bits on every machine.
#pragma once

#include <mpfr.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "physics/exact_math.h"

namespace mpfr_ref {

constexpr double inf = std::numeric_limits<double>::infinity();

struct Mp {
    mpfr_t v;
    explicit Mp(mpfr_prec_t prec = 160) { mpfr_init2(v, prec); }
    ~Mp() { mpfr_clear(v); }
    Mp(const Mp&) = delete;
    Mp& operator=(const Mp&) = delete;
    operator mpfr_ptr() { return v; }
};

// |got - exact| in ulps of exact; inf counts as 2^1024. NaN expected: 0 if
// got is NaN.
double ulp_error(double got, mpfr_ptr exact) {
    if (mpfr_nan_p(exact))
        return got != got ? 0.0 : inf;
    if (got != got)
        return inf;
    // At or beyond 2^1024 - 2^970 the exact value rounds to an infinity.
    Mp limit(64);
    mpfr_set_si_2exp(limit, 1, 1024, MPFR_RNDN);
    mpfr_sub_d(limit, limit, 0x1p970, MPFR_RNDN);
    if (mpfr_cmpabs(exact, limit) >= 0)
        return got == (mpfr_sgn(exact) > 0 ? inf : -inf) ? 0.0 : inf;
    Mp g(1100);
    if (got == inf || got == -inf)
        mpfr_set_si_2exp(g, got > 0 ? 1 : -1, 1024, MPFR_RNDN);
    else
        mpfr_set_d(g, got, MPFR_RNDN);
    if (mpfr_inf_p(exact))
        return mpfr_cmp(g, exact) == 0 ? 0.0 : inf;
    if (mpfr_zero_p(exact))
        return got == 0 ? 0.0 : inf;
    // exact in [2^(E-1), 2^E): ulp 2^(E-53), but not below 2^-1074.
    const long ulp_exp = std::max<long>(mpfr_get_exp(exact) - 53, -1074);
    mpfr_sub(g, g, exact, MPFR_RNDN);
    mpfr_mul_2si(g, g, -ulp_exp, MPFR_RNDN);
    return std::abs(mpfr_get_d(g, MPFR_RNDN));
}

std::uint64_t mix(std::uint64_t z) {  // splitmix64
    z += 0x9e3779b97f4a7c15;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
}

// Arguments from integer operations, plain double arithmetic and qm's own
// functions only, so that they are the same bits on every machine.
struct Rng {
    std::uint64_t s;
    std::uint64_t next() { return s = mix(s); }
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
    double uniform(double a, double b) { return a + (b - a) * unit(); }
    int integer(int a, int b) { return a + static_cast<int>(next() % static_cast<std::uint64_t>(b - a + 1)); }
    double with_exponent(int e) {
        const std::uint64_t m = next() >> 12;
        if (e >= -1022)
            return std::bit_cast<double>((static_cast<std::uint64_t>(e + 1023) << 52) | m);
        return std::bit_cast<double>((m | (std::uint64_t{1} << 52)) >> (-1022 - e));
    }
    double log_uniform(double a, double b) { return a * qm::own::pow(b / a, unit()); }
    double near_one() {
        return 1.0 + uniform(-1, 1) * std::bit_cast<double>(static_cast<std::uint64_t>(1023 - integer(1, 52)) << 52);
    }
};

double log2_of(double x) { return qm::own::log10(x) * 3.321928094887362; }

}  // namespace mpfr_ref
