#include "ballistics/pressure.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "physics/exact_math.h"
#include "physics/propellant.h"

double produced_inert(double Xc, double rho, double Ab, double a, double Pn) { return (1 - Xc) * rho * Ab * a * Pn; }

double produced_flowing(double rho, double Ab, double a, double Pn) { return rho * Ab * a * Pn; }

double produced_by(condensed_mode mode, double Xc, double rho, double Ab, double a, double Pn) {
    if (mode == condensed_mode::flowing) return produced_flowing(rho, Ab, a, Pn);
    return produced_inert(Xc, rho, Ab, a, Pn);
}

namespace {

// Choked for certain without the Mach number: for 1 < k <= 1.9 the critical
// pressure ratio ((k+1)/2)^(k/(k-1)) lies below 2.2, and at a ratio of 2.25
// or more the computed Mach number exceeds 1 by more than 4 %, far beyond its
// rounding. The branch taken, and so the result, is the one the Mach number
// would give; the shortcut only saves a power and a root per trial pressure.
bool surely_choked(double P, double Patm, double k) {
    return P / Patm >= 2.25 && k > 1.000001 && k <= 1.9;
}

bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// One logarithm of P serves the gas fits (log10 P) and both powers of P:
// pow_with and log10_with give the bits of pow and log10.
void fill_gas(pressure_terms& t, const residual_inputs& in, double P) {
    t.P = P;
    t.prop = in.prop;
    t.table = in.table;
    t.Et = in.Et;
    t.lp = qm::log_parts_of(P);
    t.g = in.table != nullptr ? table_gas_at_with(*in.table, P, t.lp, in.Et) : gas_at_with(in.prop, P, t.lp, in.Et);
    t.has_gas = true;
    t.has_powers = false;
}

void fill_powers(pressure_terms& t, const residual_inputs& in, double P) {
    t.n = in.n;
    t.Pn = qm::pow_with(P, t.lp, in.n);
    t.Pn1 = qm::pow_with(P, t.lp, in.n + 1);
    t.has_powers = true;
}

// G(P) of a burn step with stations from the gas state at P, the outflow
// m_out and the stations' sum of Ab r at P: the burned mass rho sum(Ab_s
// r_s), and the igniter's gas.
double station_balance(const residual_inputs& in, double P, const gas_state& g, double m_out, double AbR) {
    const double RgTc = g.Rg * g.Tc;
    const double burned = in.rho * AbR;
    const double storage = (P * in.Vc - in.p * in.Vc_prev) / RgTc;
    if (in.condensed == condensed_mode::flowing) return (burned + in.st->m_ign - m_out) * in.dt - storage;
    const double filling = P * AbR / RgTc;
    return ((1 - g.Xc) * burned + in.st->m_ign - filling - m_out) * in.dt - storage;
}

// G(P) from the terms of P in t and the outflow m_out at P.
double residual_with_outflow(const residual_inputs& in, double P, const pressure_terms& t, double m_out) {
    const gas_state& g = t.g;
    const double RgTc = g.Rg * g.Tc;
    if (!in.burning) {
        // Closed chamber of constant volume emptying through the nozzle.
        return -m_out * in.dt - (P - in.p) * in.Vc_prev / RgTc;
    }
    if (in.st != nullptr) {
        // The stations marched from the head end at this trial pressure.
        return station_balance(in, P, g, m_out, station_march(*in.st, in.a * t.Pn));
    }
    const double produced = produced_by(in.condensed, g.Xc, in.rho, in.Ab, in.a, t.Pn);
    if (in.condensed == condensed_mode::flowing) {
        // The whole burned mixture, less the outflow, less the change of the
        // mass held in the chamber. That change, (P Vc - p Vc_prev)/(Rg Tc),
        // already holds the mixture that fills the volume the surface frees.
        return (produced - m_out) * in.dt - (P * in.Vc - in.p * in.Vc_prev) / RgTc;
    }
    // The gas alone, less the mass that fills the volume the surface frees
    // (counted here besides the storage term: the model's original form),
    // less the outflow; less the change of the mass held in the chamber.
    const double filling = in.a * t.Pn1 * in.Ab / RgTc;
    return (produced - filling - m_out) * in.dt - (P * in.Vc - in.p * in.Vc_prev) / RgTc;
}

// G(P) from the terms of P in t.
double residual_of_terms(const residual_inputs& in, double P, bool guard, const pressure_terms& t) {
    const gas_state& g = t.g;
    return residual_with_outflow(in, P, t, outflow(in, P, g.k, g.Rg, g.Tc, guard));
}

// The usual trial of a burn, its gas in t and its flow choked: P^n, P^(n+1)
// and the choked flow's power raised together (bit for bit the separate
// powers) into t, and the nozzle's outflow at P.
double choked_powers_and_outflow(const residual_inputs& in, double P, pressure_terms& t) {
    const gas_state& g = t.g;
    const double w = flow_power_base(1.0, g.k);
    const double x[3] = {P, P, w};
    const qm::log_parts lx[3] = {t.lp, t.lp, qm::log_parts_of(w)};
    const double y[3] = {in.n, in.n + 1, flow_power_exponent(g.k)};
    double q[3];
    qm::pow3_with(x, lx, y, q);
    t.n = in.n;
    t.Pn = q[0];
    t.Pn1 = q[1];
    t.has_powers = true;
    const nozzle& nz = *in.nz;
    return nozzle_mass_flow_with(nz.Cd, 1.0, nz.At, P, g.k, g.Rg, g.Tc, q[2]);
}

// G at a new trial pressure, its terms computed and kept in t.
double residual_anew(const residual_inputs& in, double P, bool guard, pressure_terms& t) {
    fill_gas(t, in, P);
    if (in.burning && surely_choked(P, in.nz->Patm, t.g.k)) return residual_with_outflow(in, P, t, choked_powers_and_outflow(in, P, t));
    if (in.burning) fill_powers(t, in, P);
    return residual_of_terms(in, P, guard, t);
}

// The terms of a new trial pressure P of a burn step filled in t, as
// residual_anew takes them, and the nozzle's outflow at P.
double burn_terms_and_outflow(const residual_inputs& in, double P, pressure_terms& t) {
    fill_gas(t, in, P);
    const gas_state& g = t.g;
    if (surely_choked(P, in.nz->Patm, g.k)) return choked_powers_and_outflow(in, P, t);
    fill_powers(t, in, P);
    return outflow(in, P, g.k, g.Rg, g.Tc, true);
}

double residual_kept(const residual_inputs& in, double P, bool guard, pressure_terms& t) {
    take_terms(t, in, P, in.burning);
    return residual_of_terms(in, P, guard, t);
}

// The relaxed solution. Each compiled form below is flattened: everything it
// calls (the residual, the gas fits, the nozzle flow, the powers) is inlined
// into it, so each form carries its own copy.
pressure_solution solve_relaxed(const residual_inputs& in, const solver_settings& cfg, double p0,
                                          double dp_prev, pressure_terms& t) {
    pressure_solution sol;
    sol.dp = dp_prev;
    pressure_iteration s;
    iteration_start(s, cfg, p0, residual_kept(in, p0, false, t));
    // A 64-bit pass counter: the last pass of max_iter = 2^31 - 1 must not overflow it.
    for (int64_t c = 1; c <= cfg.max_iter; ++c) {
        const double P = iteration_trial(s);
        const double F = residual_anew(in, P, true, t);
        const pass_end e = iteration_update(s, cfg, F, sol.dp);
        if (e != pass_end::go_on) {
            sol.P = s.P;
            sol.it = static_cast<int32_t>(c);
            sol.passes = c;
            sol.end = e == pass_end::converged ? solution_end::converged : solution_end::not_a_number;
            sol.corrected = e == pass_end::converged && s.corrected;
            return sol;
        }
    }
    if (cfg.max_iter < 0) {
        // No pass at all: the start pressure stands.
        sol.P = p0;
        sol.it = 1;
        sol.end = solution_end::no_pass;
        return sol;
    }
    sol.end = solution_end::exhausted;
    sol.passes = cfg.max_iter;
    // All passes ran without a stop: max_iter + 1, wrapping like the 32-bit
    // counter it is.
    sol.it = static_cast<int32_t>(static_cast<uint32_t>(cfg.max_iter) + 1u);
    sol.P = in.burning ? cfg.Patm : s.P;
    return sol;
}

}  // namespace

double outflow(const residual_inputs& in, double P, double k, double Rg, double Tc, bool guard) {
    const nozzle& nz = *in.nz;
    if (surely_choked(P, nz.Patm, k)) return nozzle_mass_flow(nz.Cd, 1.0, nz.At, P, k, Rg, Tc);
    double M = mach_from_pressure_ratio(P, nz.Patm, k);
    if (guard && (std::isnan(M) || M == 0)) {
        // Below or at ambient the expansion has no real Mach number; a small
        // subsonic one keeps the trial residual informative.
        return nozzle_mass_flow(nz.Cd, 0.1, nz.At, P, k, Rg, Tc);
    }
    if (M < 1) return nozzle_mass_flow(nz.Cd, M, nz.At, P, k, Rg, Tc);
    return nozzle_mass_flow(nz.Cd, 1.0, nz.At, P, k, Rg, Tc);   // choked throat
}

bool holds_gas(const pressure_terms& t, int32_t prop, double P, double Et, const propellant_table* table) {
    return t.has_gas && t.prop == prop && t.table == table && same_bits(t.P, P) && same_bits(t.Et, Et);
}

void take_terms(pressure_terms& t, const residual_inputs& in, double P, bool powers) {
    if (!holds_gas(t, in.prop, P, in.Et, in.table)) fill_gas(t, in, P);
    if (powers && !(t.has_powers && same_bits(t.n, in.n))) fill_powers(t, in, P);
}

void iteration_start(pressure_iteration& s, const solver_settings& cfg, double p0, double F0) {
    s.P_prev = p0;
    s.F_prev = F0;
    s.h = cfg.ho;
    s.P = p0;
    s.P_start = p0;
}

double iteration_trial(pressure_iteration& s) {
    s.P_start = s.P;
    s.P = s.P + s.h;
    // A step that is not a number leaves a trial whose sign bit depends on
    // where each compiled form put the step's negation; one quiet NaN for
    // both keeps the terms taken at it the same bits.
    if (std::isnan(s.P)) s.P = std::numeric_limits<double>::quiet_NaN();
    return s.P;
}

pass_end iteration_update(pressure_iteration& s, const solver_settings& cfg, double F, double& dp) {
    // Relaxed two-point step, scaled by the residual of the earlier point.
    s.h = -cfg.relax * s.F_prev * (s.P - s.P_prev) / (F - s.F_prev);
    s.F_prev = F;
    s.P_prev = s.P;
    dp = std::fabs(s.P - s.P_start);
    // Keep the trial inside (Patm, 1e10 Pa): reflect it above ambient, pull
    // it halfway back from the upper bound.
    s.corrected = false;
    if (s.P <= cfg.Patm) {
        s.P = std::fabs(s.P) + cfg.Patm;
        s.corrected = true;
    } else if (s.P >= 1e10) {
        s.P = (std::fabs(s.P) + 1e10) * 0.5;
        s.corrected = true;
    }
    if (std::isnan(s.P)) {
        s.P = cfg.Patm;
        return pass_end::not_a_number;
    }
    if (dp < cfg.tol) return pass_end::converged;
    return pass_end::go_on;
}

bool holds_powers(const pressure_terms& t, int32_t prop, double P, double Et, double n, const propellant_table* table) {
    return t.has_powers && holds_gas(t, prop, P, Et, table) && same_bits(t.n, n);
}

double mass_residual(const residual_inputs& in, double P, bool guard) {
    pressure_terms t;
    return residual_anew(in, P, guard, t);
}

double mass_residual(const residual_inputs& in, double P, bool guard, pressure_terms& t) {
    return residual_kept(in, P, guard, t);
}

[[gnu::flatten]] pressure_solution solve_pressure_baseline(const residual_inputs& in, const solver_settings& cfg,
                                                          double p0, double dp_prev, pressure_terms& t) {
    return solve_relaxed(in, cfg, p0, dp_prev, t);
}

#if QUEIMA_HAS_AVX2_PATH
[[gnu::flatten, gnu::target("avx2")]] pressure_solution solve_pressure_avx2(const residual_inputs& in, const solver_settings& cfg,
                                                              double p0, double dp_prev, pressure_terms& t) {
    return solve_relaxed(in, cfg, p0, dp_prev, t);
}
#endif

pressure_solution solve_pressure(const residual_inputs& in, const solver_settings& cfg, double p0, double dp_prev) {
    pressure_terms t;
    return solve_pressure(in, cfg, p0, dp_prev, t);
}

pressure_solution solve_pressure(const residual_inputs& in, const solver_settings& cfg, double p0, double dp_prev,
                                 pressure_terms& t) {
#if QUEIMA_HAS_AVX2_PATH
    if (cfg.path == code_path::avx2) return solve_pressure_avx2(in, cfg, p0, dp_prev, t);
#endif
    return solve_pressure_baseline(in, cfg, p0, dp_prev, t);
}

bool needs_bracketing(const pressure_solution& sol, const solver_settings& cfg) {
    switch (sol.end) {
    case solution_end::exhausted:
    case solution_end::not_a_number: return true;
    case solution_end::no_pass: return false;
    case solution_end::converged: return sol.corrected || (sol.passes == 1 && std::fabs(cfg.ho) < cfg.tol);
    }
    return false;
}

namespace {

constexpr int64_t max_bracket_passes = 200;

int sign_of(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Sign of Rg Tc at P: the residual divides by it, so a change of this sign
// between two trial pressures is a pole, not a root.
int pole_side(const residual_inputs& in, double P) {
    const gas_state g = in.table != nullptr ? table_gas_at(*in.table, P, in.Et) : gas_at(in.prop, P, in.Et);
    return sign_of(g.Rg * g.Tc);
}

}  // namespace

bracketed_solution solve_bracketed(const residual_inputs& in, const solver_settings& cfg, double p0) {
    bracketed_solution b;
    const double lo_lim = std::nextafter(cfg.Patm, 1e10);
    const double hi_lim = std::nextafter(1e10, cfg.Patm);
    if (!(lo_lim < hi_lim)) return b;   // Patm at or above 1e10 Pa, or not a number
    double s = p0;
    if (!(s >= lo_lim)) s = lo_lim;     // also a start that is not a number
    if (s > hi_lim) s = hi_lim;

    auto G = [&](double P) {
        b.passes = b.passes + 1;
        return mass_residual(in, P, true);
    };
    const double Fs = G(s);
    if (std::isnan(Fs)) return b;
    if (Fs == 0) {
        b.found = true;
        b.P = s;
        return b;
    }

    // Sign change: doubling the distance from the start on both sides. The
    // bracket is the interval between the last point of the start's sign and
    // the first of the other sign.
    double lo = 0, hi = 0, Flo = 0;
    bool bracketed = false;
    // The first distance is small against the pressure, so that a root close
    // to the start (a chamber near ambient) is not stepped over; 200 passes
    // reach 1e10 Pa from a millionth of the start.
    double d = std::fmax(cfg.tol, 1e-6 * s);
    if (!(d < 1e9)) d = 1e-6 * s;   // tol huge or not a number
    double down_prev = s, up_prev = s, F_up_prev = Fs;
    bool down_open = s > lo_lim, up_open = s < hi_lim;
    const int ss = sign_of(Fs);
    auto root_at = [&](double P) {
        b.found = true;
        b.P = P;
        return b;
    };
    while (!bracketed && (down_open || up_open) && b.passes < max_bracket_passes) {
        if (down_open) {
            // Below the start by d; once that passes Patm, halfway between
            // the last point and Patm, so the probes close in on ambient,
            // where the root of a chamber that is nearly empty lies.
            double a = s - d;
            if (!(a > lo_lim)) a = std::fmax(cfg.Patm + (down_prev - cfg.Patm) * 0.5, lo_lim);
            const double Fa = G(a);
            if (Fa == 0) return root_at(a);
            if (sign_of(Fa) == -ss) {
                lo = a;
                hi = down_prev;
                Flo = Fa;
                bracketed = true;
                break;
            }
            if (!std::isnan(Fa)) down_prev = a;
            down_open = a > lo_lim;
        }
        if (up_open && b.passes < max_bracket_passes) {
            const double c = std::fmin(s + d, hi_lim);
            const double Fc = G(c);
            if (Fc == 0) return root_at(c);
            if (sign_of(Fc) == -ss) {
                lo = up_prev;
                hi = c;
                Flo = F_up_prev;
                bracketed = true;
                break;
            }
            if (!std::isnan(Fc)) {
                up_prev = c;
                F_up_prev = Fc;
            }
            up_open = c < hi_lim;
        }
        d = d + d;
    }
    if (!bracketed) return b;

    // Halving: keep the half whose ends differ in sign.
    while (hi - lo >= cfg.tol && b.passes < max_bracket_passes) {
        const double mid = lo + (hi - lo) * 0.5;
        if (!(mid > lo && mid < hi)) break;   // no double left between the ends
        const double Fm = G(mid);
        if (std::isnan(Fm)) return b;
        if (Fm == 0) {
            lo = mid;
            hi = mid;
            break;
        }
        if (sign_of(Fm) == sign_of(Flo)) {
            lo = mid;
            Flo = Fm;
        } else {
            hi = mid;
        }
    }
    if (pole_side(in, lo) != pole_side(in, hi)) return b;
    b.found = true;
    b.P = lo + (hi - lo) * 0.5;
    b.width = hi - lo;
    return b;
}

namespace {

// The residual of an erosive burn step at P and its derivative. The
// stations' part is exact: d(sum Ab r)/dr0 from the march, dr0/dP = n r0/P.
// The rest (gas state, outflow, storage at a fixed sum Ab r) moves slowly
// with P and is differenced over 1e-6 of P: the derivative is good to about
// 1e-6, and Newton's steps shrink by that much besides their quadratic
// convergence.
struct newton_point {
    double R = 0, dR = 0;
};

newton_point stations_newton_point(const residual_inputs& in, double P, pressure_terms& t) {
    newton_point q;
    const double m_out = burn_terms_and_outflow(in, P, t);
    const double r0 = in.a * t.Pn;
    double dAbR = 0;
    const double AbR = station_march_near(*in.st, r0, dAbR);
    q.R = station_balance(in, P, t.g, m_out, AbR);
    const double Ph = P + 1e-6 * P;
    pressure_terms th;
    const double m_out_h = burn_terms_and_outflow(in, Ph, th);
    const double dR_fixed = (station_balance(in, Ph, th.g, m_out_h, AbR) - q.R) / (Ph - P);
    const gas_state& g = t.g;
    const double dR_dAbR = in.condensed == condensed_mode::flowing
                               ? in.rho * in.dt
                               : ((1 - g.Xc) * in.rho - P / (g.Rg * g.Tc)) * in.dt;
    q.dR = dR_fixed + dR_dAbR * (dAbR * (in.n * r0 / P));
    return q;
}

constexpr int32_t max_newton_points = 30;

}  // namespace

bool solve_stations_newton(const residual_inputs& in, const solver_settings& cfg, double p0, pressure_terms& t,
                           pressure_solution& sol) {
    if (!in.burning || in.st == nullptr || in.st->memo == nullptr || !in.st->erosive) return false;
    double P = p0;
    for (int32_t k = 1; k <= max_newton_points; ++k) {
        if (!(P > cfg.Patm && P < 1e10)) return false;
        const newton_point q = stations_newton_point(in, P, t);
        // The balance falls with the pressure at the chamber's root (more
        // outflow, more gas held); elsewhere, or not a number: no Newton.
        if (!std::isfinite(q.R) || !(q.dR < 0) || !std::isfinite(q.dR)) return false;
        const double delta = -q.R / q.dR;
        if (std::fabs(delta) < cfg.tol) {
            sol = pressure_solution{};
            sol.P = P;
            sol.dp = std::fabs(delta);
            sol.it = k;
            sol.passes = k;
            sol.end = solution_end::converged;
            return true;
        }
        P = P + delta;
    }
    return false;
}
