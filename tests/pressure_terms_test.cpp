// The terms of a trial pressure (ln P, gas state, P^n, P^(n+1)) are kept
// from one evaluation to the next and taken again by the next step's start,
// the exit plane and the burn rate when the pressure is the same. That is only
// allowed when it gives the bits of computing them anew: here a record of
// terms is carried through random sequences of evaluations, where pressures,
// exponents, propellants and Et now repeat and now change, and every result is
// compared bit for bit with the computation that keeps nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "ballistics/pressure.h"
#include "physics/exact_math.h"
#include "physics/nozzle.h"
#include "physics/propellant.h"
#include "support/same_bits.h"

namespace {

struct random_case {
    std::mt19937_64 rng;
    std::uniform_real_distribution<double> u{0.0, 1.0};
    nozzle nz;
    residual_inputs in;

    explicit random_case(uint64_t seed) : rng(seed) {}
    double log_uniform(double lo, double hi) { return lo * std::pow(hi / lo, u(rng)); }

    // New inputs of a step; the propellant, Et and n change only now and then,
    // as they do (never, or with the burn-rate table) within a run.
    void new_step(int i) {
        nz.Cd = 0.8 + 0.2 * u(rng);
        nz.Dt = log_uniform(1e-3, 5e-2);
        nz.At = 0.7853981633974483 * nz.Dt * nz.Dt;
        nz.Patm = 101325;
        in.burning = i % 9 != 0;
        if (i % 13 == 0) in.prop = i % 59 == 0 ? 4 : static_cast<int32_t>(i % 4);
        if (i % 17 == 0) in.Et = 0.8 + 0.2 * u(rng);
        if (i % 7 == 0) in.n = i % 11 == 0 ? 0.0 : 0.9 * u(rng);
        in.rho = 1500 + 400 * u(rng);
        in.Ab = log_uniform(1e-5, 1.0);
        in.a = log_uniform(1e-7, 1e-3);
        in.Vc = log_uniform(1e-7, 1e-2);
        in.Vc_prev = in.Vc * (1 - 0.01 * u(rng));
        in.dt = log_uniform(1e-7, 1e-2);
        in.nz = &nz;
    }
};

}  // namespace

TEST(PressureTerms, KeptTermsGiveTheBitsOfNewOnes) {
    random_case rc(20241231);
    rc.in.prop = 0;
    rc.in.Et = 0.95;
    rc.in.n = 0.32;
    pressure_terms t;
    double P = 2e6;
    int compared = 0, reused = 0;
    for (int i = 0; i < 300000; ++i) {
        rc.new_step(i);
        residual_inputs& in = rc.in;
        // Mostly the pressure of the last evaluation, as at a step's start;
        // else a new one over the iteration's range, below ambient included.
        if (i % 3 == 0) P = rc.log_uniform(1.0, 1e10);
        else if (i % 3 == 1) P = rc.log_uniform(rc.nz.Patm, 3 * rc.nz.Patm);
        in.p = P;
        const bool held = holds_gas(t, in.prop, P, in.Et);
        if (held) ++reused;
        for (const bool guard : {false, true}) {
            const double kept = mass_residual(in, P, guard, t);
            const double anew = mass_residual(in, P, guard);
            ASSERT_TRUE(same_bits(kept, anew)) << "i " << i << " P = " << P << " prop " << in.prop << ": " << kept
                                               << " vs " << anew;
            ++compared;
        }
        // What the exit plane and the burn rate take from the record.
        ASSERT_TRUE(holds_gas(t, in.prop, P, in.Et));
        ASSERT_TRUE(same_gas(t.g, gas_at(in.prop, P, in.Et))) << P;
        if (holds_powers(t, in.prop, P, in.Et, in.n)) {
            ASSERT_TRUE(same_bits(in.a * t.Pn, burn_rate(in.a, in.n, P))) << P;
            ASSERT_TRUE(same_bits(t.Pn1, qm::pow(P, in.n + 1))) << P;
        }
        // A different pressure, propellant or Et is not held.
        ASSERT_FALSE(holds_gas(t, in.prop, std::nextafter(P, 0.0), in.Et));
        ASSERT_FALSE(holds_gas(t, in.prop + 1, P, in.Et));
        ASSERT_FALSE(holds_gas(t, in.prop, P, std::nextafter(in.Et, 2.0)));
        ASSERT_FALSE(holds_powers(t, in.prop, P, in.Et, std::nextafter(in.n, 2.0)));
    }
    EXPECT_GT(reused, 50000);
    EXPECT_EQ(compared, 600000);
}

// The solution of a step with the record of the previous one is the solution
// without it, and the record then holds the accepted pressure's terms when the
// iteration converged on an uncorrected trial.
TEST(PressureTerms, SolutionWithKeptTermsIsTheSolution) {
    random_case rc(77);
    rc.in.prop = 0;
    rc.in.Et = 0.95;
    rc.in.n = 0.32;
    solver_settings cfg;
    cfg.max_iter = 200;
    cfg.tol = 1e-3;
    cfg.relax = 0.5;
    cfg.ho = 1000;
    cfg.Patm = 101325;
    pressure_terms t;
    double p0 = 101325;
    int at_accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        rc.new_step(i);
        rc.in.p = p0;
        if (i % 10 == 0) p0 = rc.log_uniform(cfg.Patm, 1e8);
        const pressure_solution a = solve_pressure(rc.in, cfg, p0, 0.5, t);
        const pressure_solution b = solve_pressure(rc.in, cfg, p0, 0.5);
        ASSERT_TRUE(same_bits(a.P, b.P) && same_bits(a.dp, b.dp) && a.it == b.it && a.passes == b.passes &&
                    a.end == b.end && a.corrected == b.corrected)
            << "i " << i << " p0 = " << p0;
        if (a.end == solution_end::converged && !a.corrected && holds_gas(t, rc.in.prop, a.P, rc.in.Et)) ++at_accepted;
        if (std::isfinite(a.P) && a.P > cfg.Patm) p0 = a.P;
    }
    EXPECT_GT(at_accepted, 1000);
}
