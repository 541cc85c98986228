// The pow, log10 and atan of the program (qm::pow, qm::log10, qm::atan), and
// the program's own versions of them (qm::own::...), written in plain
// IEEE-754 binary64 arithmetic (round to nearest, no fused multiply-add, no
// wider format), so that every machine and compiler computes the same bits.
// Which of the two the program calls is chosen at build time: the C
// library's by default, the own ones with QUEIMA_OWN_MATH (see the end of
// this file).
//
//   own::pow(x, y)    x^y, special values as in C Annex F.10.4.4
//   own::log10(x)     decimal logarithm, Annex F.10.3.8; log10(10^k) = k
//                     exactly for every double 10^k (k = 0..22)
//   own::atan(x)      arc tangent, Annex F.10.1.3
//
// Sharing the logarithm: pow and log10 both start from ln|x| in double-double,
// which is most of their work. For a base used several times,
//   const qm::log_parts lp = qm::log_parts_of(p);
//   qm::pow_with(p, lp, y)  and  qm::log10_with(p, lp)
// give bit for bit the results of qm::pow(p, y) and qm::log10(p): those are
// defined as exactly these calls.
//
// Accuracy (relative to the exact result; an ulp of a subnormal result is the
// subnormal spacing 2^-1074). Each function forms an approximation A of the
// exact value with a small relative error e, then rounds A once to double;
// the error is at most 1/2 ulp + e / 2^-53 ulp.
//   ln|x| (hi + lo):  e < 2^-69 (analysis below; the tests check 2^-68.5
//                     against MPFR);
//   log10:            e < 2^-68.9, so log10 is within 0.5 + 2^-15 ulp;
//   pow:              y*ln x carried in double-double with an absolute
//                     error below |y ln x| (2^-69 + 2^-78), |y ln x| < 746
//                     where the result is neither 0 nor inf; exp of it with
//                     e < 2^-60.8; together e < 2^-59, so pow is within
//                     0.5 + 2^-6 = 0.516 ulp. Subnormal results are
//                     rounded once, at the subnormal spacing.
//   atan:             e < 2^-65, so atan is within 0.5 + 2^-12 ulp.
// These are not correctly rounded in every case: an exact value within
// e of a midpoint between two doubles may be rounded to the farther one.
//
// The bits depend only on IEEE-754 double arithmetic: the project builds with
// -ffp-contract=off (a contracted a*b + c would break the exact products
// below), and neither -ffast-math nor x87 arithmetic may be used.
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#ifndef QUEIMA_OWN_MATH
#define QUEIMA_OWN_MATH 0
#endif

#if defined(__FAST_MATH__)
#error "exact_math needs IEEE-754 semantics: do not build with -ffast-math"
#endif
#if FLT_EVAL_METHOD != 0
#error "exact_math needs double expressions evaluated in double (SSE2, not x87)"
#endif
static_assert(std::numeric_limits<double>::is_iec559);

// The inline functions below are always inlined: the pressure iteration is
// compiled twice (see ballistics/code_path.h), and each compiled form must
// carry its own copy of them.
#if defined(__GNUC__)
#define QM_INLINE [[gnu::always_inline]] inline
#else
#define QM_INLINE inline
#endif

namespace qm {

// ln|x| = hi + lo, hi with at most 26 significant bits (so that its product
// with a 26-bit half of another double is exact) and |lo| < 2^-25 |hi|. For
// x = 0, +-inf or NaN the parts carry no value; pow_with and log10_with do not
// use them then.
struct log_parts {
    double hi, lo;
};

namespace detail {

// --- Exact arithmetic on doubles --------------------------------------------
// With round to nearest and no overflow or underflow:
//  * split(a): c = (2^27 + 1) a, head = c - (c - a), tail = a - head gives
//    a = head + tail exactly, head with at most 26 significant bits and tail
//    with at most 26 (Veltkamp), so a product of two heads or tails is exact;
//  * two_product (Dekker): p = fl(a b) and e = a b - p exactly, from the four
//    exact partial products of the splits;
//  * two_sum (Knuth): s = fl(a + b) and e = a + b - s exactly, for any a, b;
//  * fast_two_sum: the same in three operations when exponent(a) >= exponent(b)
//    (in particular when |a| >= |b| or a = 0).

inline constexpr double veltkamp = 134217729.0;  // 2^27 + 1

QM_INLINE std::uint64_t bits_of(double x) { return std::bit_cast<std::uint64_t>(x); }
QM_INLINE double from_bits(std::uint64_t b) { return std::bit_cast<double>(b); }

struct dd {
    double hi, lo;
};

QM_INLINE void split(double a, double& head, double& tail) {
    const double c = veltkamp * a;
    head = c - (c - a);
    tail = a - head;
}

// Error of fl(a b) = p, with a = ah + at and b = bh + bt already split.
QM_INLINE double product_error(double p, double ah, double at, double bh, double bt) {
    return ((ah * bh - p) + ah * bt + at * bh) + at * bt;
}

QM_INLINE dd two_sum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

QM_INLINE dd fast_two_sum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// --- Tables (exact_math.cpp) ------------------------------------------------

struct log_entry {
    double invc;              // approximately 1/c for c in sub-interval i, 9 bits
    double logc_hi, logc_lo;  // -ln(invc) = logc_hi + logc_lo, logc_hi a multiple of 2^-42
};
extern const log_entry log_table[256];
extern const dd exp_table[256];   // 2^(j/256) = hi + lo, j = 0..255
extern const dd atan_table[130];  // atan(j/64), j = 0..64, then atan(64/j) (pi/2 for j = 0)

// --- Natural logarithm in double-double --------------------------------------
// Write |x| = 2^k z with z in [z0, 2 z0), z0 = 0x1.6955555555555p-1 (about
// 0.7057), and cut that range into 256 sub-intervals of 2^44 consecutive
// doubles each, i being the top 8 bits of the mantissa of z - z0 in integer
// form. Sub-interval 150 contains 1 and reaches 2^-9.58 on either side of it.
// For each i the table holds invc, close to the reciprocal of the middle of
// the sub-interval, a multiple of 2^-9 (sub-intervals above 1) or 2^-8 (below
// 1) with at most 9 significant bits, and equal to 1 on sub-intervals 149 and
// 150. Then
//   ln|x| = k ln2 - ln(invc) + ln(1 + r),  r = z invc - 1,  |r| < 2^-8.26.
// r is a multiple of 2^-61 (z is a multiple of 2^-53 or 2^-52, invc of 2^-8
// or 2^-9) smaller than 2^-8, so it is a double; it is computed exactly as
// (z_hi invc - 1) + z_lo invc, where z_hi is z with its 9 lowest mantissa bits
// cleared: z_hi invc has at most 44 + 9 bits and lies in [1/2, 2] (exact
// product, exact subtraction by Sterbenz), z_lo invc has at most 18 bits, and
// the final sum is exact because its result is representable.
//
// ln(1 + r) = r - r^2/2 + r^3 (1/3 - r/4 + ... + r^6/9) + T, the Taylor series
// cut after r^9 (|T| < |r|^10/10/(1 - |r|)). With r = r1 + r2 split
// (Veltkamp: r1 of 26 bits, |r2| <= 2^-27 |r|), r^2 = r1^2 +
// (r1 + r) r2 with r1^2 exact and the second term in error by less than
// 2^-104 r^2. r - r1^2/2 is summed with its rounding error (fast_two_sum,
// |r| >= r1^2/2). k ln2_hi - ln(invc)_hi is exact (ln2_hi has 42
// bits, |k| <= 1075, both multiples of 2^-42 below 2^10), and adding r -
// r1^2/2 to it is exact (fast_two_sum: for k != 0 it is above 0.34 in size,
// for k = 0 it is 0 or at least 2^-9 while |r| < 2^-8).
// The error left is T, the rounding of the cubic tail (relative error below
// 2^-51, the tail being below |r|^3/3), the table's and ln2's low parts
// (2^-96 each, times |k|) and the final summation of small terms (below
// 2^-53 times 2^-26). Relative to |ln x| this is largest on the sub-intervals
// next to 1, where |ln x| may be as small as 2^-9.58 while |r| reaches
// 2^-8.6: worked out per sub-interval, below 2^-69.1; on the sub-interval of
// 1 it is below |r|^2/3 2^-51 < 2^-71; for k != 0, |ln x| > 0.34 and the
// error is below 2^-74. Stated bound: 2^-69. Last, hi + lo is
// renormalised (fast_two_sum) and hi split again, its tail of 26 bits added
// to lo, so that hi has 26 bits and |lo| < 2^-25 |hi|.

inline constexpr std::uint64_t log_z0_bits = 0x3fe6955555555555;
inline constexpr double ln2_hi = 0x1.62e42fefa3800p-1;
inline constexpr double ln2_lo = 0x1.ef35793c76730p-45;

// ix: bits of a positive normal double; k_adjust is added to its exponent.
QM_INLINE log_parts log_positive_normal(std::uint64_t ix, int k_adjust) {
    const std::uint64_t t = ix - log_z0_bits;
    const unsigned i = static_cast<unsigned>(t >> 44) & 255;
    const std::int64_t k = static_cast<std::int64_t>(t) >> 52;
    const std::uint64_t iz = ix - (t & (std::uint64_t{0xfff} << 52));
    const double z = from_bits(iz);
    const double z_hi = from_bits(iz & ~std::uint64_t{0x1ff});
    const double z_lo = z - z_hi;
    const log_entry& e = log_table[i];
    const double r = (z_hi * e.invc - 1.0) + z_lo * e.invc;  // exact
    double r1, r2;
    split(r, r1, r2);

    const double kd = static_cast<double>(k + k_adjust);
    const double base_hi = kd * ln2_hi + e.logc_hi;  // exact
    const double base_lo = kd * ln2_lo + e.logc_lo;

    const double s = r1 * r1;          // exact
    const double s_lo = (r1 + r) * r2;  // r^2 - s
    const dd w = fast_two_sum(r, -0.5 * s);
    const dd a = fast_two_sum(base_hi, w.hi);

    // Cubic tail r^3 (1/3 - r/4 + r^2/5 - r^3/6 + r^4/7 - r^5/8 + r^6/9),
    // in Estrin's order.
    constexpr double c3 = 0x1.5555555555555p-2, c4 = -0x1.0000000000000p-2;
    constexpr double c5 = 0x1.999999999999ap-3, c6 = -0x1.5555555555555p-3;
    constexpr double c7 = 0x1.2492492492492p-3, c8 = -0x1.0000000000000p-3;
    constexpr double c9 = 0x1.c71c71c71c71cp-4;
    const double r_2 = s + s_lo;
    const double q = ((c3 + r * c4) + r_2 * (c5 + r * c6)) + (r_2 * r_2) * ((c7 + r * c8) + r_2 * c9);
    const double tail = (r_2 * r) * q;

    const dd n = fast_two_sum(a.hi, base_lo + (a.lo + (w.lo + (tail - 0.5 * s_lo))));
    double hi, hi_tail;
    split(n.hi, hi, hi_tail);
    return {hi, hi_tail + n.lo};
}

log_parts log_parts_rare(double x);  // subnormal, zero, inf, NaN

// --- Exponential of a double-double --------------------------------------------
// exp(zh + zl) = 2^(n/256) exp(r), n = round(zh 256/ln2), r = zh + zl - n ln2/256.
// ln2/256 = ln2_n_hi + ln2_n_lo with ln2_n_hi of 34 bits, so n ln2_n_hi is
// exact for |n| < 2^19 (|zh| < 746) and zh - n ln2_n_hi is exact (Sterbenz
// for |n| >= 2; for |n| = 1 the difference is a multiple of ulp(zh) not above
// 1.001 |zh|, |zh| being far from a power of 2). |zl| < 2^-15.5, and
// rs = fl(r_hi + (zl - n ln2_n_lo)) errs by less than 2^-62.5 + 2^-68,
// |rs| < 2^-9.5. exp(rs) - 1 = rs + w, w = rs^2 (1/2 + rs/6 + rs^2/24 +
// rs^3/120), whose truncation is below 2^-66.5. With 2^(j/256) = T_hi + T_lo
// (j = n mod 256, error 2^-106),
//   exp(z) = 2^(n div 256) (T_hi + tail),  tail = T_hi rs + (T_lo + (T_lo rs + T_hi w)),
// where the rounding of T_hi rs and of the outer sum are each below 2^-62.5
// relative to the result and the other errors below 2^-66: the relative error
// before the last rounding is below 2^-60.8.

inline constexpr double exp_inv_ln2_n = 0x1.71547652b82fep+8;  // 256/ln2
inline constexpr double exp_ln2_n_hi = 0x1.62e42fef80000p-9;
inline constexpr double exp_ln2_n_lo = 0x1.1cf79abc9e3b4p-44;
inline constexpr double exp_shift = 0x1.8p52;  // adding it rounds to an integer
// 1/3!, 1/4!, 1/5! of the series of w
inline constexpr double exp_c3 = 0x1.5555555555555p-3, exp_c4 = 0x1.5555555555555p-5;
inline constexpr double exp_c5 = 0x1.1111111111111p-7;

struct exp_reduced {
    double t_hi, tail;  // exp(z) = 2^(n >> 8) (t_hi + tail)
    std::int64_t n;
};

QM_INLINE exp_reduced exp_reduce(double zh, double zl) {
    const double nd_shifted = zh * exp_inv_ln2_n + exp_shift;
    const std::int64_t n = static_cast<std::int64_t>(bits_of(nd_shifted) - bits_of(exp_shift));
    const double nd = nd_shifted - exp_shift;
    const double r_hi = zh - nd * exp_ln2_n_hi;  // exact
    const double rs = r_hi + (zl - nd * exp_ln2_n_lo);

    const double r2 = rs * rs;
    const double w = r2 * ((0.5 + rs * exp_c3) + r2 * (exp_c4 + rs * exp_c5));

    const dd& t = exp_table[static_cast<unsigned>(n) & 255];
    return {t.hi, t.hi * rs + (t.lo + (t.lo * rs + t.hi * w)), n};
}

double exp_rare(double zh, double zl);  // |zh| >= 512: overflow, underflow, subnormals

// exp(y (hi + lo)) for finite y with 2^-65 <= |y| < 2^63 and a finite log.
// With y = yh + yt (Veltkamp), zh = yh hi and yt hi are exact (26-bit
// factors); zl = yt hi + y lo, |zl| < 2^-25 |zh|, errs by 2^-78 |zh|.
QM_INLINE double exp_of_product(double y, const log_parts& lx) {
    double yh, yt;
    split(y, yh, yt);
    const double zh = yh * lx.hi;
    const double zl = yt * lx.hi + y * lx.lo;
    if ((bits_of(zh) & 0x7fffffffffffffff) >= 0x4080000000000000)  // |zh| >= 512
        return exp_rare(zh, zl);
    const exp_reduced e = exp_reduce(zh, zl);
    const double scale = from_bits(static_cast<std::uint64_t>((e.n >> 8) + 1023) << 52);
    return (e.t_hi + e.tail) * scale;
}

double pow_rare(double x, const log_parts& lx, double y);
double log10_rare(double x);

// The common case of pow: x positive and finite, 2^-65 <= |y| < 2^63.
QM_INLINE bool pow_is_common(double x, double y) {
    const std::uint64_t ey = (bits_of(y) >> 52) & 0x7ff;
    return bits_of(x) - 1 < 0x7fefffffffffffff && ey - 958 < 128;
}

// 1/ln10 = inv_ln10_hi + inv_ln10_lo; inv_ln10_hi = head + tail (Veltkamp,
// 26 and 25 bits).
inline constexpr double inv_ln10_hi = 0x1.bcb7b1526e50ep-2;
inline constexpr double inv_ln10_lo = 0x1.95355baaafad3p-57;
inline constexpr double inv_ln10_head = 0x1.bcb7b18000000p-2;
inline constexpr double inv_ln10_tail = -0x1.6c8d790000000p-29;

}  // namespace detail

namespace detail {

typedef double v4d __attribute__((vector_size(32)));
typedef std::uint64_t v4u __attribute__((vector_size(32)));

}  // namespace detail

// The own functions.
namespace own {

// ln|x| in double-double, for pow_with and log10_with.
QM_INLINE log_parts log_parts_of(double x) {
    const std::uint64_t ax = detail::bits_of(x) & 0x7fffffffffffffff;
    if (ax - 0x0010000000000000 >= 0x7fe0000000000000)  // zero, subnormal, inf, NaN
        return detail::log_parts_rare(x);
    return detail::log_positive_normal(ax, 0);
}

// x^y, where lx = log_parts_of(x).
QM_INLINE double pow_with(double x, const log_parts& lx, double y) {
    if (!detail::pow_is_common(x, y)) return detail::pow_rare(x, lx, y);
    return detail::exp_of_product(y, lx);
}

// Three powers at once: out[i] = pow_with(x[i], lx[i], y[i]) bit for bit.
// Where all three are the common case (x positive and finite, 2^-65 <= |y| <
// 2^63, |y ln x| < 512) the exponentials run side by side in the lanes of one
// four-lane vector (the fourth a copy of the first), lane i carrying out
// exactly the operations of exp_of_product on its own numbers; otherwise
// each power is taken alone.

QM_INLINE void pow3_with(const double (&x)[3], const log_parts (&lx)[3], const double (&y)[3], double (&out)[3]) {
    using namespace detail;
    const v4d yv = {y[0], y[1], y[2], y[0]};
    const v4d hi = {lx[0].hi, lx[1].hi, lx[2].hi, lx[0].hi};
    const v4d lo = {lx[0].lo, lx[1].lo, lx[2].lo, lx[0].lo};
    const v4d c = veltkamp * yv;
    const v4d yh = c - (c - yv);
    const v4d yt = yv - yh;
    const v4d zh = yh * hi;
    const v4d zl = yt * hi + yv * lo;
    const v4u abs_zh = (v4u)zh & 0x7fffffffffffffff;  // a vector cast keeps the bits
    bool common = true;
    for (int i = 0; i < 3; ++i) common = common && pow_is_common(x[i], y[i]) && abs_zh[i] < 0x4080000000000000;
    if (!common) {
        for (int i = 0; i < 3; ++i) out[i] = pow_with(x[i], lx[i], y[i]);
        return;
    }

    // exp_reduce, lane by lane in one vector.
    const v4d nd_shifted = zh * exp_inv_ln2_n + exp_shift;
    const v4u n = (v4u)nd_shifted - bits_of(exp_shift);
    const v4d nd = nd_shifted - exp_shift;
    const v4d r_hi = zh - nd * exp_ln2_n_hi;
    const v4d rs = r_hi + (zl - nd * exp_ln2_n_lo);
    const v4d r2 = rs * rs;
    const v4d w = r2 * ((0.5 + rs * exp_c3) + r2 * (exp_c4 + rs * exp_c5));
    v4d t_hi, t_lo, scale;
    for (int i = 0; i < 4; ++i) {
        const dd& t = exp_table[static_cast<unsigned>(n[i]) & 255];
        t_hi[i] = t.hi;
        t_lo[i] = t.lo;
        scale[i] = from_bits(static_cast<std::uint64_t>((static_cast<std::int64_t>(n[i]) >> 8) + 1023) << 52);
    }
    const v4d tail = t_hi * rs + (t_lo + (t_lo * rs + t_hi * w));
    const v4d r = (t_hi + tail) * scale;
    for (int i = 0; i < 3; ++i) out[i] = r[i];
}

// log10(x), where lx = log_parts_of(x): (hi + lo) (1/ln10), of which
// hi inv_ln10_head is exact (26-bit factors) and the rest, below 2^-25 of it,
// is summed with an error below 2^-77 relative; one rounding at the end.
QM_INLINE double log10_with(double x, const log_parts& lx) {
    if (detail::bits_of(x) - 1 >= 0x7fefffffffffffff)  // not positive and finite
        return detail::log10_rare(x);
    using namespace detail;
    const double p = lx.hi * inv_ln10_head;  // exact
    return p + (lx.hi * inv_ln10_tail + (lx.lo * inv_ln10_hi + lx.hi * inv_ln10_lo));
}

QM_INLINE double pow(double x, double y) { return pow_with(x, log_parts_of(x), y); }
QM_INLINE double log10(double x) { return log10_with(x, log_parts_of(x)); }

// Arc tangent, in exact_math.cpp.
double atan(double x);

}  // namespace own

// The functions the program calls. By default they are the C library's, as
// the C++ standard library provides them: their last bits are those of the
// library and of the code it picks for the processor (glibc, for one, takes
// another pow and log where the processor has FMA). Built with
// QUEIMA_OWN_MATH they are the own functions above, the same bits on every
// machine and compiler. Either way log_parts_of, pow_with, log10_with and
// pow3_with give exactly the bits of pow and log10.
#if QUEIMA_OWN_MATH
using own::atan;
using own::log10;
using own::log10_with;
using own::log_parts_of;
using own::pow;
using own::pow3_with;
using own::pow_with;
#else
QM_INLINE log_parts log_parts_of(double x) { return {x, 0}; }   // carries no logarithm
QM_INLINE double pow(double x, double y) { return std::pow(x, y); }
QM_INLINE double log10(double x) { return std::log10(x); }
QM_INLINE double atan(double x) { return std::atan(x); }
QM_INLINE double pow_with(double x, const log_parts&, double y) { return std::pow(x, y); }
QM_INLINE double log10_with(double x, const log_parts&) { return std::log10(x); }
QM_INLINE void pow3_with(const double (&x)[3], const log_parts (&)[3], const double (&y)[3], double (&out)[3]) {
    for (int i = 0; i < 3; ++i) out[i] = std::pow(x[i], y[i]);
}
#endif

}  // namespace qm
