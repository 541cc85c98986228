// The MPFR reference of the own mathematical functions' checks: a scoped
// MPFR number and the error of a double in ulps of an exact value, shared by
// the unit tests and the long check of make mathcheck.
#pragma once

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <limits>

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

}  // namespace mpfr_ref
