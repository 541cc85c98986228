/*
 * Carries one time step from the motor's state to its pressure, exit plane and output row. The
 * state and the case are packed into residual inputs, the pressure solvers work on those, and the
 * accepted pressure is written back into the motor state. The exit plane is then taken at that
 * pressure, and the row reads both, so the calls must come in that order. When the context has a
 * terms store, powers and gas properties of the last trial pressure are reused through it.
 */
#include "ballistics/step_common.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "model/constants.h"
#include "physics/propellant.h"

const propellant_table* table_of(const case_input& c) { return has_table(c.propellant) ? &c.propellant : nullptr; }

solver_settings solver_settings_of(const case_input& c) {
    solver_settings cfg;
    cfg.max_iter = c.max_iter;
    cfg.tol = c.tol;
    cfg.relax = c.relax;
    cfg.ho = c.ho;
    cfg.Patm = c.Patm;
    return cfg;
}

double burn_rate_at(const step_context& ctx, const motor_state& m) {
    const case_input& c = *ctx.c;
    // The stored power stands in for a new one only when holds_powers accepts this pressure and
    // exponent; otherwise the rate is computed afresh.
    if (ctx.terms != nullptr && holds_powers(*ctx.terms, c.prop, m.p, c.Et, m.n, table_of(c))) return m.a * ctx.terms->Pn;
    return burn_rate(m.a, m.n, m.p);
}

residual_inputs residual_of(const step_context& ctx, const motor_state& m, double p0, bool burning,
                            const station_inputs* st) {
    const case_input& c = *ctx.c;
    residual_inputs in;
    in.burning = burning;
    in.prop = c.prop;
    in.table = table_of(c);
    in.Et = c.Et;
    in.dt = c.dt;
    // Points into the context, which must therefore outlive the returned inputs.
    in.nz = &ctx.nz;
    in.p = p0;
    in.Vc_prev = m.Vc_prev;
    in.condensed = c.condensed;
    if (burning) {
        in.rho = c.rho;
        in.Ab = m.Ab;
        in.a = m.a;
        in.n = m.n;
        in.Vc = m.Vc;
        in.st = st;
    }
    return in;
}

namespace {

// The step's pressure and how its solution ended.
void take_solution(motor_state& m, const pressure_solution& sol) {
    m.p = sol.P;
    m.dp = sol.dp;
    m.it = sol.it;
    // Starts from a fresh status, so that no_sign_change or resolved set in an earlier step does
    // not carry over into this one.
    m.solved = pressure_status{};
    m.solved.end = sol.end;
    m.solved.passes = sol.passes;
    m.solved.corrected = sol.corrected;
}

}  // namespace

void solve_step_pressure(const step_context& ctx, motor_state& m, double p0, bool burning, const station_inputs* st) {
    const residual_inputs in = residual_of(ctx, m, p0, burning, st);
    solver_settings cfg = solver_settings_of(*ctx.c);
    cfg.path = ctx.path;
    if (burning && st != nullptr && st->memo != nullptr) {
        // Erosive stations with the bracketed solver: Newton's method on the
        // same balance, each trial a march of every station; the relaxed
        // iteration and the bracket where it does not settle.
        pressure_terms own;
        pressure_solution sol;
        if (solve_stations_newton(in, cfg, p0, ctx.terms != nullptr ? *ctx.terms : own, sol)) {
            take_solution(m, sol);
            // A settled Newton solution is final: neither the relaxed iteration nor the bracket
            // runs after it.
            return;
        }
    }
    // m.dp still holds the previous step's value here and is handed to the solver before
    // take_solution overwrites it.
    const pressure_solution sol =
        ctx.terms != nullptr ? solve_pressure(in, cfg, p0, m.dp, *ctx.terms) : solve_pressure(in, cfg, p0, m.dp);
    take_solution(m, sol);
    if (ctx.c->solver != solver_kind::bracketed || !needs_bracketing(sol, cfg)) return;

    // Solved again on a bracket; where there is no sign change the relaxed
    // result and its fallback stand.
    const bracketed_solution b = solve_bracketed(in, cfg, p0);
    if (!b.found) {
        m.solved.no_sign_change = true;
        return;
    }
    // After a bracketed solve dp means the width of the final bracket, and it counts the passes of
    // both solvers, capped at the largest 32-bit integer.
    m.p = b.P;
    m.dp = b.width;
    m.it = static_cast<int32_t>(std::min<int64_t>(sol.passes + b.passes, INT32_MAX));
    m.solved.resolved = true;
}

bool exit_plane_at(const step_context& ctx, motor_state& m) {
    // A converged step's pressure is its last trial pressure, whose gas state
    // the residual has just computed.
    const case_input& c = *ctx.c;
    if (ctx.terms != nullptr && holds_gas(*ctx.terms, c.prop, m.p, c.Et, table_of(c))) m.gas = ctx.terms->g;
    else m.gas = case_gas_at(c, m.p);
    return exit_plane(ctx.nz, m.p, m.gas.k, m.gas.Rg, m.gas.Tc, m.e);
}

step_record record_of(const step_context& ctx, const motor_state& m, double r, double K) {
    const exit_state& e = m.e;
    step_record rec;
    rec.i = m.i;
    rec.tempo = m.tempo;
    rec.Fd = e.Fd;
    // The row has its own units: 0.008 m/s becomes 8 mm/s, and a pressure of 7000000 Pa becomes 70
    // bar.
    rec.r = 1000 * r;
    rec.p = m.p / 100000;
    rec.K = K;
    rec.fmt = 1000 * e.fmt;
    rec.x = 1000 * m.x;
    rec.Cf = e.Fd / (ctx.nz.At * m.p);
    const double Is = e.Fd / (g0 * e.fmt);
    // Zero thrust over zero mass flow gives NaN, which the row shows as 0.
    rec.Is = std::isnan(Is) ? 0 : Is;
    rec.dp = m.dp;
    rec.it = m.it;
    rec.a = m.a;
    rec.n = m.n;
    rec.Fp = e.Fp;
    rec.FQML = e.FQML;
    rec.Ve_p = e.Ve_p;
    rec.Ve_QML = e.Ve_QML;
    rec.Ve_total = e.Ve_total;
    return rec;
}
