// qm::own::pow, log10 and atan: the special values of C Annex F, exact
// cases, and the error over about 10^6 arguments measured against MPFR at 160
// bits, in ulps of the exact result (the subnormal spacing below 2^-1022).
#include "physics/exact_math.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include "support/math_reference.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }
bool same(double a, double b) { return (a != a && b != b) || bits(a) == bits(b); }

std::string hex(double x) {
    char s[40];
    std::snprintf(s, sizeof s, "%a", x);
    return s;
}

// ---- MPFR reference --------------------------------------------------------

using mpfr_ref::Mp;
using mpfr_ref::ulp_error;

// ---- Deterministic arguments ------------------------------------------------

using mpfr_ref::Rng;
using mpfr_ref::log2_of;

struct Worst {
    double err = 0;
    double x = 0, y = 0;
};

// Runs f(i, worst) for i in [0, n) on all cores; each i must make its own
// arguments, so the result does not depend on the number of threads.
Worst worst_over(long n, const std::function<void(long, Worst&)>& f) {
    const unsigned nt = std::max(1u, std::thread::hardware_concurrency());
    std::vector<Worst> w(nt);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < nt; ++t)
        threads.emplace_back([&, t] {
            for (long i = t; i < n; i += nt)
                f(i, w[t]);
            mpfr_free_cache();   // the constants MPFR keeps for this thread
        });
    for (auto& th : threads)
        th.join();
    Worst all;
    for (const auto& x : w)
        if (x.err > all.err)
            all = x;
    return all;
}

void note(Worst& w, double err, double x, double y = 0) {
    if (err > w.err || err != err)
        w = {err != err ? inf : err, x, y};
}

double pow_error(double x, double y) {
    Mp X, Y, R;
    mpfr_set_d(X, x, MPFR_RNDN);
    mpfr_set_d(Y, y, MPFR_RNDN);
    mpfr_pow(R, X, Y, MPFR_RNDN);
    return ulp_error(qm::own::pow(x, y), R);
}

double log10_error(double x) {
    Mp X, R;
    mpfr_set_d(X, x, MPFR_RNDN);
    mpfr_log10(R, X, MPFR_RNDN);
    return ulp_error(qm::own::log10(x), R);
}

double atan_error(double x) {
    Mp X, R;
    mpfr_set_d(X, x, MPFR_RNDN);
    mpfr_atan(R, X, MPFR_RNDN);
    return ulp_error(qm::own::atan(x), R);
}

// The worst cases of the natural logarithm found by Lefèvre and Muller: the
// first has 65 zeros after the 53rd bit of ln x, the second 61 ones.
const double log_hard[] = {0x1.62a88613629b6p+678, 0x1.ac50b409c8aeep+8};

// ---- Special values ----------------------------------------------------------

struct PowCase {
    double x, y, expected;
};

const double sub_min = 0x1p-1074;
const double odd_big = 0x1.fffffffffffffp52;  // 2^53 - 1, odd

const PowCase pow_cases[] = {
    // x^+-0 = 1 for any x, even NaN; 1^y = 1 for any y, even NaN.
    {0.0, 0.0, 1}, {-0.0, -0.0, 1}, {nan, 0.0, 1}, {nan, -0.0, 1}, {inf, 0.0, 1}, {-inf, -0.0, 1},
    {-2.5, 0.0, 1}, {sub_min, -0.0, 1}, {1.0, nan, 1}, {1.0, inf, 1}, {1.0, -inf, 1}, {1.0, -3.5, 1},
    {1.0, 1e300, 1},
    // NaN otherwise.
    {nan, 1.0, nan}, {2.0, nan, nan}, {-1.0, nan, nan}, {nan, nan, nan}, {nan, -inf, nan},
    {0.0, nan, nan},
    // +-0 bases.
    {0.0, -1.0, inf}, {-0.0, -1.0, -inf}, {-0.0, -3.0, -inf}, {-0.0, -odd_big, -inf},
    {0.0, -inf, inf}, {-0.0, -inf, inf},
    {-0.0, -2.0, inf}, {-0.0, -0.5, inf}, {0.0, -2.0, inf}, {-0.0, -1e300, inf}, {-0.0, -sub_min, inf},
    {-0.0, 3.0, -0.0}, {0.0, 3.0, 0.0}, {-0.0, 1.0, -0.0}, {-0.0, odd_big, -0.0},
    {-0.0, 2.0, 0.0}, {-0.0, 0.5, 0.0}, {-0.0, inf, 0.0}, {-0.0, 1e300, 0.0}, {0.0, sub_min, 0.0},
    // (-1)^+-inf = 1; |x| < 1 or > 1 with an infinite exponent.
    {-1.0, inf, 1}, {-1.0, -inf, 1},
    {0.5, -inf, inf}, {-0.5, -inf, inf}, {sub_min, -inf, inf}, {2.0, -inf, 0.0}, {-2.0, -inf, 0.0},
    {0.5, inf, 0.0}, {-0.5, inf, 0.0}, {2.0, inf, inf}, {-2.0, inf, inf}, {1e-300, inf, 0.0},
    // Infinite bases.
    {-inf, -1.0, -0.0}, {-inf, -3.0, -0.0}, {-inf, -2.0, 0.0}, {-inf, -0.5, 0.0},
    {-inf, 3.0, -inf}, {-inf, 1.0, -inf}, {-inf, 2.0, inf}, {-inf, 0.5, inf}, {-inf, 1e-300, inf},
    {inf, -1.0, 0.0}, {inf, -0.5, 0.0}, {inf, -sub_min, 0.0}, {inf, 0.5, inf}, {inf, 1e-300, inf},
    // Negative finite base: NaN for a non-integral exponent, sign by parity otherwise.
    {-2.0, 0.5, nan}, {-0.5, 1.5, nan}, {-1.0, 0.5, nan}, {-8.0, 1.0 / 3, nan}, {-1e300, 1e-300, nan},
    {-sub_min, 0.5, nan}, {-2.0, 0x1.0000000000001p51, nan},
    {-2.0, 3.0, -8.0}, {-2.0, 2.0, 4.0}, {-2.0, -3.0, -0.125}, {-0.5, 2.0, 0.25}, {-1.0, 3.0, -1.0},
    {-1.0, 1e300, 1.0}, {-1.0, -odd_big, -1.0}, {-1.0, 0x1p53, 1.0}, {-3.0, 33.0, -5559060566555523.0},
    {-0x1.0000000000001p0, 0x1p70, inf},
    // Overflow and underflow, with the sign of an odd power.
    {10.0, 400.0, inf}, {10.0, -400.0, 0.0}, {-10.0, 401.0, -inf}, {-10.0, -401.0, -0.0},
    {2.0, 1024.0, inf}, {2.0, 1023.0, 0x1p1023}, {-2.0, 1023.0, -0x1p1023}, {0.5, -1024.0, inf},
    {2.0, -1022.0, 0x1p-1022}, {2.0, -1074.0, sub_min}, {-2.0, -1073.0, -0x1p-1073},
    {2.0, -1075.0, 0.0}, {0.5, 1075.0, 0.0}, {0.5, 1074.0, sub_min}, {sub_min, -1.0, inf},
    {sub_min, 1.0, sub_min}, {sub_min, 0.5, 0x1p-537}, {0x1p-1060, 2.0, 0.0}, {sub_min, -0.5, 0x1p537},
    // Huge and tiny exponents.
    {0x1.0000000000001p0, 0x1p63, inf}, {0x1.fffffffffffffp-1, 0x1p64, 0.0}, {0x1.fffffffffffffp-1, -0x1p64, inf},
    {0x1.0000000000001p0, -0x1.8p62, 0.0}, {1e300, 0x1p-70, 1.0}, {1e-300, -0x1p-70, 1.0}, {2.0, sub_min, 1.0},
    {0x1.0000000000001p0, 1e300, inf}, {-0x1.fffffffffffffp-1, 1e300, 0.0},
    // Exact powers and roots.
    {9.0, 0.5, 3.0}, {4.0, 1.5, 8.0}, {10.0, 22.0, 1e22}, {5.0, 22.0, 2384185791015625.0},
    {3.0, 33.0, 5559060566555523.0}, {0.25, -1.5, 8.0}, {0x1p-1000, 0.5, 0x1p-500}, {1e22, 1.0, 1e22},
    {16.0, 0.25, 2.0}, {2.0, 0.5, 0x1.6a09e667f3bcdp0}, {0x1.62a88613629b6p+678, 1.0, 0x1.62a88613629b6p+678},
};

TEST(ExactMath, PowSpecialValues) {
    for (const PowCase& c : pow_cases) {
        const double got = qm::own::pow(c.x, c.y);
        EXPECT_TRUE(same(got, c.expected)) << "pow(" << hex(c.x) << ", " << hex(c.y) << ") = " << hex(got)
                                           << ", expected " << hex(c.expected);
        EXPECT_TRUE(same(qm::own::pow_with(c.x, qm::own::log_parts_of(c.x), c.y), got));
    }
}

TEST(ExactMath, Log10SpecialValues) {
    const struct {
        double x, expected;
    } cases[] = {{0.0, -inf}, {-0.0, -inf}, {-1.0, nan}, {-sub_min, nan}, {-inf, nan},
                 {inf, inf},  {nan, nan},   {1.0, 0.0},  {0.1, -1.0}};
    for (const auto& c : cases)
        EXPECT_TRUE(same(qm::own::log10(c.x), c.expected)) << hex(c.x) << " -> " << hex(qm::own::log10(c.x));
    // Every power of ten that is a double has its exact exponent.
    double p = 1;
    for (int k = 0; k <= 22; ++k, p *= 10)
        EXPECT_TRUE(same(qm::own::log10(p), k)) << "log10(1e" << k << ") = " << hex(qm::own::log10(p));
}

TEST(ExactMath, AtanSpecialValues) {
    Mp pi2(53);
    mpfr_const_pi(pi2, MPFR_RNDN);
    mpfr_div_2ui(pi2, pi2, 1, MPFR_RNDN);
    const double half_pi = mpfr_get_d(pi2, MPFR_RNDN);
    const struct {
        double x, expected;
    } cases[] = {{0.0, 0.0},         {-0.0, -0.0},          {inf, half_pi},  {-inf, -half_pi},
                 {nan, nan},         {sub_min, sub_min},    {-sub_min, -sub_min},
                 {0x1p-1022, 0x1p-1022}, {0x1p-30, 0x1p-30}, {1e300, half_pi}, {-0x1p60, -half_pi}};
    for (const auto& c : cases)
        EXPECT_TRUE(same(qm::own::atan(c.x), c.expected)) << hex(c.x) << " -> " << hex(qm::own::atan(c.x));
}

// ---- Tables against MPFR --------------------------------------------------------

TEST(ExactMath, TablesMatchMpfr) {
    Mp v(300), w(300);
    for (int i = 0; i < 256; ++i) {
        const auto& e = qm::detail::log_table[i];
        // invc: at most 9 significant bits; logc_hi a multiple of 2^-42.
        EXPECT_EQ(bits(e.invc) & ((std::uint64_t{1} << 44) - 1), 0u) << i;
        EXPECT_EQ(e.logc_hi * 0x1p42, static_cast<double>(static_cast<std::int64_t>(e.logc_hi * 0x1p42))) << i;
        mpfr_set_d(v, e.invc, MPFR_RNDN);
        mpfr_log(v, v, MPFR_RNDN);
        mpfr_add_d(v, v, e.logc_hi, MPFR_RNDN);
        mpfr_add_d(v, v, e.logc_lo, MPFR_RNDN);
        EXPECT_LT(std::abs(mpfr_get_d(v, MPFR_RNDN)), 0x1p-95) << i;
        // Off the two sub-intervals at 1, |ln c| >= 2^-9 (adding r to it is exact).
        EXPECT_TRUE((i == 149 || i == 150) ? e.logc_hi == 0 : std::abs(e.logc_hi) >= 0x1p-9) << i;
        // |z invc - 1| < 2^-8 over the sub-interval (both ends).
        const std::uint64_t first = qm::detail::log_z0_bits + (static_cast<std::uint64_t>(i) << 44);
        for (std::uint64_t zb : {first, first + (std::uint64_t{1} << 44) - 1}) {
            mpfr_set_d(v, std::bit_cast<double>(zb), MPFR_RNDN);
            mpfr_mul_d(v, v, e.invc, MPFR_RNDN);
            mpfr_sub_ui(v, v, 1, MPFR_RNDN);
            EXPECT_LT(std::abs(mpfr_get_d(v, MPFR_RNDN)), 0x1p-8) << i;
        }
    }
    for (int j = 0; j < 256; ++j) {
        const auto& t = qm::detail::exp_table[j];
        mpfr_set_ui(v, 2, MPFR_RNDN);
        mpfr_set_si(w, j, MPFR_RNDN);
        mpfr_div_ui(w, w, 256, MPFR_RNDN);
        mpfr_pow(v, v, w, MPFR_RNDN);
        EXPECT_EQ(t.hi, mpfr_get_d(v, MPFR_RNDN)) << j;
        mpfr_sub_d(v, v, t.hi, MPFR_RNDN);
        mpfr_sub_d(v, v, t.lo, MPFR_RNDN);
        EXPECT_LT(std::abs(mpfr_get_d(v, MPFR_RNDN)), 0x1p-105) << j;
    }
    for (int j = 0; j < 130; ++j) {
        const auto& t = qm::detail::atan_table[j];
        if (j == 65) {
            mpfr_const_pi(v, MPFR_RNDN);
            mpfr_div_2ui(v, v, 1, MPFR_RNDN);
        } else {
            mpfr_set_si(v, j < 65 ? j : 64, MPFR_RNDN);
            mpfr_div_si(v, v, j < 65 ? 64 : j - 65, MPFR_RNDN);
            mpfr_atan(v, v, MPFR_RNDN);
        }
        EXPECT_EQ(t.hi, mpfr_get_d(v, MPFR_RNDN)) << j;
        mpfr_sub_d(v, v, t.hi, MPFR_RNDN);
        mpfr_sub_d(v, v, t.lo, MPFR_RNDN);
        EXPECT_LT(std::abs(mpfr_get_d(v, MPFR_RNDN)), 0x1p-105) << j;
    }
}

// ---- Accuracy ------------------------------------------------------------------------

// The double-double logarithm that pow and log10 share: relative error below
// 2^-68.5, near 1 (the sub-intervals next to 1 are the hardest), over the
// whole range and at the subnormals.
TEST(ExactMath, LogPartsRelativeError) {
    const Worst w = worst_over(150000, [](long i, Worst& worst) {
        Rng g{static_cast<std::uint64_t>(i) * 3 + 1};
        double x;
        switch (i % 3) {
            case 0: x = 1.0 + g.uniform(-0x1p-6, 0x1p-6); break;
            case 1: x = g.with_exponent(g.integer(-1074, 1023)); break;
            default: x = g.uniform(0.7, 1.42) * (i % 2 ? 2.0 : 0.5); break;
        }
        if (x == 1.0)
            return;
        const qm::log_parts lp = qm::own::log_parts_of(x);
        Mp L(300), S(300);
        mpfr_set_d(L, x, MPFR_RNDN);
        mpfr_log(L, L, MPFR_RNDN);
        mpfr_set_d(S, lp.hi, MPFR_RNDN);
        mpfr_add_d(S, S, lp.lo, MPFR_RNDN);
        mpfr_sub(S, S, L, MPFR_RNDN);
        mpfr_div(S, S, L, MPFR_RNDN);
        note(worst, std::abs(mpfr_get_d(S, MPFR_RNDN)) * (0x1p68 * 1.4142135623730951), x);
        EXPECT_EQ(bits(lp.hi) & ((std::uint64_t{1} << 27) - 1), 0u);  // 26 bits
    });
    std::printf("largest relative error of ln: %.3f * 2^-68.5 at %a\n", w.err, w.x);
    EXPECT_LT(w.err, 1.0) << "relative error " << w.err << " * 2^-68.5 at " << hex(w.x);
}

TEST(ExactMath, PowAccuracy) {
    const double Patm = 101325;
    const Worst w = worst_over(500000, [Patm](long i, Worst& worst) {
        Rng g{static_cast<std::uint64_t>(i) * 7 + 2};
        double x, y;
        const double k = g.uniform(1.1, 1.4), n = g.uniform(0.2, 0.8);
        const double exponents[] = {n, n + 1, (k - 1) / k, (k + 1) / (2 * (k - 1)), -k / (k - 1), (k + 1) / (k - 1)};
        switch (i % 8) {
            case 0:  // whole range: any base, results spread from below 2^-1074 to above 2^1024
            case 1:
                x = g.with_exponent(g.integer(-1074, 1023));
                y = g.uniform(-1080, 1030) / log2_of(x);
                break;
            case 2:  // bases near 1, large exponents
                x = g.near_one();
                y = g.uniform(-1080, 1030) / log2_of(x);
                break;
            case 3:  // random exponents over a wide range (many overflow or underflow)
                x = g.with_exponent(g.integer(-1074, 1023));
                y = g.with_exponent(g.integer(-70, 12)) * (g.next() & 1 ? -1 : 1);
                break;
            case 4:  // negative bases with integral exponents
                x = -g.with_exponent(g.integer(-40, 40));
                y = g.integer(-60, 60);
                break;
            case 5:  // the simulation: pressures and burn-rate or nozzle exponents
                x = g.log_uniform(1e2, 1e10);
                y = g.next() & 1 ? g.uniform(-1, 10) : exponents[g.integer(0, 5)];
                break;
            case 6:  // the simulation: bases near 1
            {
                const double M = g.uniform(0, 6);
                const double bases[] = {(k + 1) / 2, 1 + (k - 1) / 2 * (M * M),
                                        g.log_uniform(1e3, 1e8) / Patm, ((k + 1) / 2) / (1 + (k - 1) / 2 * (M * M))};
                x = bases[g.integer(0, 3)];
                y = exponents[g.integer(0, 5)];
                break;
            }
            default:  // hard cases: the worst cases of ln, exact powers and midpoints
            {
                const double ys[] = {1, 0.5, 2, -1, 3, -0.5, 1.5};
                x = i % 16 == 7 ? log_hard[g.integer(0, 1)] : g.integer(1, 1 << 18) * 2.0 + 1;
                y = i % 16 == 7 ? ys[g.integer(0, 6)] : g.integer(2, 8);
                break;
            }
        }
        note(worst, pow_error(x, y), x, y);
    });
    std::printf("largest pow error %.4f ulp at (%a, %a)\n", w.err, w.x, w.y);
    EXPECT_LT(w.err, 0.52) << "pow(" << hex(w.x) << ", " << hex(w.y) << ")";
}

TEST(ExactMath, Log10Accuracy) {
    const Worst w = worst_over(200000, [](long i, Worst& worst) {
        Rng g{static_cast<std::uint64_t>(i) * 5 + 3};
        double x;
        switch (i % 5) {
            case 0: x = g.with_exponent(g.integer(-1074, 1023)); break;
            case 1: x = g.near_one(); break;
            case 2: x = g.log_uniform(1e2, 1e10); break;
            case 3: {  // neighbours of the powers of ten, and the worst cases of ln
                double p = 1;
                for (int e = g.integer(0, 22); e > 0; --e)
                    p *= 10;
                x = std::bit_cast<double>(bits(p) + g.integer(-3, 3));
                if (i % 10 == 3)
                    x = log_hard[g.integer(0, 1)];
                break;
            }
            default: x = g.uniform(0.5, 2); break;
        }
        note(worst, log10_error(x), x);
    });
    std::printf("largest log10 error %.4f ulp at %a\n", w.err, w.x);
    EXPECT_LT(w.err, 0.51) << "log10(" << hex(w.x) << ")";
}

TEST(ExactMath, AtanAccuracy) {
    const Worst w = worst_over(200000, [](long i, Worst& worst) {
        Rng g{static_cast<std::uint64_t>(i) * 11 + 4};
        double x;
        switch (i % 4) {
            case 0: x = g.with_exponent(g.integer(-32, 60)); break;
            case 1: x = g.uniform(0, 10); break;  // x/Ri in the grain geometry
            case 2: {  // the ends of the table's intervals, (j +- 1/2)/64 and 64/(j +- 1/2)
                const double c = (g.integer(0, 128) + 0.5) / 128;
                x = std::bit_cast<double>(bits(i % 8 == 2 ? c : 1 / c) + g.integer(-2, 2));
                break;
            }
            default: x = g.uniform(0.9, 1.1); break;
        }
        if (g.next() & 1)
            x = -x;
        note(worst, atan_error(x), x);
    });
    std::printf("largest atan error %.4f ulp at %a\n", w.err, w.x);
    EXPECT_LT(w.err, 0.51) << "atan(" << hex(w.x) << ")";
}

// pow_with and log10_with from the parts of x give the bits of pow and log10.
TEST(ExactMath, SharedLogGivesSameBits) {
    const double specials[] = {0.0, -0.0, inf, -inf, nan, 1.0, -1.0, sub_min, -sub_min, 0.5, -2.0};
    Rng g{99};
    for (int i = 0; i < 200000; ++i) {
        double x = i % 4 == 0 ? g.log_uniform(1e2, 1e10) : g.with_exponent(g.integer(-1074, 1023));
        double y = i % 2 ? g.uniform(-1, 10) : g.uniform(-1080, 1030) / log2_of(x);
        if (i % 50 == 0)
            x = specials[g.integer(0, 10)];
        if (i % 70 == 0)
            y = specials[g.integer(0, 10)];
        if (i % 3 == 0)
            x = -x;
        const qm::log_parts lp = qm::own::log_parts_of(x);
        ASSERT_TRUE(same(qm::own::pow_with(x, lp, y), qm::own::pow(x, y))) << hex(x) << " " << hex(y);
        ASSERT_TRUE(same(qm::own::pow_with(x, lp, y + 1), qm::own::pow(x, y + 1))) << hex(x) << " " << hex(y);
        ASSERT_TRUE(same(qm::own::log10_with(x, lp), qm::own::log10(x))) << hex(x);
    }
}

}  // namespace
