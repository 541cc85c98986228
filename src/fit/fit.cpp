/*
 * Runs the ballistics model for cases paired with measured firings, scores the simulated curves
 * against the measured ones, and supplies the parameters, bounds, residuals and uncertainty of a
 * fit. fit_setup_of turns the list of names into f.params, whose order is the order of every value
 * vector v. case_with writes such a v into a copy of a pair's case, simulate runs that copy, and
 * both curves are lined up by their t0 before they are subtracted. objective chooses its sample
 * window anew for each run, whereas residuals takes one fixed beforehand by window_at, so that
 * finite differences compare equal vectors. The run counter is the one piece of mutable state
 * shared between calls.
 */
#include "fit/fit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "ballistics/finish_run.h"
#include "ballistics/simulation.h"
#include "model/case_vocabulary.h"
#include "model/constants.h"
#include "physics/exact_math.h"
#include "physics/propellant.h"
#include "report/frames.h"
#include "report/number_text.h"

namespace {
// Every run of the model in this process, on any thread: a count only, which
// no result depends on.
std::atomic<std::uint64_t> runs_of_the_model{0};
}  // namespace

// Relaxed order is enough because the count guards no other data; a reading taken while other
// threads simulate may already be behind.
std::uint64_t model_runs() { return runs_of_the_model.load(std::memory_order_relaxed); }

// Steps the model to its end, collecting a trace in SI units, and then derives the figures from
// it. r.ok is set last: a run whose figures fail still returns its trace, totals and warnings with
// ok false, and residuals makes use of that trace. A run that does not start is counted too.
sim_run simulate(const case_input& c, double m_prop, bool pressure_reference) {
    runs_of_the_model.fetch_add(1, std::memory_order_relaxed);
    sim_run r;
    simulation s = start_simulation(c);
    if (!s.started.ok) {
        r.started = false;
        r.error = start_error(s.c, s.started);
        return r;
    }
    // The trace opens with a sample at rest, zero thrust and ambient pressure, so it is not empty
    // even if no step yields a row. Pressures in it are absolute.
    r.tr.t.push_back(0);
    r.tr.F.push_back(0);
    r.tr.p.push_back(c.Patm);
    step_event ev;
    while (next_step(s, ev)) {
        if (!ev.has_row) continue;
        // A row's time is j dt exactly; a row never repeats a time.
        r.tr.t.push_back(ev.row.tempo);
        r.tr.F.push_back(ev.row.Fd);
        // The trace is in Pa, like the Patm sample that opens it: a row pressure of 35 is stored
        // as 3.5e6.
        r.tr.p.push_back(ev.row.p * 100000);
    }
    const finished_run f = finish_run(s);
    r.totals = f.totals;
    r.health = f.health;
    // The health against the fit's own propellant mass: the weighed load
    // when the firing gives one.
    r.warnings = health_warnings(f.c, f.health, m_prop);
    // The area comes from the case's own Dt even when the throat erodes. measured_figures uses the
    // same formula, so both sets of figures refer to one area.
    const double At = pi_4 * c.Dt * c.Dt;
    r.fig = figures_of(r.tr, At, m_prop, c.Patm, pressure_reference);
    if (!r.fig.ok) {
        r.error = "the simulated trace: " + r.fig.error;
        return r;
    }
    r.ok = true;
    return r;
}

// Works on the pair's original case, not on one changed by case_with, so the figures of a firing
// do not depend on the values being tried.
curve_figures measured_figures(const fit_pair& p) {
    trace tr{p.meas.t, p.meas.F, p.meas.p};
    return figures_of(tr, pi_4 * p.c.Dt * p.c.Dt, p.m_prop, p.c.Patm);
}

double sim_F_at(const sim_run& s, double shift, double t) { return value_at(s.tr.t, s.tr.F, t + shift, 0.0, 0.0); }

// Passes Patm where sim_F_at passes 0: the trace holds absolute pressure, so a motor that is not
// burning reads ambient, not zero.
double sim_p_at(const sim_run& s, double shift, double t, double Patm) {
    return value_at(s.tr.t, s.tr.p, t + shift, Patm, Patm);
}

// The RMS values are percentages of the measured peak: an RMS error of 50 N against a peak of 1000
// N gives 5. They cover the samples from the measured t0 to the end of the recording, without the
// upper cut that pair_window makes for the fit.
comparison compare(const fit_pair& p, const sim_run& s) {
    comparison k;
    k.meas = measured_figures(p);
    k.sim = s.fig;
    // NaN stays wherever there is nothing to compare: either curve has no usable figures, or the
    // firing lacks that column. A 0 would read as a perfect match.
    k.rms_F = k.rms_p = std::numeric_limits<double>::quiet_NaN();
    if (!k.meas.ok || !s.ok) return k;
    k.shift = k.sim.t0 - k.meas.t0;
    double sF = 0, sp = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < p.meas.t.size(); ++i) {
        const double t = p.meas.t[i];
        // Samples before ignition would dilute the mean with quiet time. The one count n serves
        // both signals, since F and p each have one sample per time when present.
        if (t < k.meas.t0) continue;
        ++n;
        if (!p.meas.F.empty()) {
            const double d = p.meas.F[i] - sim_F_at(s, k.shift, t);
            sF += d * d;
        }
        if (!p.meas.p.empty()) {
            const double d = p.meas.p[i] - sim_p_at(s, k.shift, t, p.c.Patm);
            sp += d * d;
        }
    }
    const double dn = static_cast<double>(n);
    if (!p.meas.F.empty() && n > 0) k.rms_F = 100 * std::sqrt(sF / dn) / k.meas.F_peak;
    // The pressure's peak above Patm would make a low-pressure motor look
    // worse; the measured absolute peak is the scale, as for the thrust.
    if (!p.meas.p.empty() && n > 0) k.rms_p = 100 * std::sqrt(sp / dn) / k.meas.p_peak;
    return k;
}

// ---- The fit -------------------------------------------------------------------

fit_setup fit_setup_of(const std::vector<fit_pair>& pairs, const std::string& list, std::string& error, bool fix_n) {
    // Checks the list against the cases and builds the parameters with their start values and
    // bounds. A refusal is reported through error, so the caller must test error before using the
    // setup. pairs must not be empty, because its first case supplies the start of the shared
    // values.
    fit_setup f;
    const bool table = !pairs.empty() && pairs[0].c.tab_pq == 1;
    for (const fit_pair& p : pairs)
        if ((p.c.tab_pq == 1) != table) {
            error = "--fit: every case must use the burn-rate table (tab_pq = 1) or none: they share a and n";
            return {};
        }
    f.table = table;
    std::vector<std::string> names;
    std::size_t b = 0;
    // Splits at commas without trimming: "a, n" yields " n", and an empty list or a doubled comma
    // yields an empty name. Both are refused below as unknown names.
    for (;;) {
        const std::size_t e = list.find(',', b);
        names.push_back(list.substr(b, e == std::string::npos ? std::string::npos : e - b));
        if (e == std::string::npos) break;
        b = e + 1;
    }
    // Indexed by the numbers given in the chain below, which the later seen[...] tests and the
    // seen_index of each effect repeat. A new name needs a new number and a longer array.
    bool seen[11] = {false, false, false, false, false, false, false, false, false, false, false};
    for (const std::string& name : names) {
        int k = name == "a" ? 0 : name == "n" ? 1 : name == "Et" ? 2 : name == "Cd" ? 3 : name == "alpha" ? 4
              : name == "v_spread" ? 5 : name == "throat_erosion" ? 6 : name == "beta" ? 7 : name == "t_ign" ? 8
              : name == "sigma_p" ? 9 : name == "rate_table" ? 10 : -1;
        if (k < 0) {
            error = "--fit: '" + name + "' is not a value that can be fitted (a, n, Et, Cd, alpha, beta, v_spread, t_ign, "
                    "throat_erosion, sigma_p, rate_table)";
            return {};
        }
        if (seen[k]) {
            error = "--fit: '" + name + "' is given twice";
            return {};
        }
        seen[k] = true;
    }
    if (seen[10] && (seen[0] || seen[1])) {
        error = "--fit: rate_table fits the a and n of each row of the burn-rate table: it takes no a or n beside it";
        return {};
    }
    if (fix_n && !seen[10]) {
        error = "--fix-n keeps the n of each row of the burn-rate table in --fit rate_table, which LIST does not hold";
        return {};
    }
    if (seen[1] && table) {
        error = "--fit: n cannot be fitted with the burn-rate table (tab_pq = 1): each row has its own n; "
                "--fit a scales every a of the table by one factor, --fit rate_table fits each row's a and n";
        return {};
    }
    // The firings' average pressure, over which a's bounds hold the burn rate.
    double p_sum = 0;
    // Counts only the firings that gave a pressure, so one without any does not pull the mean
    // down.
    std::size_t p_count = 0;
    for (const fit_pair& p : pairs) {
        const curve_figures m = measured_figures(p);
        double pa = m.ok && m.has_p ? m.p_avg : 0;
        // Written as a negation so that a NaN average is caught as well as a zero one. A firing
        // without usable pressure then borrows the average of its own case, simulated with the
        // values it came with.
        if (!(pa > 0)) {
            const sim_run s = simulate(p.c, p.m_prop, p.meas.F.empty());
            pa = s.ok ? s.fig.p_avg : 0;
        }
        if (pa > 0) {
            p_sum += pa;
            ++p_count;
        }
    }
    // Each firing weighs the same whatever its duration: averages of 3e6 and 5e6 Pa give 4e6. With
    // no pressure at all, 1e5 Pa stands in so that the bounds can still be computed.
    f.p_avg = p_count > 0 ? p_sum / static_cast<double>(p_count) : 1e5;
    // In a fixed order: a, n, Et, then one Cd per case.
    const fit_pair& p0 = pairs[0];
    // The exponent that a_bounds falls back on when n is not among the fitted values.
    f.case_n = p0.c.n;
    // Must come before a_bounds is called below, which divides by this rate when the table is in
    // use. The first case's table is the reference for all.
    if (table) {
        double a = 0, n = 0;
        burn_rate_constants(p0.c, f.p_avg, a, n);
        f.rate_at_p_avg = burn_rate(a, n, f.p_avg);
    }
    if (seen[0]) {
        // With the table, the fitted value is one factor on every a of the table, so it starts at
        // 1, the table unchanged.
        const double a0 = table ? 1.0 : p0.c.a;
        // Pushed with bounds of 0 and filled in on the next line. Those stored bounds hold for the
        // case's n; value_bounds computes them again when n moves.
        f.params.push_back({param_kind::a, 0, a0, 0, 0, table ? "fator_a" : "a"});
        a_bounds(f, {}, f.params.back().lo, f.params.back().hi);
    }
    // n from 0 (a rate that does not depend on pressure) to 1 (above it the
    // chamber pressure of a motor has no stable equilibrium).
    if (seen[1]) f.params.push_back({param_kind::n, 0, p0.c.n, 0.0, 1.0, "n"});
    // Each row of the burn-rate table its own a and n (rate_table_fit.cpp).
    if (seen[10] && !add_rate_table_params(pairs, f, fix_n, error)) return {};
    // Et above 1 would make the chamber hotter than the flame; below 0.3 no
    // real motor burns.
    if (seen[2]) f.params.push_back({param_kind::Et, 0, p0.c.Et, 0.3, 1.0, "Et"});
    // Cd slightly above 1 is a throat measured small.
    if (seen[3])
        for (std::size_t k = 0; k < pairs.size(); ++k)
            f.params.push_back({param_kind::Cd, k, pairs[k].c.Cd, 0.3, 1.05,
                                pairs.size() > 1 ? "Cd[" + std::to_string(k + 1) + "]" : "Cd"});
    // The effects' values, each of a setting every case must have on: the
    // fit adjusts an effect, it does not add one.
    struct effect_row {
        // Index into seen, which must match the number of this name in the chain above.
        int seen_index;
        param_kind kind;
        const char* name;
        const char* setting;
        bool per_case;
        double lo, hi;   // from the physics: see docs/queima-fit.md
    };
    // The order of these rows, not the order in the user's list, decides where the effects stand
    // in v. A per_case effect gets one value for each firing; the others share one value across
    // all firings.
    const effect_row effects[] = {
        // Published fits put alpha at 1e-6 to 1e-5 (SI, r in m/s): up to 10 times that.
        {4, param_kind::alpha, "alpha", "+erosive", false, 0.0, 1e-4},
        // Beta, the blowing of the burning surface's own gas that damps the
        // erosive rate as exp(-beta rho r / G): 53 in the original fit,
        // published fits from about 20 to 100. Below 1 nothing damps it;
        // above 200 it is gone wherever the port's own flow could cause it.
        {7, param_kind::beta, "beta", "+erosive", false, 1.0, 200.0},
        // Flame spread: a few m/s to a few tens of m/s in small motors.
        {5, param_kind::v_spread, "v_spread", "+ignition", true, 0.5, 500.0},
        // The ignition delay of a small motor: tens to hundreds of ms; a
        // second is a hang-fire, not a delay.
        {8, param_kind::t_ign, "t_ign", "+ignition", true, 0.0, 1.0},
        // A throat wall receding by 1 mm/s is beyond any nozzle material.
        {6, param_kind::throat_erosion, "throat_erosion", "+throat_erosion", true, 0.0, 1e-3},
        // The temperature sensitivity of the burn rate: 0.1 to 0.5 % per
        // kelvin in published measurements; 1 %/K is twice the highest.
        {9, param_kind::sigma_p, "sigma_p", "+grain_temperature", false, 0.0, 0.01},
    };
    for (const effect_row& e : effects) {
        if (!seen[e.seen_index]) continue;
        // Every case is checked, even for a value shared by all, since a case with the effect off
        // would not respond to it.
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            const case_input& c = pairs[k].c;
            const bool on = e.kind == param_kind::alpha || e.kind == param_kind::beta ? c.erosive
                          : e.kind == param_kind::v_spread || e.kind == param_kind::t_ign ? c.ignition
                          : e.kind == param_kind::sigma_p ? c.grain_temperature : c.throat_erosion;
            if (!on) {
                error = std::string("--fit ") + e.name + ": " + pairs[k].case_path + " has no " + e.setting
                        + " line: the fit adjusts an effect the case has on, it does not add one";
                return {};
            }
        }
        // sigma_p moves the burn rate by the grain's temperature: on firings
        // at one temperature it is a factor of a, and cannot be told from it.
        if (e.kind == param_kind::sigma_p) {
            bool differ = false;
            // An exact comparison with the first case; a single firing at another temperature is
            // enough.
            for (const fit_pair& p : pairs) differ = differ || p.c.T_grain != p0.c.T_grain;
            if (!differ) {
                error = "--fit sigma_p: every firing's grain is at " + free_form(p0.c.T_grain)
                        + " C (+grain_temperature): sigma_p cannot be told from a; fit it on firings at different grain temperatures";
                return {};
            }
        }
        // The default covers throat_erosion, the one effect without a case of its own. A further
        // effect needs a case here and a branch in the choice of its setting above.
        auto value_of = [&](const case_input& c) {
            switch (e.kind) {
            case param_kind::alpha: return c.erosive_alpha;
            case param_kind::beta: return c.erosive_beta;
            case param_kind::v_spread: return c.v_spread;
            case param_kind::t_ign: return c.t_ign;
            case param_kind::sigma_p: return c.sigma_p;
            default: return c.erosion_rate;
            }
        };
        // A shared value starts from the first case alone, whatever the others hold. Per-case
        // values start from their own case and are numbered from 1 when there are several:
        // v_spread[2] belongs to pair index 1.
        if (!e.per_case) {
            f.params.push_back({e.kind, 0, value_of(p0.c), e.lo, e.hi, e.name});
        } else {
            for (std::size_t k = 0; k < pairs.size(); ++k)
                f.params.push_back({e.kind, k, value_of(pairs[k].c), e.lo, e.hi,
                                    pairs.size() > 1 ? std::string(e.name) + "[" + std::to_string(k + 1) + "]" : std::string(e.name)});
        }
    }
    if (f.params.empty()) error = "--fit: the list is empty";
    if (f.rate_table) f.max_evaluations = rate_table_max_evaluations(f);
    // uncertainty_at steps each value by a fraction of itself, and a step from 0 would be 0. The
    // negated test refuses a NaN start too.
    for (fit_param& q : f.params)
        if (!(q.start > 0)) {
            error = "--fit: the case's " + q.name + " is " + free_form(q.start) + ": the fit starts from a value above 0";
            return {};
        }
    return f;
}

// The stored bounds are enough for most kinds, but those of a and table_a depend on the other
// values in v and are computed for that v.
void value_bounds(const fit_setup& f, const std::vector<double>& v, std::size_t i, double& lo, double& hi) {
    lo = f.params[i].lo;
    hi = f.params[i].hi;
    if (f.params[i].kind == param_kind::a) a_bounds(f, v, lo, hi);
    if (f.params[i].kind == param_kind::table_a) table_a_bounds(f, v, i, lo, hi);
}

// Limits a so that the burn rate a p^n, taken at p_avg, stays within the plausible range. With
// p_avg = 4e6 Pa and n = 0.5, p^n is 2000 and each end of the range is divided by 2000. With the
// table, a is a factor, so the ends are divided by the table's own rate at p_avg.
void a_bounds(const fit_setup& f, const std::vector<double>& v, double& lo, double& hi) {
    const plausible_range r = plausible_burn_rate_at_1_bar();
    if (f.table) {
        lo = r.lo / f.rate_at_p_avg;
        hi = r.hi / f.rate_at_p_avg;
        return;
    }
    // A v that is empty or too short to reach n leaves the case's exponent in force, which is how
    // fit_setup_of calls this before all parameters exist.
    double n = f.case_n;
    for (std::size_t i = 0; i < f.params.size() && i < v.size(); ++i)
        if (f.params[i].kind == param_kind::n) n = v[i];
    const double pn = qm::pow(f.p_avg, n);
    lo = r.lo / pn;
    hi = r.hi / pn;
}

// Gives 0 at the lower bound and 1 at the upper one, and values beyond them for a v outside.
// bound_hits relies on this common scale for all kinds.
double range_position(const fit_setup& f, const std::vector<double>& v, std::size_t i) {
    const fit_param& q = f.params[i];
    if (q.kind == param_kind::a) {
        double lo = 0, hi = 0;
        a_bounds(f, v, lo, hi);
        // Logarithmic, since a is bounded by a ratio: between 0.01 and 1, a value of 0.1 lies at
        // 0.5, where a linear scale would put it near 0.09 and make it look close to the bound.
        return (qm::log10(v[i]) - qm::log10(lo)) / (qm::log10(hi) - qm::log10(lo));
    }
    if (q.kind == param_kind::table_a) {
        double x0 = 0, lo = 0, hi = 0, step = 0;
        table_rate_box(f, i, x0, lo, hi, step);
        return (table_rate_log(f, v, i) - lo) / (hi - lo);
    }
    return (v[i] - q.lo) / (q.hi - q.lo);
}

namespace {

// The effect whose absence most often drives a value to its bound.
std::string first_effect(param_kind k, bool upper) {
    switch (k) {
    case param_kind::a:
        return upper ? "check the unit of a, then +erosive (erosive burning raises the early rate)"
                     : "check the unit of a and the grain's burning surface";
    case param_kind::n:
        return upper ? "+erosive (an early peak that the law bends n to imitate)"
                     : "+ignition (a slow rise and a long tail-off flatten the law)";
    case param_kind::Et:
        return upper ? "the propellant's flame temperature, then +erosive"
                     : "the throat and the propellant's flame temperature, then +throat_erosion (a throat that grows)";
    case param_kind::Cd:
        return upper ? "the throat as measured, then +divergence" : "the throat as measured, then +throat_erosion";
    case param_kind::alpha: return "+stations (more stations along the port), then the port's diameter";
    case param_kind::v_spread: return upper ? "a shorter +ignition delay" : "the igniter's mass in +ignition";
    case param_kind::throat_erosion: return "the throat as measured after the firing";
    case param_kind::beta: return upper ? "a smaller alpha, or no +erosive" : "+stations (more stations along the port)";
    case param_kind::t_ign: return "the igniter's mass in +ignition, then the firing's ignition threshold";
    case param_kind::sigma_p: return "the grain temperatures of the firings (T_I of +grain_temperature)";
    case param_kind::table_a:
        return upper ? "check the unit of the row's a in tabela_pq.txt, then +erosive (erosive burning raises the early rate)"
                     : "check the unit of the row's a in tabela_pq.txt and the grain's burning surface";
    case param_kind::table_n:
        return upper ? "a wider range (few of the firings' pressures in it), then +erosive"
                     : "a wider range (few of the firings' pressures in it), then +ignition";
    }
    // A kind without a case above ends here and gets no advice.
    return "";
}

}  // namespace

// Lists the values lying within bound_margin of either end of their range, or beyond it. With a
// margin of 0.01, positions 0.004 and 0.995 are both hits. v is read in the order of f.params.
std::vector<bound_hit> bound_hits(const fit_setup& f, const std::vector<double>& v) {
    std::vector<bound_hit> out;
    for (std::size_t i = 0; i < f.params.size() && i < v.size(); ++i) {
        const double x = range_position(f, v, i);
        if (x > bound_margin && x < 1 - bound_margin) continue;
        // An effect's rate at 0 is the effect not needed, not a bound the model runs into.
        if (is_effect(f.params[i].kind) && x <= bound_margin && f.params[i].lo == 0) continue;
        bound_hit h;
        h.param = i;
        h.value = v[i];
        h.upper = x >= 1 - bound_margin;
        double lo = 0, hi = 0;
        // The bound reported is the one for this v, which for a may differ from the one stored at
        // setup.
        value_bounds(f, v, i, lo, hi);
        h.bound = h.upper ? hi : lo;
        h.first_try = first_effect(f.params[i].kind, h.upper);
        out.push_back(h);
    }
    return out;
}

std::string bound_text(const std::string& name) {
    return name + " ended at its bound: the model cannot follow these firings with the values fitted";
}

// k is the pair's index in the vector the setup was built from; per-case values are matched by it.
// The pair's own case is left untouched, so repeated evaluations do not build on each other.
case_input case_with(const fit_pair& p, std::size_t k, const fit_setup& f, const std::vector<double>& v) {
    case_input c = p.c;
    // Overrides the case's own choice, so every evaluation of the fit runs with the same solver.
    c.solver = solver_kind::bracketed;
    for (std::size_t i = 0; i < f.params.size(); ++i) {
        const fit_param& q = f.params[i];
        switch (q.kind) {
        case param_kind::a:
            if (f.table) {
                // Multiplies the original table: a factor of 1.1 turns rows of 2 and 3 into 2.2
                // and 3.3. The exponents stay as they are.
                for (double& a : c.a_tab) a *= v[i];
            } else {
                c.a = v[i];
            }
            break;
        case param_kind::n: c.n = v[i]; break;
        case param_kind::Et: c.Et = v[i]; break;
        case param_kind::Cd:
            // A per-case value reaches only its own case: Cd[2] has pair 1 and is ignored for
            // every other k.
            if (q.pair == k) c.Cd = v[i];
            break;
        case param_kind::alpha: c.erosive_alpha = v[i]; break;
        case param_kind::v_spread:
            if (q.pair == k) c.v_spread = v[i];
            break;
        case param_kind::throat_erosion:
            if (q.pair == k) c.erosion_rate = v[i];
            break;
        case param_kind::beta: c.erosive_beta = v[i]; break;
        case param_kind::t_ign:
            if (q.pair == k) c.t_ign = v[i];
            break;
        case param_kind::sigma_p: c.sigma_p = v[i]; break;
        case param_kind::table_a:
            // A case whose table is shorter than the one the rows were numbered from skips the
            // rows it does not have.
            if (q.row < c.a_tab.size()) c.a_tab[q.row] = v[i];
            break;
        case param_kind::table_n:
            if (q.row < c.n_tab.size()) c.n_tab[q.row] = v[i];
            break;
        }
    }
    return c;
}

namespace {

// The measured samples of the objective for one pair and one simulation:
// from t0 to the later of the two burn ends.
bool pair_window(const fit_pair& p, const curve_figures& m, const sim_run& s, std::size_t& first, std::size_t& last) {
    if (!m.ok || !s.ok) return false;
    const double shift = s.fig.t0 - m.t0;
    // The simulated end is moved to the firing's clock first. With t0 at 1.2 s measured and 0.1 s
    // simulated, a simulated end at 2.1 s falls at 3.2 s; against a measured end at 3.0 s the
    // window runs to 3.2 s. A simulation that burns too long is thus charged for its tail.
    const double end = std::max(m.t_end, s.fig.t_end - shift);
    // Starting values that cannot form a window: if no sample qualifies, first stays past the end
    // and the final test fails, also for an empty recording.
    first = p.meas.t.size();
    last = 0;
    for (std::size_t i = 0; i < p.meas.t.size(); ++i) {
        if (p.meas.t[i] < m.t0 || p.meas.t[i] > end) continue;
        first = std::min(first, i);
        last = i;
    }
    return first <= last && first < p.meas.t.size();
}

// Appends pair k's weighted residuals on [first, last].
void pair_residuals(const fit_pair& p, const curve_figures& m, const sim_run& s, std::size_t first, std::size_t last,
                    std::vector<double>& out) {
    const double shift = s.fig.t0 - m.t0;
    // Makes the sum of squares a mean, so a firing logged with 2000 samples counts no more than
    // one with 200. With 100 samples, a steady error of 50 N on a peak of 1000 N gives residuals
    // of 0.005, and their squares add up to 0.0025, which is 5 % squared.
    const double w = 1.0 / std::sqrt(static_cast<double>(last - first + 1));
    if (!p.meas.F.empty())
        for (std::size_t i = first; i <= last; ++i)
            out.push_back(w * (p.meas.F[i] - sim_F_at(s, shift, p.meas.t[i])) / m.F_peak);
    if (!p.meas.p.empty())
        for (std::size_t i = first; i <= last; ++i)
            out.push_back(w * (p.meas.p[i] - sim_p_at(s, shift, p.meas.t[i], p.c.Patm)) / m.p_peak);
}

// What an evaluation gives where a simulation has no trace to compare.
constexpr double failed_objective = 1e6;

}  // namespace

// Adds up, over firings and signals, the mean squared error relative to the measured peak. Thrust
// and pressure count alike although their units differ.
double objective(const std::vector<fit_pair>& pairs, const fit_setup& f, const std::vector<double>& v) {
    double sum = 0;
    std::vector<double> r;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const fit_pair& p = pairs[k];
        const curve_figures m = measured_figures(p);
        const sim_run s = simulate(case_with(p, k, f, v), p.m_prop, p.meas.F.empty());
        std::size_t first = 0, last = 0;
        // One failed firing fails the whole evaluation. Leaving it out of the sum would reward
        // values that keep a motor from burning.
        if (!pair_window(p, m, s, first, last)) return failed_objective;
        r.clear();
        pair_residuals(p, m, s, first, last, r);
        for (double x : r) sum += x * x;
    }
    // A NaN would make every comparison between evaluations false, so it is turned into the same
    // large value as a failed run.
    return std::isfinite(sum) ? sum : failed_objective;
}

// Freezes the sample range of each firing at the values v, one entry per pair in the order of
// pairs, for later calls of residuals with values near v.
residual_window window_at(const std::vector<fit_pair>& pairs, const fit_setup& f, const std::vector<double>& v) {
    residual_window w;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const fit_pair& p = pairs[k];
        const curve_figures m = measured_figures(p);
        const sim_run s = simulate(case_with(p, k, f, v), p.m_prop, p.meas.F.empty());
        std::size_t first = 0, last = 0;
        // When the run at v gives no window, the range goes from the firing's i_first to its last
        // sample, so that each pair still has an entry.
        if (!pair_window(p, m, s, first, last)) {
            first = m.i_first;
            last = p.meas.t.empty() ? 0 : p.meas.t.size() - 1;
        }
        w.first.push_back(first);
        w.last.push_back(last);
    }
    return w;
}

// The window is an argument so that the length and the meaning of each entry stay the same for
// every v: pair by pair, thrust first, then pressure. w must come from window_at with the same
// pairs.
std::vector<double> residuals(const std::vector<fit_pair>& pairs, const fit_setup& f, const std::vector<double>& v,
                              const residual_window& w) {
    std::vector<double> r;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const fit_pair& p = pairs[k];
        const curve_figures m = measured_figures(p);
        sim_run s = simulate(case_with(p, k, f, v), p.m_prop, p.meas.F.empty());
        // Equal t0 values make the shift in pair_residuals 0, in place of one computed from a
        // simulated t0 that is not valid.
        if (!s.ok) {
            // No ignition in the simulation: its trace stands as it is.
            s.fig.t0 = m.t0;
        }
        pair_residuals(p, m, s, w.first[k], w.last[k], r);
    }
    return r;
}

namespace {

// Eigenvalues and eigenvectors of a symmetric matrix (cyclic Jacobi).
void symmetric_eigen(std::vector<std::vector<double>> A, std::vector<double>& lambda,
                     std::vector<std::vector<double>>& V) {
    // A is a copy because the rotations overwrite it. On return, column e of V belongs to
    // lambda[e], and the eigenvalues are in no particular order.
    const std::size_t n = A.size();
    V.assign(n, std::vector<double>(n, 0));
    for (std::size_t i = 0; i < n; ++i) V[i][i] = 1;
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j) off += A[i][j] * A[i][j];
        // Ends when the off-diagonal terms are exactly zero; the limit of 100 sweeps stops the
        // loop if rounding keeps one alive.
        if (off == 0) break;
        for (std::size_t p = 0; p < n; ++p)
            for (std::size_t q = p + 1; q < n; ++q) {
                if (A[p][q] == 0) continue;
                const double theta = (A[q][q] - A[p][p]) / (2 * A[p][q]);
                // The smaller of the two possible tangents, at most 1 in size, which keeps the
                // rotation gentle. For the matrix 2 1 / 1 2, theta is 0, t is 1, and the diagonal
                // becomes 1 and 3. Counting 0 as positive matters here: a sign of 0 would give no
                // rotation.
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (std::size_t k = 0; k < n; ++k) {
                    const double akp = A[k][p], akq = A[k][q];
                    A[k][p] = c * akp - s * akq;
                    A[k][q] = s * akp + c * akq;
                }
                // The rows must be rotated after the columns, on the values just written: the two
                // passes together form the product that keeps A symmetric and its eigenvalues
                // unchanged.
                for (std::size_t k = 0; k < n; ++k) {
                    const double apk = A[p][k], aqk = A[q][k];
                    A[p][k] = c * apk - s * aqk;
                    A[q][k] = s * apk + c * aqk;
                }
                for (std::size_t k = 0; k < n; ++k) {
                    const double vkp = V[k][p], vkq = V[k][q];
                    V[k][p] = c * vkp - s * vkq;
                    V[k][q] = s * vkp + c * vkq;
                }
            }
    }
    lambda.resize(n);
    for (std::size_t i = 0; i < n; ++i) lambda[i] = A[i][i];
}

}  // namespace

// Estimates standard deviations and correlations from the slope of the residuals around v. It
// evaluates all firings 2k + 2 times: with 3 values and 2 firings, 16 simulations.
uncertainty uncertainty_at(const std::vector<fit_pair>& pairs, const fit_setup& f, const std::vector<double>& v,
                           double step) {
    uncertainty u;
    const std::size_t k = v.size();
    const residual_window w = window_at(pairs, f, v);
    const std::vector<double> r0 = residuals(pairs, f, v, w);
    u.m = r0.size();
    for (double x : r0) u.ssr += x * x;
    // The variance below is divided by m - k, so there must be more residuals than values. The
    // result returns with its ssr and m but without ok being set.
    if (k == 0 || u.m <= k) return u;
    // Columns in relative steps: dr/d(ln v_j) = v_j dr/dv_j, so that the
    // condition number compares the parameters on one footing.
    std::vector<std::vector<double>> J(k, std::vector<double>(u.m, 0));
    for (std::size_t j = 0; j < k; ++j) {
        std::vector<double> up = v, down = v;
        // A relative step: 0.01 on a value of 0.5 moves it by 0.005 each way. The difference of
        // both sides cancels the curvature that a one-sided step would leave in the slope. The
        // steps are not held to the bounds.
        const double h = step * std::fabs(v[j]);
        up[j] += h;
        down[j] -= h;
        const std::vector<double> ru = residuals(pairs, f, up, w), rd = residuals(pairs, f, down, w);
        for (std::size_t i = 0; i < u.m; ++i) J[j][i] = (ru[i] - rd[i]) / (2 * h) * v[j];
    }
    std::vector<std::vector<double>> JtJ(k, std::vector<double>(k, 0));
    for (std::size_t a = 0; a < k; ++a)
        for (std::size_t b = 0; b < k; ++b) {
            double s = 0;
            for (std::size_t i = 0; i < u.m; ++i) s += J[a][i] * J[b][i];
            JtJ[a][b] = s;
        }
    std::vector<double> lambda;
    std::vector<std::vector<double>> V;
    symmetric_eigen(JtJ, lambda, V);
    const double lmax = *std::max_element(lambda.begin(), lambda.end());
    const double lmin = *std::min_element(lambda.begin(), lambda.end());
    // This is the condition of JtJ, the square of that of J. An eigenvalue that is 0, or pushed
    // below 0 by rounding, means some combination of values leaves the residuals unchanged, and
    // the condition is infinite.
    u.condition = lmin > 0 ? lmax / lmin : std::numeric_limits<double>::infinity();
    u.identifiable = u.condition <= max_condition;
    u.ok = true;
    // Here ok is already true while sigma and corr are still empty, so a caller must look at their
    // size or at the condition before indexing them.
    if (!(lmin > 0)) return u;
    // The scatter of the residuals themselves serves as the measurement variance, after taking off
    // one degree of freedom per fitted value.
    const double s2 = u.ssr / static_cast<double>(u.m - k);
    std::vector<std::vector<double>> cov(k, std::vector<double>(k, 0));
    for (std::size_t a = 0; a < k; ++a)
        for (std::size_t b = 0; b < k; ++b) {
            double s = 0;
            // Builds the inverse of JtJ from its eigenvectors. The smallest eigenvalue weighs
            // most, so a poorly determined direction shows up as a large deviation in the values
            // that share it.
            for (std::size_t e = 0; e < k; ++e) s += V[a][e] * V[b][e] / lambda[e];
            cov[a][b] = s * s2 * v[a] * v[b];   // back from relative to absolute units
        }
    u.sigma.resize(k);
    // The factors v[a] v[b] above have already made this absolute: a relative deviation of 0.02 on
    // a value of 0.5 gives 0.01.
    for (std::size_t a = 0; a < k; ++a) u.sigma[a] = std::sqrt(cov[a][a]);
    u.corr.assign(k, std::vector<double>(k, 0));
    // An entry near 1 or -1 means the two values can trade against each other with little change
    // in the curves.
    for (std::size_t a = 0; a < k; ++a)
        for (std::size_t b = 0; b < k; ++b) u.corr[a][b] = cov[a][b] / (u.sigma[a] * u.sigma[b]);
    return u;
}

// Writes the burn-rate table with each a multiplied by the fitted factor, the same change
// case_with makes for a run. Pressures and exponents are copied unchanged, and n comes before a in
// each row.
std::string scaled_table_text(const case_input& c, double factor) {
    std::string out = "p_lim(Pa) n a\n";
    // The number of rows follows p_lim, so n_tab and a_tab must be at least as long.
    for (std::size_t i = 0; i < c.p_lim.size(); ++i)
        out += free_form(c.p_lim[i]) + " " + free_form(c.n_tab[i]) + " " + free_form(c.a_tab[i] * factor) + "\n";
    return out;
}
