// The chamber-pressure iteration: its update rule on a residual with a known
// closed form, its range corrections and stops, and the fallbacks of the
// burn phase and the blowdown.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ballistics/pressure.h"
#include "physics/nozzle.h"
#include "physics/propellant.h"

namespace {

solver_settings settings(int max_iter, double tol, double relax, double ho) {
    solver_settings cfg;
    cfg.max_iter = max_iter;
    cfg.tol = tol;
    cfg.relax = relax;
    cfg.ho = ho;
    cfg.Patm = 101325;
    return cfg;
}

// Trial errors e(c) = P(c) - P* of the passes on the linear residual
// G(P) = slope * (P - P*), starting at p0 (e(0) = p0 - P*).
std::vector<double> linear_errors(double p0, double P_star, double slope, const solver_settings& cfg, int passes) {
    pressure_iteration s;
    iteration_start(s, cfg, p0, slope * (p0 - P_star));
    std::vector<double> e{p0 - P_star};
    double dp = 0;
    for (int c = 1; c <= passes; ++c) {
        const double P = iteration_trial(s);
        e.push_back(P - P_star);
        iteration_update(s, cfg, slope * (P - P_star), dp);
    }
    return e;
}

residual_inputs example_burn(const nozzle& nz) {
    // The bundled example's motor at its first step: tube grain 38/12 mm,
    // 0.2 m long, KNSu 65/35, a = 1e-4, n = 0.32.
    residual_inputs in;
    in.burning = true;
    in.prop = 0;
    in.Et = 0.95;
    in.rho = 1800;
    in.a = 1.0e-4;
    in.n = 0.32;
    in.Ab = 6.283185307179586 * 0.006 * 0.2;
    in.Vc = 0.7853981633974483 * 0.012 * 0.012 * 0.2;
    in.Vc_prev = in.Vc;
    in.p = 101325;
    in.dt = 0.001;
    in.nz = &nz;
    return in;
}

nozzle example_nozzle() {
    nozzle nz;
    nz.Cd = 0.95;
    nz.Dt = 0.008;
    nz.At = 0.7853981633974483 * 0.008 * 0.008;
    nz.Patm = 101325;
    nz.tol = 1e-3;
    nz.expansion = 1;
    return nz;
}

}  // namespace

// For a linear residual the relaxed two-point step gives
// e(c+1) = e(c) - relax * e(c-1) from pass 2 on.
TEST(PressureIteration, LinearResidualFollowsTheRecurrence) {
    for (double relax : {0.5, 0.8, 1.0}) {
        const auto cfg = settings(50, 0, relax, 1000);
        const auto e = linear_errors(3.0e6, 3.2e6, -2.0e-7, cfg, 12);
        EXPECT_DOUBLE_EQ(e[1], e[0] + 1000);
        for (std::size_t c = 1; c + 1 < e.size(); ++c) {
            EXPECT_NEAR(e[c + 1], e[c] - relax * e[c - 1], 1e-6 * std::fabs(e[0])) << "relax " << relax << " pass " << c;
        }
    }
}

TEST(PressureIteration, RelaxOneRepeatsWithPeriodSix) {
    const auto e = linear_errors(3.0e6, 3.2e6, -2.0e-7, settings(50, 0, 1.0, 1000), 14);
    for (std::size_t c = 1; c + 6 < e.size(); ++c) EXPECT_NEAR(e[c + 6], e[c], 1e-3) << c;
}

TEST(PressureIteration, RangeCorrections) {
    const auto cfg = settings(10, 1e-3, 0.5, 0);
    pressure_iteration s;
    double dp = 0;
    // A trial at or below Patm is reflected above it: |P| + Patm; dp is the
    // step taken before the correction.
    iteration_start(s, cfg, 2.0e5, 1.0);
    s.h = -3.0e5;
    iteration_trial(s);
    EXPECT_EQ(iteration_update(s, cfg, 2.0, dp), pass_end::go_on);
    EXPECT_DOUBLE_EQ(s.P, 1.0e5 + 101325);
    EXPECT_DOUBLE_EQ(dp, 3.0e5);
    EXPECT_DOUBLE_EQ(s.P_prev, -1.0e5);   // the uncorrected trial
    // At or above 1e10 Pa it is pulled halfway back.
    iteration_start(s, cfg, 1.0e6, 1.0);
    s.h = 2.0e10 - 1.0e6;
    iteration_trial(s);
    iteration_update(s, cfg, 2.0, dp);
    EXPECT_DOUBLE_EQ(s.P, (2.0e10 + 1e10) * 0.5);
    // A trial that is not a number stops at Patm.
    iteration_start(s, cfg, 1.0e6, 1.0);
    s.h = NAN;
    iteration_trial(s);
    EXPECT_EQ(iteration_update(s, cfg, 2.0, dp), pass_end::not_a_number);
    EXPECT_EQ(s.P, 101325);
}

TEST(PressureIteration, StopsOnlyWhenTheStepIsStrictlyBelowTol) {
    const auto cfg = settings(10, 1000, 0.5, 1000);
    pressure_iteration s;
    double dp = 0;
    iteration_start(s, cfg, 1.0e6, 1.0);
    iteration_trial(s);   // step of exactly ho = tol
    EXPECT_EQ(iteration_update(s, cfg, 0.5, dp), pass_end::go_on);
    EXPECT_EQ(dp, 1000);
}

TEST(SolvePressure, BurnStepConvergesToAResidualRoot) {
    const nozzle nz = example_nozzle();
    const residual_inputs in = example_burn(nz);
    const auto cfg = settings(200, 1e-3, 0.5, 1000);
    const pressure_solution sol = solve_pressure(in, cfg, 101325, 0);
    EXPECT_GT(sol.it, 1);
    EXPECT_LE(sol.it, 200);
    EXPECT_LT(sol.dp, 1e-3);
    EXPECT_GT(sol.P, 101325);
    // The root: G changes sign within a few Pa of the accepted pressure.
    EXPECT_LE(mass_residual(in, sol.P - 5, true) * mass_residual(in, sol.P + 5, true), 0);
}

TEST(SolvePressure, HoBelowTolStopsAfterOnePass) {
    const nozzle nz = example_nozzle();
    const residual_inputs in = example_burn(nz);
    const pressure_solution sol = solve_pressure(in, settings(200, 1e-3, 0.5, 1e-4), 101325, 0);
    EXPECT_EQ(sol.it, 1);
    EXPECT_EQ(sol.P, 101325 + 1e-4);
    EXPECT_EQ(sol.dp, (101325 + 1e-4) - 101325);   // the step as taken in doubles
}

TEST(SolvePressure, SpecialPassCountsAndFallbacks) {
    const nozzle nz = example_nozzle();
    residual_inputs burn = example_burn(nz);
    residual_inputs blow = burn;
    blow.burning = false;
    blow.p = 2.0e6;
    struct {
        residual_inputs in;
        int max_iter;
        double p0, P;
        int it;
        double dp;
    } cases[] = {
        {burn, 0, 2.0e6, 101325, 1, 7.0},   // no pass: ambient, dp kept
        {burn, -3, 2.0e6, 2.0e6, 1, 7.0},   // negative: start pressure kept
        {blow, 0, 2.0e6, 2.0e6, 1, 7.0},
        {blow, -1, 2.0e6, 2.0e6, 1, 7.0},
    };
    for (const auto& k : cases) {
        const pressure_solution sol = solve_pressure(k.in, settings(k.max_iter, 1e-3, 0.5, 1000), k.p0, 7.0);
        EXPECT_EQ(sol.P, k.P) << k.max_iter;
        EXPECT_EQ(sol.it, k.it) << k.max_iter;
        EXPECT_EQ(sol.dp, k.dp) << k.max_iter;
    }
}

TEST(SolvePressure, NonConvergedBurnFallsBackToAmbientBlowdownKeepsItsTrial) {
    const nozzle nz = example_nozzle();
    residual_inputs burn = example_burn(nz);
    residual_inputs blow = burn;
    blow.burning = false;
    blow.p = 2.0e6;
    const auto cfg = settings(2, 1e-12, 0.5, 1000);
    const pressure_solution b = solve_pressure(burn, cfg, 101325, 0);
    EXPECT_EQ(b.it, 3);
    EXPECT_EQ(b.P, 101325);
    const pressure_solution d = solve_pressure(blow, cfg, 2.0e6, 0);
    EXPECT_EQ(d.it, 3);
    EXPECT_NE(d.P, 101325);
    EXPECT_GT(d.P, 101325);
}

// The start residual is taken without the Mach guard: at p0 = Patm the Mach
// number is 0 and the nozzle lets nothing out.
TEST(MassResidual, NoOutflowAtAmbientWithoutGuard) {
    const nozzle nz = example_nozzle();
    residual_inputs in = example_burn(nz);
    const gas_state g = gas_at(0, 101325, 0.95);
    EXPECT_EQ(outflow(in, 101325, g.k, g.Rg, g.Tc, false), 0);
    EXPECT_GT(outflow(in, 101325, g.k, g.Rg, g.Tc, true), 0);
    in.Ab = 0;
    EXPECT_EQ(mass_residual(in, 101325, false), 0);   // nothing burns, nothing changes
}

// The outflow skips the Mach number where the throat is choked for certain
// (pressure ratio 2.25 or more, 1 < k <= 1.9): over that whole region the Mach
// number is at least 1, so the result is the one the full path gives.
TEST(MassResidual, ChokedShortcutGivesTheFullPathsResult) {
    const nozzle nz = example_nozzle();
    const residual_inputs in = example_burn(nz);
    int checked = 0;
    for (double k = 1.000002; k <= 1.9; k += (k < 1.01 ? 1e-4 : 1e-3)) {
        for (double ratio = 2.25; ratio < 1e4; ratio *= 1.05) {
            const double P = ratio * nz.Patm;
            const double M = mach_from_pressure_ratio(P, nz.Patm, k);
            ASSERT_GE(M, 1.0) << "k " << k << " ratio " << ratio;
            const double full = nozzle_mass_flow(nz.Cd, 1.0, nz.At, P, k, 250.0, 1500.0);
            ASSERT_EQ(outflow(in, P, k, 250.0, 1500.0, true), full);
            ++checked;
        }
    }
    EXPECT_GT(checked, 100000);
}
