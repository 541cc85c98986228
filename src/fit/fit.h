// A simulated motor against its firings: each case run in memory as queima
// runs it, its trace compared with the measured one on one time axis (the
// simulation shifted so that both ignitions coincide and interpolated at the
// measured times), and the case values a, n, Et and Cd adjusted to the firings.
//
//     fit_pair p;                               // case, its text, firing, options
//     sim_run s = simulate(p.c, p.m_prop);      // the trace and its figures
//     comparison k = compare(p, s);             // figures side by side, RMS
//     fit_setup f = fit_setup_of(pairs, "a,n", error);
//     fit_result r = run_fit(pairs, f, progress_stream);
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fit/curve_figures.h"
#include "fit/firing.h"
#include "model/case_input.h"
#include "model/motor_state.h"
#include "model/run_health.h"
#include "report/health.h"

// One case and the firing of that motor.
struct fit_pair {
    std::string case_path, firing_path;
    std::string case_text;     // the case file's bytes, for the fitted copy
    case_input c;              // as read (with the burn-rate table when tab_pq = 1)
    firing_options opts;
    firing meas;
    double m_prop = 0;         // kg: weighed (--prop-mass-kg) or the case's embarked mass; 0 none
    bool weighed = false;
};

// A run of a case in memory: its trace (time, thrust, absolute chamber
// pressure of every row, after a starting point (0, 0, Patm)), its totals,
// health and figures.
struct sim_run {
    bool ok = false;
    bool started = true;       // false: the grain could not be set up, and `error` names the case file
    std::string error;         // why the grain could not be set up, or the trace has no ignition
    trace tr;
    run_summary totals;
    run_health health;
    std::vector<health_warning> warnings;
    curve_figures fig;
};

// `pressure_reference`: the ignition of the trace from the pressure (a
// firing with pressure only).
sim_run simulate(const case_input& c, double m_prop, bool pressure_reference = false);

// The runs of simulate() so far in this process, over every thread (the cost
// of a fit: its starts, its Jacobian, its bootstrap and its figures).
std::uint64_t model_runs();

// The measured figures of a pair.
curve_figures measured_figures(const fit_pair& p);

// The simulation at measured time t: shifted by t0_sim - t0_meas, 0 thrust
// and Patm outside the run.
double sim_F_at(const sim_run& s, double shift, double t);
double sim_p_at(const sim_run& s, double shift, double t, double Patm);

struct comparison {
    curve_figures meas, sim;
    double shift = 0;          // s, added to a measured time to get the simulation's
    double rms_F = 0, rms_p = 0;   // % of the measured peak, over t0 .. the last sample; NaN when not measured
};
comparison compare(const fit_pair& p, const sim_run& s);

// ---- The fit -----------------------------------------------------------------

// a, n, Et, alpha and beta (erosive burning) and sigma_p (the grain
// temperature's effect on the burn rate) shared by the pairs; Cd, v_spread
// and t_ign (ignition) and throat_erosion (its rate) one per case; table_a
// and table_n the a and n of one row of the burn-rate table (--fit
// rate_table, fit/rate_table_fit.h), shared.
enum class param_kind { a, n, Et, Cd, alpha, v_spread, throat_erosion, beta, t_ign, sigma_p, table_a, table_n };

// The values of an effect: a lower bound of 0 is the effect switched off,
// which the fit may find, and no sign that the model cannot follow.
inline bool is_effect(param_kind k) {
    return k == param_kind::alpha || k == param_kind::throat_erosion || k == param_kind::t_ign || k == param_kind::sigma_p;
}

// The values that each case has its own of.
inline bool is_per_case(param_kind k) {
    return k == param_kind::Cd || k == param_kind::v_spread || k == param_kind::throat_erosion || k == param_kind::t_ign;
}

struct fit_param {
    param_kind kind = param_kind::a;
    std::size_t pair = 0;      // Cd: the case it belongs to
    double start = 0;          // the case's value (a table's factor: 1)
    double lo = 0, hi = 0;     // bounds of the value (a: at the case's n; see a_bounds)
    std::string name;          // "a", "n", "Et", "Cd" or "Cd[2]" with several pairs (so v_spread, throat_erosion)
    std::size_t row = 0;       // table_a, table_n: the row of the burn-rate table (0-based)
};

// One row of the burn-rate table fitted by --fit rate_table: the pressures
// the table's lookup selects it for, and those of the firings that fall there.
struct rate_range {
    double p_from = 0;         // Pa: the row is selected above this (0 for the first row)
    double p_to = 0;           // Pa: up to and including this (infinite for the last row)
    double p_rep = 0;          // Pa: the mean of the firings' pressures in the range
    std::size_t samples = 0;   // pressures of the firings' burns in the range
    double a0 = 0, n0 = 0;     // the row as read
};

struct fit_setup {
    std::vector<fit_param> params;
    bool table = false;        // a scales every a of the burn-rate table
    bool rate_table = false;   // each row of the burn-rate table has its own a (and n)
    bool fix_n = false;        // with rate_table: each row keeps its n (--fix-n)
    std::vector<rate_range> ranges;   // with rate_table: one per row, in file order
    // The firings' average chamber pressure (Pa, absolute): the mean over the
    // pairs of the measured average, or of the case's simulated one for a
    // firing without pressure. The bounds of a hold the burn rate at this
    // pressure within the plausible range of real propellants.
    double p_avg = 0;
    double rate_at_p_avg = 0;  // a table's burn rate at p_avg (m/s), which fator_a scales
    double case_n = 0;         // the first case's n, for a's bounds when n is not fitted
    int max_evaluations = 400;     // per start
    int starts = 8;                // the case's values, then a Latin hypercube of the others
    unsigned jobs = 0;             // threads; 0: one per core
    uint64_t seed = 1;             // of every draw: the starts, the bootstrap
    double xtol_rel = 1e-6;
    double fd_step = 1e-3;     // relative step of the Jacobian's central differences
    bool jacobian = true;      // the Jacobian's sigma at the optimum (off inside the bootstrap)
};

// The parameters of LIST ("a,n,Et,Cd", any subset in any order, each once,
// and the effects' alpha, beta, v_spread, t_ign, throat_erosion, sigma_p,
// or rate_table in place of a and n); an error line when LIST cannot be
// fitted (n with the burn-rate table, an effect a case does not have on,
// sigma_p on firings at one grain temperature, a table row no firing covers).
// `fix_n`: with rate_table in LIST, each row keeps its n.
fit_setup fit_setup_of(const std::vector<fit_pair>& pairs, const std::string& list, std::string& error,
                       bool fix_n = false);

// The bounds of a (or of a table's factor) at the n of values `v` (the
// case's n when n is not fitted): the burn rate at f.p_avg from 0.5 to 100 mm/s.
void a_bounds(const fit_setup& f, const std::vector<double>& v, double& lo, double& hi);

// ---- The rows of the burn-rate table (--fit rate_table) ------------------------
// Defined in rate_table_fit.cpp (whose header, fit/rate_table_fit.h, holds
// the rest: the pressures of a burn, the fitted table, the report's block).

// Appends, for each row of the first pair's burn-rate table, its a
// (table_a, "a_tab[j]") and, unless `fix_n`, its n (table_n, "n_tab[j]") to
// f.params, and fills f.ranges. False with an error line when the cases
// have no table or different tables, or when a row is covered by no
// pressure of any firing's burn (each such row named).
bool add_rate_table_params(const std::vector<fit_pair>& pairs, fit_setup& f, bool fix_n, std::string& error);

// The bounds of value i (a table_a) at the n of values v: the burn rate at
// the row's representative pressure from 0.5 to 100 mm/s.
void table_a_bounds(const fit_setup& f, const std::vector<double>& v, std::size_t i, double& lo, double& hi);

// The search coordinate of a table_a value: log10 of the burn rate at the
// row's representative pressure. Its bounds are those of the rate, and with
// the row's n fitted it is nearly uncorrelated with n.
double table_rate_log(const fit_setup& f, const std::vector<double>& v, std::size_t i);
// Value i (a table_a) from its coordinate x at the n of v, within its bounds.
double table_a_from_log(const fit_setup& f, const std::vector<double>& v, std::size_t i, double x);
// The coordinate's bounds, its start (at the starts of the values) and first step.
void table_rate_box(const fit_setup& f, std::size_t i, double& x0, double& lo, double& hi, double& step);

// The evaluation limit of one start: a table's rows add two values each,
// and a simplex needs more steps in more dimensions.
inline constexpr int evaluations_per_value = 200;
int rate_table_max_evaluations(const fit_setup& f);

// The bounds of value i of `v` (a and a table row's a move with n).
void value_bounds(const fit_setup& f, const std::vector<double>& v, std::size_t i, double& lo, double& hi);

// Where value i of `v` lies in its range, 0 at the lower bound, 1 at the
// upper; a on the logarithm of the burn rate at f.p_avg.
double range_position(const fit_setup& f, const std::vector<double>& v, std::size_t i);

// A value within 1 % of its range from a bound: the model cannot follow the
// firings with the values fitted.
inline constexpr double bound_margin = 0.01;
struct bound_hit {
    std::size_t param = 0;
    double value = 0, bound = 0;
    bool upper = false;
    std::string first_try;     // the first effect to try, one clause in English
};
std::vector<bound_hit> bound_hits(const fit_setup& f, const std::vector<double>& v);

// "X ended at its bound: the model cannot follow these firings with the values fitted"
std::string bound_text(const std::string& name);

// Pair k's case with the parameter values `v` (in the order of f.params) put
// in, run by the bracketed solver.
case_input case_with(const fit_pair& p, std::size_t k, const fit_setup& f, const std::vector<double>& v);

// The objective: the sum over the pairs of the mean squared difference of
// each measured curve and the simulation, divided by the square of its
// measured peak, over the measured samples from t0 to the later of the two
// burn ends.
double objective(const std::vector<fit_pair>& pairs, const fit_setup& f, const std::vector<double>& v);

// The weighted residuals whose sum of squares is the objective, on the
// samples chosen at `window_v` (so that every evaluation has the same length).
struct residual_window {
    std::vector<std::size_t> first, last;   // per pair, measured sample indices (inclusive)
};
residual_window window_at(const std::vector<fit_pair>& pairs, const fit_setup& f, const std::vector<double>& v);
std::vector<double> residuals(const std::vector<fit_pair>& pairs, const fit_setup& f, const std::vector<double>& v,
                              const residual_window& w);

struct uncertainty {
    bool ok = false;
    std::vector<double> sigma;               // standard errors of the values
    std::vector<std::vector<double>> corr;   // correlation matrix
    double condition = 0;                    // of J^T J, the Jacobian in relative steps
    bool identifiable = false;               // condition <= 1e10
    std::size_t m = 0;                       // residuals
    double ssr = 0;
};
// Central differences with relative step `step`: covariance (J^T J)^-1 SSR / (m - k).
uncertainty uncertainty_at(const std::vector<fit_pair>& pairs, const fit_setup& f, const std::vector<double>& v,
                           double step);

inline constexpr double max_condition = 1e10;

// One run of the optimizer from one start.
struct fit_start {
    std::vector<double> start, value;
    double objective = 0;
    int evaluations = 0;
    std::string stop;
};

// A start whose objective is within 1 % of the best one reached it.
inline constexpr double best_margin = 0.01;

struct fit_result {
    std::vector<double> start, value;   // values of f.params: the case's, the best start's
    double objective_start = 0, objective_end = 0;
    int evaluations = 0;                // over every start
    std::string stop;                   // why the optimizer stopped, on the best start
    std::vector<fit_start> starts;
    std::size_t best_start = 0;
    std::size_t reached_best = 0;       // starts within 1 % of the best objective
    // Enough starts reached the best (at least 2 and a quarter of them):
    // otherwise the objective has several valleys and the best may not be the fit.
    bool well_determined = true;
    uncertainty u;
    // The largest relative change of a sigma when the step is halved: well
    // below 0.1 where the objective is smooth; large where it steps with dt.
    double sigma_step_change = 0;
};

// Above this change the report says that sigma cannot be trusted.
inline constexpr double max_sigma_step_change = 0.25;

// `count` points of a Latin hypercube in [0, 1)^dims, from `seed`: in each
// coordinate one point in each of the `count` strata.
std::vector<std::vector<double>> latin_hypercube(std::size_t count, std::size_t dims, uint64_t seed);

// The threads of `jobs` (0: one per core).
unsigned job_count(unsigned jobs);

// Runs the optimizer (NLopt, Sbplx, bounded, on log a) from each start, in
// parallel on f.jobs threads, and keeps the best; progress lines go to
// `progress` (may be null).
fit_result run_fit(const std::vector<fit_pair>& pairs, const fit_setup& f, std::FILE* progress);

// The burn-rate table with every a times `factor`, as tabela_pq.txt is read
// (a header line, then p_lim n a per line).
std::string scaled_table_text(const case_input& c, double factor);
