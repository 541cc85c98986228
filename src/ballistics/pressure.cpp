#include "ballistics/pressure.h"

#include <cmath>
#include <cstdint>

#include "physics/propellant.h"

// Choked for certain without the Mach number: for 1 < k <= 1.9 the critical
// pressure ratio ((k+1)/2)^(k/(k-1)) lies below 2.2, and at a ratio of 2.25
// or more the computed Mach number exceeds 1 by more than 4 %, far beyond its
// rounding. The branch taken, and so the result, is the one the Mach number
// would give; the shortcut only saves a power and a root per trial pressure.
inline bool surely_choked(double P, double Patm, double k) {
    return P / Patm >= 2.25 && k > 1.000001 && k <= 1.9;
}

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

double mass_residual(const residual_inputs& in, double P, bool guard) {
    const gas_state g = gas_at(in.prop, P, in.Et);
    const double RgTc = g.Rg * g.Tc;
    const double m_out = outflow(in, P, g.k, g.Rg, g.Tc, guard);
    if (!in.burning) {
        // Closed chamber of constant volume emptying through the nozzle.
        return -m_out * in.dt - (P - in.p) * in.Vc_prev / RgTc;
    }
    // Gas produced by the burning surface (without the condensed share), less
    // the gas that fills the volume the surface frees, less the outflow; less
    // the change of the gas held in the chamber.
    const double produced = (1 - g.Xc) * in.rho * in.Ab * in.a * std::pow(P, in.n);
    const double filling = in.a * std::pow(P, in.n + 1) * in.Ab / RgTc;
    return (produced - filling - m_out) * in.dt - (P * in.Vc - in.p * in.Vc_prev) / RgTc;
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
    if (s.P <= cfg.Patm) {
        s.P = std::fabs(s.P) + cfg.Patm;
    } else if (s.P >= 1e10) {
        s.P = (std::fabs(s.P) + 1e10) * 0.5;
    }
    if (std::isnan(s.P)) {
        s.P = cfg.Patm;
        return pass_end::not_a_number;
    }
    if (dp < cfg.tol) return pass_end::converged;
    return pass_end::go_on;
}

pressure_solution solve_pressure(const residual_inputs& in, const solver_settings& cfg, double p0, double dp_prev) {
    pressure_solution sol;
    sol.dp = dp_prev;
    pressure_iteration s;
    iteration_start(s, cfg, p0, mass_residual(in, p0, false));
    // A 64-bit pass counter: the last pass of max_iter = 2^31 - 1 must not overflow it.
    for (int64_t c = 1; c <= cfg.max_iter; ++c) {
        const double P = iteration_trial(s);
        const double F = mass_residual(in, P, true);
        if (iteration_update(s, cfg, F, sol.dp) != pass_end::go_on) {
            sol.P = s.P;
            sol.it = static_cast<int32_t>(c);
            return sol;
        }
    }
    if (cfg.max_iter < 0) {
        // No pass at all: the start pressure stands.
        sol.P = p0;
        sol.it = 1;
        return sol;
    }
    // All passes ran without a stop: max_iter + 1, wrapping like the 32-bit
    // counter it is.
    sol.it = static_cast<int32_t>(static_cast<uint32_t>(cfg.max_iter) + 1u);
    sol.P = in.burning ? cfg.Patm : s.P;
    return sol;
}
