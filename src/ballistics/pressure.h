// The chamber-pressure solution of one step: the mass residual G(P) of the
// chamber gas and the relaxed two-point iteration on it.
#pragma once

#include <cstdint>

#include "ballistics/code_path.h"
#include "ballistics/stations.h"
#include "model/case_input.h"
#include "model/motor_state.h"
#include "physics/exact_math.h"
#include "physics/nozzle.h"

// What the residual of a step needs besides the trial pressure.
struct residual_inputs {
    bool burning = true;     // false: blowdown (no burning terms, constant volume)
    int32_t prop = 0;
    const propellant_table* table = nullptr;   // a +propellant table in place of the fits of prop
    double Et = 0;
    double rho = 0;
    double Ab = 0;
    double a = 0, n = 0;
    double Vc = 0;           // volume after the step's advance
    double Vc_prev = 0;      // volume at the start of the step
    double p = 0;            // pressure at the start of the step
    double dt = 0;
    const nozzle* nz = nullptr;
    condensed_mode condensed = condensed_mode::inert;   // what the burning surface produces
    // Axial stations with erosive burning or an igniter's gas: the burned
    // mass is the stations' march (Ab above is then their sum); null for
    // the one-zone balance.
    const station_inputs* st = nullptr;
};

// Mass produced per second by the surface Ab burning at the rate a P^n, with
// Pn = P^n. Inert: the gas alone, (1 - Xc) rho Ab a P^n, the condensed share
// left out. Flowing: the whole burned mass, rho Ab a P^n, gas and condensed
// products moving as one equilibrium mixture.
double produced_inert(double Xc, double rho, double Ab, double a, double Pn);
double produced_flowing(double rho, double Ab, double a, double Pn);
// The one of the two that the mode takes.
double produced_by(condensed_mode mode, double Xc, double rho, double Ab, double a, double Pn);

// Nozzle outflow at trial pressure P: subsonic at M when M < 1, else choked.
// With `guard`, a Mach number that is NaN or 0 is replaced by 0.1.
double outflow(const residual_inputs& in, double P, double k, double Rg, double Tc, bool guard);

// Mass balance G(P) of the step, kg; properties at P.
double mass_residual(const residual_inputs& in, double P, bool guard);

// The residual's terms that follow from the trial pressure alone, with the
// propellant (prop, or the table), Et and the burn-rate exponent: ln P (log_parts), the gas state,
// P^n and P^(n+1). A step's accepted pressure is (as a rule) its last trial
// pressure, and it is where the exit plane takes the gas state and where the
// next step starts, with the burn rate a P^n and the residual at its p0; the
// record keeps the terms of the last evaluation for those. They are taken
// again only for the same bits of P, prop, table, Et (and n for the powers), so they
// are the bits a new evaluation would give.
struct pressure_terms {
    bool has_gas = false;
    bool has_powers = false;
    double P = 0;
    int32_t prop = 0;
    const propellant_table* table = nullptr;
    double Et = 0;
    double n = 0;
    qm::log_parts lp{0, 0};
    gas_state g{0, 0, 0, 0, 0};
    double Pn = 0, Pn1 = 0;   // P^n, P^(n+1)
};

// Whether t holds the gas state of (prop or table, P, Et), and P^n and P^(n+1).
bool holds_gas(const pressure_terms& t, int32_t prop, double P, double Et, const propellant_table* table = nullptr);
bool holds_powers(const pressure_terms& t, int32_t prop, double P, double Et, double n,
                  const propellant_table* table = nullptr);

// t filled for (in.prop, P, in.Et), and for in.n when `powers`, unless it holds
// them already.
void take_terms(pressure_terms& t, const residual_inputs& in, double P, bool powers);

// mass_residual(in, P, guard) with the terms of P taken from or kept in t.
double mass_residual(const residual_inputs& in, double P, bool guard, pressure_terms& t);

struct solver_settings {
    int32_t max_iter = 0;
    double tol = 0, relax = 0, ho = 0;
    double Patm = 0;
    code_path path = code_path::baseline;   // compiled form of the relaxed iteration
};

// The iteration's own state between passes.
struct pressure_iteration {
    double P = 0, P_prev = 0, F_prev = 0, h = 0, P_start = 0;
    bool corrected = false;   // the last update range-corrected the trial
};

// Start at p0 with residual F0 = G(p0).
void iteration_start(pressure_iteration& s, const solver_settings& cfg, double p0, double F0);
// Trial pressure of the next pass (P_start + h).
double iteration_trial(pressure_iteration& s);

enum class pass_end { go_on, converged, not_a_number };
// Takes F = G(trial): new step, dp, range correction, stop tests.
pass_end iteration_update(pressure_iteration& s, const solver_settings& cfg, double F, double& dp);

struct pressure_solution {
    double P = 0;
    double dp = 0;
    int32_t it = 0;
    solution_end end = solution_end::converged;
    int64_t passes = 0;
    bool corrected = false;
};

// The whole solution from p0; `dp_prev` is kept when no pass runs. A burn
// step that does not converge falls back to Patm, a blowdown step keeps its
// last trial pressure.
pressure_solution solve_pressure(const residual_inputs& in, const solver_settings& cfg, double p0, double dp_prev);
// The same, the terms of each trial pressure kept in t (and those of p0
// taken from it when it holds them).
pressure_solution solve_pressure(const residual_inputs& in, const solver_settings& cfg, double p0, double dp_prev,
                                 pressure_terms& t);
// The two compiled forms of it, whatever cfg.path says (the tests compare
// them); solve_pressure_avx2 only where QUEIMA_HAS_AVX2_PATH and the
// processor runs AVX2.
pressure_solution solve_pressure_baseline(const residual_inputs& in, const solver_settings& cfg, double p0,
                                          double dp_prev, pressure_terms& t);
#if QUEIMA_HAS_AVX2_PATH
pressure_solution solve_pressure_avx2(const residual_inputs& in, const solver_settings& cfg, double p0,
                                      double dp_prev, pressure_terms& t);
#endif

// Whether a relaxed solution is no root of the residual, or one that the
// tolerance alone accepted: out of passes, stopped on a trial that is not a
// number, converged on a range-corrected trial, or converged on the first
// pass because the first trial step |ho| is below tol.
bool needs_bracketing(const pressure_solution& sol, const solver_settings& cfg);

// The bracketed solution of the same residual on the open interval
// (Patm, 1e10 Pa): a sign change is sought by doubling the distance from p0,
// downward toward Patm and upward, then the bracket is halved until it is
// narrower than tol; at most 200 residual evaluations in all. A sign change
// across a pole (Rg Tc changing sign) is no root. `found` false: no root.
struct bracketed_solution {
    bool found = false;
    double P = 0;
    double width = 0;   // of the last bracket, Pa
    int64_t passes = 0;
};
bracketed_solution solve_bracketed(const residual_inputs& in, const solver_settings& cfg, double p0);

// A burn step whose burned mass is the march of erosive stations with a
// memo (station_march_near): the residual's root by Newton's method from
// p0, with the stations' part of the derivative exact. Each trial pressure
// costs a march of every station, and Newton's steps reach the root in a
// few of them where the relaxed iteration takes some forty. The pressure is
// accepted when Newton's next correction is below tol (it is then within
// about that of the root), as `sol` with `it` the trial pressures taken and
// `dp` that correction; the terms of the accepted pressure, its last trial,
// stay in t. False (sol untouched) where a trial leaves (Patm, 1e10 Pa), the
// balance does not fall with the pressure, a value is not a number, or 30
// trials do not settle: the step is then solved as before.
bool solve_stations_newton(const residual_inputs& in, const solver_settings& cfg, double p0, pressure_terms& t,
                           pressure_solution& sol);
