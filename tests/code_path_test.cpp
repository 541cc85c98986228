// The pressure iteration is compiled twice, for the x86-64 baseline and for
// AVX2; both must give the same bits. Compared here on random steps of the
// solution and on whole runs stepped in process, the rows field by field.
// Without AVX2 on the machine the comparisons are skipped (the baseline form
// is then the only one that runs).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "ballistics/code_path.h"
#include "ballistics/pressure.h"
#include "ballistics/simulation.h"
#include "input/case_reader.h"
#include "support/test_support.h"

#if QUEIMA_HAS_AVX2_PATH
namespace {

bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

std::vector<step_record> rows_of_run(const case_input& c, code_path path) {
    std::vector<step_record> rows;
    simulation s = start_simulation(c);
    if (!s.started.ok) return rows;
    s.ctx.path = path;
    step_event ev;
    while (next_step(s, ev)) {
        if (ev.has_row) rows.push_back(ev.row);
    }
    return rows;
}

bool same_row(const step_record& a, const step_record& b) {
    const double fa[] = {a.tempo, a.Fd, a.r, a.p, a.K, a.fmt, a.x, a.Cf, a.Is, a.dp, a.a, a.n, a.Fp, a.FQML, a.Ve_p, a.Ve_QML, a.Ve_total};
    const double fb[] = {b.tempo, b.Fd, b.r, b.p, b.K, b.fmt, b.x, b.Cf, b.Is, b.dp, b.a, b.n, b.Fp, b.FQML, b.Ve_p, b.Ve_QML, b.Ve_total};
    for (std::size_t f = 0; f < std::size(fa); ++f) {
        if (!same_bits(fa[f], fb[f])) return false;
    }
    return a.i == b.i && a.it == b.it;
}

}  // namespace
#endif

TEST(CodePath, BestIsTheOneThisProcessorRuns) {
#if QUEIMA_HAS_AVX2_PATH
    EXPECT_EQ(best_code_path() == code_path::avx2, __builtin_cpu_supports("avx2") != 0);
#else
    EXPECT_EQ(best_code_path(), code_path::baseline);
#endif
}

#if QUEIMA_HAS_AVX2_PATH

namespace {

// Random steps of the solution in both forms, with the production term of
// `mode`.
void compare_random_steps(condensed_mode mode, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    auto log_uniform = [&](double lo, double hi) { return lo * std::pow(hi / lo, u(rng)); };
    for (int i = 0; i < 20000; ++i) {
        nozzle nz;
        nz.Cd = 0.8 + 0.2 * u(rng);
        nz.Dt = log_uniform(2e-3, 3e-2);
        nz.At = 0.7853981633974483 * nz.Dt * nz.Dt;
        nz.Patm = i % 3 == 0 ? 101325 : log_uniform(1e4, 2e5);
        residual_inputs in;
        in.burning = i % 5 != 0;
        in.prop = i % 41 == 0 ? 4 : static_cast<int32_t>(i % 4);
        in.Et = 0.8 + 0.2 * u(rng);
        in.rho = 1500 + 400 * u(rng);
        in.Ab = log_uniform(1e-4, 1e-1);
        in.a = log_uniform(1e-6, 1e-4);
        in.n = 0.2 + 0.5 * u(rng);
        in.Vc = log_uniform(1e-6, 1e-3);
        in.Vc_prev = in.Vc * (1 - 0.01 * u(rng));
        in.p = log_uniform(nz.Patm, 1e7);
        in.dt = log_uniform(1e-6, 1e-3);
        in.nz = &nz;
        in.condensed = mode;
        solver_settings cfg;
        cfg.max_iter = 200;
        cfg.tol = 1e-3;
        cfg.relax = 0.5;
        cfg.ho = i % 2 == 0 ? 1000 : 100;
        cfg.Patm = nz.Patm;
        pressure_terms ta, tb;
        const pressure_solution a = solve_pressure_baseline(in, cfg, in.p, 0.0, ta);
        const pressure_solution b = solve_pressure_avx2(in, cfg, in.p, 0.0, tb);
        ASSERT_TRUE(same_bits(a.P, b.P) && same_bits(a.dp, b.dp) && a.it == b.it && a.end == b.end)
            << "case " << i << ": " << a.P << " vs " << b.P;
        ASSERT_TRUE(same_bits(ta.Pn, tb.Pn) && same_bits(ta.Pn1, tb.Pn1) && same_bits(ta.g.k, tb.g.k) &&
                    same_bits(ta.lp.lo, tb.lp.lo))
            << "case " << i;
    }
}

}  // namespace

TEST(CodePath, BothFormsSolveEveryStepAlike) {
    if (best_code_path() != code_path::avx2) GTEST_SKIP() << "no AVX2 here";
    compare_random_steps(condensed_mode::inert, 31);
}

// The same with the whole burned mass produced (+condensed flowing).
TEST(CodePath, BothFormsSolveEveryFlowingStepAlike) {
    if (best_code_path() != code_path::avx2) GTEST_SKIP() << "no AVX2 here";
    compare_random_steps(condensed_mode::flowing, 32);
}

// Whole runs over grain types, both expansion modes that use the chamber
// state most, and a burn-rate table: every row the same.
TEST(CodePath, BothFormsRunTheSameRows) {
    if (best_code_path() != code_path::avx2) GTEST_SKIP() << "no AVX2 here";
    case_input base;
    ASSERT_TRUE(parse_case(example_case_text(), "motor_exemplo.txt", base).ok);
    int runs = 0;
    for (const int32_t grao : {1, 2, 3, 6, 7, 8, 10}) {
        for (const int32_t prop : {0, 1, 3}) {
            case_input c = base;
            c.grao = grao;
            c.prop = prop;
            c.expansion = grao % 2 == 0 ? 1 : 0;
            c.ho = prop == 1 ? 100 : 1000;
            if (prop == 3) {
                c.tab_pq = 1;
                c.p_lim = {2e6, 5e6, 1e10};
                c.a_tab = {8e-5, 1e-4, 1.2e-4};
                c.n_tab = {0.3, 0.32, 0.35};
            }
            const std::vector<step_record> a = rows_of_run(c, code_path::baseline);
            const std::vector<step_record> b = rows_of_run(c, code_path::avx2);
            ASSERT_EQ(a.size(), b.size()) << "grain " << grao << ", prop " << prop;
            for (std::size_t k = 0; k < a.size(); ++k)
                ASSERT_TRUE(same_row(a[k], b[k])) << "grain " << grao << ", prop " << prop << ", row " << k + 1;
            if (!a.empty()) ++runs;
        }
    }
    EXPECT_GE(runs, 15);
}

// Flowing runs (bracketed solver, the relaxed iteration inside it) over
// grain types: every row the same.
TEST(CodePath, BothFormsRunTheSameFlowingRows) {
    if (best_code_path() != code_path::avx2) GTEST_SKIP() << "no AVX2 here";
    case_input base;
    ASSERT_TRUE(parse_case(example_case_text() + "+condensed flowing\n", "motor_exemplo.txt", base).ok);
    for (const int32_t grao : {1, 2, 3, 5, 8, 10}) {
        case_input c = base;
        c.grao = grao;
        const std::vector<step_record> a = rows_of_run(c, code_path::baseline);
        const std::vector<step_record> b = rows_of_run(c, code_path::avx2);
        ASSERT_EQ(a.size(), b.size()) << "grain " << grao;
        ASSERT_FALSE(a.empty()) << "grain " << grao;
        for (std::size_t k = 0; k < a.size(); ++k) ASSERT_TRUE(same_row(a[k], b[k])) << "grain " << grao << ", row " << k + 1;
    }
}

#endif
