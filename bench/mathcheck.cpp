// make mathcheck: the own pow, log10 and atan (src/physics/exact_math.h)
// checked against MPFR on more than 10^7 arguments each, a hash of their bits
// on fixed arguments (to compare builds and machines), and their speed next to
// the C library's.
//
//   mathcheck            all three parts
//   mathcheck --hash     the hashes only
//   mathcheck --speed    the timings only
//   mathcheck --accuracy the MPFR comparison only
//
// Built with -DMATHCHECK_NO_MPFR it has no accuracy part (for a cross build).
#include "physics/exact_math.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#ifndef MATHCHECK_NO_MPFR
#include <mpfr.h>

#include "support/math_reference.h"
#endif

namespace {

// Infinity has two jobs here: the timing loop starts its minimum from it, and note stores it in
// place of a NaN error so that no goal can be met.
constexpr double inf = std::numeric_limits<double>::infinity();

// The raw bit pattern lets the hash take in every bit. It also lets the argument generators step
// to neighbouring doubles, since adding 1 to the pattern of a positive finite double gives the
// next larger one.
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

using mpfr_ref::Rng;
using mpfr_ref::log2_of;

// Has to agree with the cases of pow_argument and the entries of the name table. The last kind is
// the switch's default, so a kind added without its own case would fall into it unnoticed.
constexpr int pow_kinds = 8;
const char* const pow_kind_names[pow_kinds] = {
    "whole range (results 2^-1080..2^1030)", "bases near 1, large exponents", "random exponents 2^-70..2^12",
    "negative bases, integral exponents",    "pressures 1e2..1e10, exponents", "bases near 1 of the nozzle",
    "integer powers (exact, midpoints)",     "worst cases of ln as bases"};

// Argument i of pow; its kind is i % pow_kinds.
void pow_argument(std::uint64_t i, double& x, double& y) {
    // The seed comes from the index alone, so an argument does not depend on which thread asks for
    // it or on what was drawn before.
    Rng g{i * 0x2545f4914f6cdd1d + 17};
    // Drawn for each kind, even those that use neither, so changing these draws shifts the
    // arguments of the whole switch and with them the pow hashes.
    const double k = g.uniform(1.1, 1.4), n = g.uniform(0.2, 0.8);
    // For k = 1.2 and n = 0.3 the six exponents are 0.3, 1.3, 0.1667, 5.5, -6 and 11.
    const double exponents[] = {n, n + 1, (k - 1) / k, (k + 1) / (2 * (k - 1)), -k / (k - 1), (k + 1) / (k - 1)};
    switch (i % pow_kinds) {
        case 0:
            x = g.with_exponent(g.integer(-1074, 1023));
            // Picks the result's binary exponent first and solves for y: with x = 8 and a target
            // of 30, y is 10 and the result 2^30. The targets run past both ends of the double
            // range, so underflow to zero and overflow are exercised too.
            y = g.uniform(-1080, 1030) / log2_of(x);
            break;
        case 1:
            x = g.near_one();
            // The logarithm of a base near 1 is tiny, so the same division now gives very large
            // exponents, which magnify any error in the logarithm.
            y = g.uniform(-1080, 1030) / log2_of(x);
            break;
        case 2:
            x = g.with_exponent(g.integer(-1074, 1023));
            y = g.with_exponent(g.integer(-70, 12)) * (g.next() & 1 ? -1 : 1);
            break;
        case 3:
            // A negative finite base has a real power only for a whole exponent, and pow gives NaN
            // for others, hence the integral y. Its parity sets the sign of the result.
            x = -g.with_exponent(g.integer(-60, 60));
            // The random divisor, from 1 to 60, favours small exponents: 700 over 30 leaves 23.
            y = g.integer(-1000, 1000) / std::max(1, std::abs(g.integer(-60, 60)));
            y = static_cast<double>(static_cast<long>(y));
            break;
        case 4:
            x = g.log_uniform(1e2, 1e10);
            y = g.next() & 1 ? g.uniform(-1, 10) : exponents[g.integer(0, 5)];
            break;
        case 5: {
            const double M = g.uniform(0, 6);
            // With k = 1.2 and M = 2 the first, second and fourth bases are 1.1, 1.4 and 0.786.
            const double bases[] = {(k + 1) / 2, 1 + (k - 1) / 2 * (M * M), g.log_uniform(1e3, 1e8) / 101325,
                                    ((k + 1) / 2) / (1 + (k - 1) / 2 * (M * M))};
            x = bases[g.integer(0, 3)];
            y = exponents[g.integer(0, 5)];
            break;
        }
        case 6:
            // Odd bases make exact results and exact ties. 3^33 fits in 53 bits and is a double,
            // while 3^34 is odd and needs 54 bits, so it lies exactly halfway between two doubles
            // and tests the rounding rule.
            x = g.integer(1, 1 << 20) * 2.0 + 1;
            y = g.integer(2, 40);
            break;
        default: {
            // Lefèvre and Muller's worst cases of ln (65 zeros and 61 ones after
            // the 53rd bit), with neighbours.
            const double hard[] = {0x1.62a88613629b6p+678, 0x1.ac50b409c8aeep+8};
            const double ys[] = {1, 0.5, 2, -1, 3, -0.5, 1.5, 0.25};
            // Moves up to two doubles to either side of the hard base by changing its bit pattern.
            x = std::bit_cast<double>(bits(hard[g.integer(0, 1)]) + g.integer(-2, 2));
            y = ys[g.integer(0, 7)];
            break;
        }
    }
}

// Bound to the switch in log10_argument and to the names below, with the last kind again taken by
// the default.
constexpr int log10_kinds = 5;
const char* const log10_kind_names[log10_kinds] = {"whole range, subnormals", "near 1", "pressures 1e2..1e10",
                                                   "next to powers of ten, worst cases of ln", "0.5..2"};

double log10_argument(std::uint64_t i) {
    Rng g{i * 0x9e3779b97f4a7c15 + 29};
    switch (i % log10_kinds) {
        case 0: return g.with_exponent(g.integer(-1074, 1023));
        case 1: return g.near_one();
        case 2: return g.log_uniform(1e2, 1e10);
        case 3: {
            if (g.next() % 4 == 0) {
                const double hard[] = {0x1.62a88613629b6p+678, 0x1.ac50b409c8aeep+8};
                return std::bit_cast<double>(bits(hard[g.integer(0, 1)]) + g.integer(-2, 2));
            }
            // Powers of ten up to 10^22 are exact doubles, because 5^22 is below 2^53, so the
            // repeated product has no rounding error. From 10^23 on that would no longer hold.
            double p = 1;
            for (int e = g.integer(0, 22); e > 0; --e)
                p *= 10;
            // Offset 0 gives the power itself, whose logarithm is a whole number. The others give
            // results just beside one.
            return std::bit_cast<double>(bits(p) + g.integer(-4, 4));
        }
        default: return g.uniform(0.5, 2);
    }
}

constexpr int atan_kinds = 4;
const char* const atan_kind_names[atan_kinds] = {"whole range 2^-32..2^60", "0..10 (x/Ri)",
                                                 "ends of the table's intervals", "0.9..1.1"};

double atan_argument(std::uint64_t i) {
    Rng g{i * 0xd1b54a32d192ed03 + 41};
    double x;
    switch (i % atan_kinds) {
        case 0: x = g.with_exponent(g.integer(-32, 60)); break;
        case 1: x = g.uniform(0, 10); break;
        case 2: {
            // Points midway between multiples of 1/128, from 0.5/128 to 128.5/128, all exact in a
            // double.
            const double c = (g.integer(0, 128) + 0.5) / 128;
            // The reciprocal carries the same points to arguments above 1: c = 0.5/128 becomes
            // 256. The offset then lands on either side of the boundary.
            x = std::bit_cast<double>(bits(g.next() & 1 ? c : 1 / c) + g.integer(-3, 3));
            break;
        }
        default: x = g.uniform(0.9, 1.1); break;
    }
    // Gives each kind both signs, though the ranges above are positive.
    return g.next() & 1 ? -x : x;
}

// ---- Hashes ----------------------------------------------------------------

struct Fnv {
    std::uint64_t h = 0xcbf29ce484222325;
    // Takes the bytes from the lowest up by shifting, not from memory, so the machine's byte order
    // does not matter. Results that compare equal but differ in bits, such as 0 and -0, give
    // different hashes.
    void add(double v) {
        std::uint64_t b = bits(v);
        for (int k = 0; k < 8; ++k, b >>= 8) {
            // The xor comes before the multiplication, as FNV-1a requires, and the product wraps
            // modulo 2^64. The hash depends on the order of the values.
            h ^= b & 0xff;
            h *= 0x100000001b3;
        }
    }
};

void print_hashes() {
    // Part of what the hashes mean: values from runs with another count or other argument
    // generators cannot be compared.
    constexpr std::uint64_t n = 1000000;
    Fnv hp, hw, hl, ha;
    for (std::uint64_t i = 0; i < n; ++i) {
        double x, y;
        pow_argument(i, x, y);
        hp.add(qm::own::pow(x, y));
        // One decomposition of x serves both calls below, which checks that it can be shared
        // between a power and a logarithm.
        const qm::log_parts lp = qm::own::log_parts_of(x);
        hw.add(qm::own::pow_with(x, lp, y + 1));
        hw.add(qm::own::log10_with(x, lp));
        hl.add(qm::own::log10(log10_argument(i)));
        ha.add(qm::own::atan(atan_argument(i)));
    }
    std::printf("hashes over 10^6 results (FNV-1a of the bits):\n");
    std::printf("  pow        %016llx\n", static_cast<unsigned long long>(hp.h));
    std::printf("  pow_with   %016llx   (x^(y+1) and log10_with from one log_parts)\n",
                static_cast<unsigned long long>(hw.h));
    std::printf("  log10      %016llx\n", static_cast<unsigned long long>(hl.h));
    std::printf("  atan       %016llx\n", static_cast<unsigned long long>(ha.h));
}

// ---- Speed -------------------------------------------------------------------

template <class F>
double best_ns(std::size_t calls, F&& run) {
    double best = inf;
    // Other work on the machine can only lengthen a run, so the shortest of the seven is the
    // closest to the undisturbed cost.
    for (int rep = 0; rep < 7; ++rep) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        const auto t1 = std::chrono::steady_clock::now();
        // calls must match what run really does. With 4096 arguments and 200 passes it is 819200,
        // so a run of 8.192 ms counts as 10 ns per call.
        best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(calls));
    }
    return best;
}

// Storing each loop's sum in a volatile makes it observable. Without that the compiler could drop
// the timed calls as unused.
volatile double sink;

void print_speed() {
    constexpr std::size_t n = 4096, reps = 200;
    std::vector<double> P(n), e(n), lx(n), ax(n), g(n);
    Rng r{7};
    for (std::size_t i = 0; i < n; ++i) {
        P[i] = r.log_uniform(1e5, 1e7);
        e[i] = r.uniform(0.2, 0.8);
        lx[i] = r.log_uniform(1e2, 1e10);
        ax[i] = r.uniform(0, 10);
        double x, y;
        // A multiple of pow_kinds always selects kind 0. Only x is kept, as the timing below uses
        // its own exponent.
        pow_argument(i * pow_kinds, x, y);  // whole-range arguments
        g[i] = x;
    }
    using Fn2 = double (*)(double, double);
    using Fn1 = double (*)(double);
    const Fn2 qpow = [](double a, double b) { return qm::own::pow(a, b); };
    const Fn2 spow = [](double a, double b) { return std::pow(a, b); };
    const Fn1 qlog = [](double a) { return qm::own::log10(a); };
    const Fn1 slog = [](double a) { return std::log10(a); };
    const Fn1 qatan = [](double a) { return qm::own::atan(a); };
    const Fn1 satan = [](double a) { return std::atan(a); };

    // Throughput: independent calls over the arrays. Latency: each argument
    // depends on the previous result (through + r * 0, which the compiler
    // must keep).
    auto thr2 = [&](auto f, const std::vector<double>& a, const std::vector<double>& b) {
        return best_ns(n * reps, [&] {
            double s = 0;
            for (std::size_t k = 0; k < reps; ++k)
                for (std::size_t i = 0; i < n; ++i)
                    s += f(a[i], b[i]);
            sink = s;
        });
    };
    // s * 0.0 is zero only while s is finite. An infinite result would turn all later arguments
    // into NaN, so the whole-range bases are timed for throughput only.
    auto lat2 = [&](auto f, const std::vector<double>& a, const std::vector<double>& b) {
        return best_ns(n * reps, [&] {
            double s = 0;
            for (std::size_t k = 0; k < reps; ++k)
                for (std::size_t i = 0; i < n; ++i)
                    s = f(a[i] + s * 0.0, b[i]);
            sink = s;
        });
    };
    auto thr1 = [&](auto f, const std::vector<double>& a) {
        return best_ns(n * reps, [&] {
            double s = 0;
            for (std::size_t k = 0; k < reps; ++k)
                for (std::size_t i = 0; i < n; ++i)
                    s += f(a[i]);
            sink = s;
        });
    };
    auto lat1 = [&](auto f, const std::vector<double>& a) {
        return best_ns(n * reps, [&] {
            double s = 0;
            for (std::size_t k = 0; k < reps; ++k)
                for (std::size_t i = 0; i < n; ++i)
                    s = f(a[i] + s * 0.0);
            sink = s;
        });
    };
    std::vector<double> ones(n, 1.0);
    // Prepared ahead so that the addition is not timed in either column.
    std::vector<double> e1(n);
    for (std::size_t i = 0; i < n; ++i)
        e1[i] = e[i] + 1;

    std::printf("speed, ns per call (best of 7; throughput = independent calls, latency = dependent chain):\n");
    std::printf("  %-44s %9s %9s\n", "", "qm", "C library");
    auto row = [](const char* what, double a, double b) { std::printf("  %-44s %9.2f %9.2f\n", what, a, b); };
    row("pow(P, n), P 1e5..1e7, throughput", thr2([&](double a, double b) { return qpow(a, b); }, P, e),
        thr2([&](double a, double b) { return spow(a, b); }, P, e));
    row("pow(P, n), latency", lat2([&](double a, double b) { return qpow(a, b); }, P, e),
        lat2([&](double a, double b) { return spow(a, b); }, P, e));
    // The second array is ignored and only fills the signature. The fixed exponent 0.75 keeps
    // results between about 2^-806 and 2^768, clear of overflow and subnormals.
    row("pow(x, y), whole range, throughput", thr2([&](double a, double) { return qpow(a, 0.75); }, g, g),
        thr2([&](double a, double) { return spow(a, 0.75); }, g, g));
    // Each iteration computes two powers but counts as one call, so the figure is the cost of the
    // pair.
    row("P^n and P^(n+1): pow_with / two pow, thr.", best_ns(n * reps, [&] {
            double s = 0;
            for (std::size_t k = 0; k < reps; ++k)
                for (std::size_t i = 0; i < n; ++i) {
                    const qm::log_parts lp = qm::own::log_parts_of(P[i]);
                    s += qm::own::pow_with(P[i], lp, e[i]) + qm::own::pow_with(P[i], lp, e1[i]);
                }
            sink = s;
        }),
        best_ns(n * reps, [&] {
            double s = 0;
            for (std::size_t k = 0; k < reps; ++k)
                for (std::size_t i = 0; i < n; ++i)
                    s += std::pow(P[i], e[i]) + std::pow(P[i], e1[i]);
            sink = s;
        }));
    row("log10(x), x 1e2..1e10, throughput", thr1(qlog, lx), thr1(slog, lx));
    row("log10(x), latency", lat1(qlog, lx), lat1(slog, lx));
    row("atan(x), x 0..10, throughput", thr1(qatan, ax), thr1(satan, ax));
    row("atan(x), latency", lat1(qatan, ax), lat1(satan, ax));
}

// ---- Accuracy against MPFR -------------------------------------------------------

#ifndef MATHCHECK_NO_MPFR

using mpfr_ref::Mp;
using mpfr_ref::ulp_error;

struct Worst {
    // Below any real error, so the first argument of a kind is recorded even when its error is 0.
    double err = -1;
    double x = 0, y = 0;
    long count = 0;
};

// Worst error per kind (index % kinds) over n arguments, on all cores.
std::vector<Worst> worst_over(std::uint64_t n, int kinds, const std::function<void(std::uint64_t, Worst&)>& f) {
    // hardware_concurrency may return 0 when the count is unknown.
    const unsigned nt = std::max(1u, std::thread::hardware_concurrency());
    // One row per thread, so the workers share no Worst and need no lock. The rows are merged only
    // after the joins.
    std::vector<std::vector<Worst>> w(nt, std::vector<Worst>(kinds));
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < nt; ++t)
        threads.emplace_back([&, t] {
            // Strides cover each index exactly once. With 8 threads and 8 kinds a thread meets a
            // single kind, and its other entries keep err = -1 and count 0, which the merge
            // ignores.
            for (std::uint64_t i = t; i < n; i += nt)
                f(i, w[t][i % kinds]);
        });
    for (auto& th : threads)
        th.join();
    std::vector<Worst> all(kinds);
    for (const auto& per_thread : w)
        for (int k = 0; k < kinds; ++k) {
            if (per_thread[k].err > all[k].err) {
                // Copying the worse entry would overwrite the running count. With 100 so far and
                // 50 in the new entry, 100 is put back and the sum below gives 150.
                const long c = all[k].count;
                all[k] = per_thread[k];
                all[k].count = c;
            }
            all[k].count += per_thread[k].count;
        }
    return all;
}

void note(Worst& w, double err, double x, double y = 0) {
    ++w.count;
    // err != err is true only for NaN, which would otherwise fail the comparison and pass unseen.
    // Stored as infinity, it cannot be displaced by a finite error.
    if (err > w.err || err != err) {
        w.err = err != err ? inf : err;
        w.x = x;
        w.y = y;
    }
}

void report(const char* name, const std::vector<Worst>& w, const char* const* kind_names, bool two_args,
            double goal) {
    Worst all;
    long total = 0;
    for (const Worst& k : w) {
        // Summed apart from all, whose count is replaced whenever a worse kind is copied into it.
        total += k.count;
        if (k.err > all.err)
            all = k;
    }
    std::printf("%s: %ld arguments, largest error %.4f ulp at ", name, total, all.err);
    // %a prints the double exactly in hexadecimal, so a bad argument can be reproduced bit for
    // bit.
    if (two_args)
        std::printf("x = %a, y = %a", all.x, all.y);
    else
        std::printf("x = %a", all.x);
    std::printf("   [goal < %.2f: %s]\n", goal, all.err < goal ? "met" : "NOT MET");
    for (std::size_t k = 0; k < w.size(); ++k) {
        std::printf("    %-42s %9ld  %.4f  ", kind_names[k], w[k].count, w[k].err);
        if (two_args)
            std::printf("(%a, %a)\n", w[k].x, w[k].y);
        else
            std::printf("%a\n", w[k].x);
    }
}

bool check_accuracy(std::uint64_t n) {
    // For n = 10^7 pow gets 12 million arguments, 1.5 million for each of its eight kinds.
    const auto wp = worst_over(n + n / 5, pow_kinds, [](std::uint64_t i, Worst& w) {
        double x, y;
        pow_argument(i, x, y);
        Mp X, Y, R;
        // A double's 53 bits fit the 128-bit format exactly, so only the MPFR function itself
        // rounds.
        mpfr_set_d(X, x, MPFR_RNDN);
        mpfr_set_d(Y, y, MPFR_RNDN);
        mpfr_pow(R, X, Y, MPFR_RNDN);
        note(w, ulp_error(qm::own::pow(x, y), R), x, y);
    });
    // The goal here only sets the printed verdict. The return below repeats the limits and decides
    // the exit status, so the two must change together. Perfect rounding would give at most 0.5
    // ulp.
    report("pow", wp, pow_kind_names, true, 0.52);
    const auto wl = worst_over(n, log10_kinds, [](std::uint64_t i, Worst& w) {
        const double x = log10_argument(i);
        Mp X, R;
        mpfr_set_d(X, x, MPFR_RNDN);
        mpfr_log10(R, X, MPFR_RNDN);
        note(w, ulp_error(qm::own::log10(x), R), x);
    });
    report("log10", wl, log10_kind_names, false, 0.51);
    const auto wa = worst_over(n, atan_kinds, [](std::uint64_t i, Worst& w) {
        const double x = atan_argument(i);
        Mp X, R;
        mpfr_set_d(X, x, MPFR_RNDN);
        mpfr_atan(R, X, MPFR_RNDN);
        note(w, ulp_error(qm::own::atan(x), R), x);
    });
    report("atan", wa, atan_kind_names, false, 0.51);
    auto worst = [](const std::vector<Worst>& w) {
        double m = 0;
        for (const Worst& k : w)
            m = std::max(m, k.err);
        return m;
    };
    return worst(wp) < 0.52 && worst(wl) < 0.51 && worst(wa) < 0.51;
}

#endif

}  // namespace

int main(int argc, char** argv) {
    const bool all = argc < 2;
    // Only the first argument is compared, so one run does either a single part or, with no
    // argument, all of them.
    auto want = [&](const char* opt) { return all || (argc > 1 && std::strcmp(argv[1], opt) == 0); };
    bool ok = true;
    if (want("--hash"))
        print_hashes();
    if (want("--speed"))
        print_speed();
#ifndef MATHCHECK_NO_MPFR
    if (want("--accuracy")) {
        std::printf("accuracy against MPFR (128 bits), in ulps of the exact result:\n");
        ok = check_accuracy(10000000);
    }
#endif
    // Only the accuracy part can clear ok, so a missed goal gives exit status 1 and makes a
    // calling make target fail.
    return ok ? 0 : 1;
}
