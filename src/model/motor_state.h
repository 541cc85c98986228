// Records carried through a run: the nozzle of the case, the exit plane of a
// step, the motor state from step to step, the run totals for the summary
// report, and one row of the results table.
#pragma once

#include <cstdint>

// Nozzle geometry and options of a run.
struct nozzle {
    double Cd = 0;
    double Dt = 0;
    double At = 0;        // 0.7853981633974483 * Dt * Dt
    double Patm = 0;
    double Ds = 0;        // exit diameter, mode 2
    double tol = 0;       // exit-Mach Newton tolerance, mode 2
    int32_t expansion = 0;
    // Divergence factor of a conical divergent, (1 + cos alpha)/2, on the
    // momentum thrust of a supersonic exit; 1 without +divergence.
    double lambda = 1;
};

// One exit-plane evaluation.
struct exit_state {
    double M = 0, fmt = 0, Ve = 0, Fp = 0, FQML = 0, Fd = 0;
    double Ve_p = 0, Ve_QML = 0, Ve_total = 0;
    // Expansion mode 2, under-expanded: the exit Mach number's iteration
    // stopped where its area ratio misses the nozzle's by more than 10 %
    // (its step tolerance is the case's tol, which may be too coarse).
    bool mach_unsettled = false;
};

// Properties of the combustion products at one chamber pressure.
struct gas_state {
    double k = 0;    // ratio of specific heats
    double Rg = 0;   // specific gas constant, J/(kg K)
    double T0 = 0;   // adiabatic flame temperature, K
    double Xc = 0;   // condensed-phase mass fraction
    double Tc = 0;   // chamber temperature T0 * Et, K
};

// How the last pressure solution ended.
enum class solution_end {
    converged,      // a pass moved the trial by less than tol
    not_a_number,   // a trial pressure was not a number: Patm stands
    exhausted,      // max_iter passes without convergence (it = max_iter + 1)
    no_pass,        // max_iter < 0: the start pressure stands
};

struct pressure_status {
    solution_end end = solution_end::converged;
    int64_t passes = 0;       // passes of the relaxed iteration
    bool corrected = false;   // the converging pass's trial was range-corrected
    bool resolved = false;    // solved again by the bracketed method, with a root
    bool no_sign_change = false;   // the bracketed method found no root
};

struct motor_state {
    int32_t i = 1;        // current step number
    double tempo = 0;     // s, i * dt
    double x = 0;         // m
    double r = 0;         // m/s
    double p = 0;         // Pa, end pressure of the last completed step
    double Ab = 0;        // m^2
    double Vc = 0;        // m^3
    double Vc_prev = 0;   // m^3, Vc at the start of the step
    double a = 0, n = 0;  // burn-rate pair in use
    exit_state e;         // last exit-plane evaluation
    double dp = 0;        // Pa, last pressure step
    int32_t it = 0;       // pass at which the last pressure iteration stopped
    pressure_status solved;   // how the last pressure solution ended
    gas_state gas;        // gas properties at the accepted pressure p
};

struct run_summary {
    double I_total = 0;     // N s
    double fmt_sum = 0;     // kg/s summed over steps
    double Fd_max = 0;      // N, burn phase
    double p_max = 0;       // Pa, burn phase
    double p_dt_sum = 0;    // Pa s, burn phase, only p > Patm
    double t_burn_end = 0;  // s
    double tempo = 0;       // s, last step begun in the run
};

// One results-table row, already in the table's units.
struct step_record {
    int32_t i = 0;
    double tempo = 0, Fd = 0, r = 0, p = 0, K = 0, fmt = 0, x = 0, Cf = 0, Is = 0, dp = 0;
    int32_t it = 0;
    double a = 0, n = 0, Fp = 0, FQML = 0, Ve_p = 0, Ve_QML = 0, Ve_total = 0;
};
