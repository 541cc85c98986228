#include "ballistics/simulation.h"

#include <cmath>

#include "ballistics/step_common.h"
#include "model/constants.h"
#include "physics/propellant.h"

bool has_port(int32_t grao) { return (grao >= 2 && grao <= 4) || (grao >= 6 && grao <= 11); }

double port_area(const grain_geometry& g) {
    if (is_cone(g.grao)) return pi * (g.R2 * g.R2);
    const double ri = g.Ri + g.x;
    return pi * (ri * ri);
}

namespace {

// rho Ab r of the mode, in the order of the residual's terms for inert runs
// (their health figures keep their bits).
double produced_of_surface(const case_input& c, double Xc, double Ab, double r) {
    if (c.condensed == condensed_mode::flowing) return c.rho * Ab * r;
    return (1 - Xc) * c.rho * Ab * r;
}

bool bad_gas(const gas_state& g) { return !(g.k > 1) || !(g.Rg > 0) || !(g.T0 > 0) || !(g.Xc >= 0 && g.Xc < 1); }

bool row_has_nan(const step_record& r) {
    return std::isnan(r.Fd) || std::isnan(r.p) || std::isnan(r.fmt) || std::isnan(r.x) || std::isnan(r.r)
           || std::isnan(r.Fp) || std::isnan(r.FQML) || std::isnan(r.Ve_total);
}

// A peak and its time: the first value, then only a larger one (a NaN never
// replaces a number).
void take_peak(double v, double t, double& peak, double& t_peak) {
    if (std::isnan(peak) || v > peak) {
        peak = v;
        t_peak = t;
    }
}

// How the step's pressure solution ended, as it stands after any re-solution.
void count_solution(run_health& h, const motor_state& m, int32_t j) {
    const pressure_status& st = m.solved;
    if (st.resolved) {
        count_step(h.resolved, j);
        return;
    }
    if (st.no_sign_change) count_step(h.no_sign_change, j);
    switch (st.end) {
    case solution_end::exhausted: count_step(h.not_converged, j); break;
    case solution_end::not_a_number: count_step(h.not_a_number, j); break;
    case solution_end::converged:
        if (st.corrected) count_step(h.range_corrected, j);
        break;
    case solution_end::no_pass: break;
    }
}

// The health and design figures of a step with a row.
void account_row(simulation& s, const step_event& ev) {
    const motor_state& m = s.m;
    const case_input& c = s.c;
    run_health& h = s.health;
    design_totals& d = s.design;
    const step_record& row = ev.row;
    const double RgTc = m.gas.Rg * m.gas.Tc;

    if (bad_gas(m.gas)) count_step(h.bad_gas, ev.j);
    if (outside_table(c.propellant, m.p)) count_step(h.outside_table, ev.j);
    if (row_has_nan(row)) count_step(h.nan_result, ev.j);
    h.gas_ejected = h.gas_ejected + m.e.fmt * c.dt;
    d.p_dt_all = d.p_dt_all + m.p * c.dt;

    if (ev.blowdown) {
        h.gas_held_end = m.p * m.Vc_prev / RgTc;
        return;
    }
    // The model's source terms at the accepted pressure: what the burning
    // surface produces, the gas without its condensed share less what fills
    // the volume the surface frees (inert), or with `flowing` the whole
    // burned mass, whose filling of that volume is in the gas held.
    const double rP = burn_rate_at(s.ctx, m);
    if (c.condensed == condensed_mode::flowing)
        h.gas_produced = h.gas_produced + produced_of_surface(c, m.gas.Xc, m.Ab, rP) * c.dt;
    else
        h.gas_produced = h.gas_produced + (produced_of_surface(c, m.gas.Xc, m.Ab, rP) - rP * m.p * m.Ab / RgTc) * c.dt;
    h.gas_held_end = m.p * m.Vc / RgTc;
    h.last_step_burned = c.rho * m.Ab * rP * c.dt;

    if (c.grao == 11 && s.g.x > s.g.Re - s.g.Ri) count_step(h.beyond_web, ev.j);
    if (c.grao < 1 || c.grao > 11) count_step(h.no_grain_model, ev.j);

    if (!d.has_row) {
        d.has_row = true;
        d.Kn_first = row.K;
    }
    take_peak(row.K, row.tempo, d.Kn_peak, d.t_Kn_peak);
    if (d.has_port) take_peak(c.rho * m.Ab * m.r / port_area(s.g), row.tempo, d.G_peak, d.t_G_peak);
}

}  // namespace

simulation start_simulation(const case_input& c) {
    simulation s;
    s.c = c;
    s.started = init_geometry(s.g, s.c);
    if (!s.started.ok) return s;

    s.ctx.nz.Cd = s.c.Cd;
    s.ctx.nz.Dt = s.c.Dt;
    s.ctx.nz.At = pi_4 * s.c.Dt * s.c.Dt;
    s.ctx.nz.Patm = s.c.Patm;
    s.ctx.nz.Ds = s.c.Ds;
    s.ctx.nz.tol = s.c.tol;
    s.ctx.nz.expansion = s.c.expansion;
    s.ctx.path = best_code_path();

    motor_state& m = s.m;
    m.p = s.c.Patm;
    m.Vc = s.g.Vc;
    m.Ab = s.g.Ab;
    m.x = 0;
    m.a = s.c.a;
    m.n = s.c.n;
    burn_rate_constants(s.c, s.c.Patm, m.a, m.n);

    // A tabulated propellant's row logarithms, once for the run.
    if (has_table(s.c.propellant)) index_propellant_table(s.c.propellant);
    const gas_state g0 = case_gas_at(s.c, s.c.Patm);
    s.health.gas_held_start = s.c.Patm * s.g.Vc / (g0.Rg * g0.Tc);
    s.health.gas_held_end = s.health.gas_held_start;
    s.design.has_port = has_port(s.c.grao);
    if (s.design.has_port) s.design.port_area_start = port_area(s.g);
    s.phase = run_phase::burn;
    return s;
}

bool next_step(simulation& s, step_event& ev) {
    // The row is overwritten by every step that has one.
    ev.burn_over = false;
    ev.blowdown = false;
    ev.frame = nullptr;
    ev.invalid_expansion = false;
    ev.has_row = false;
    ev.burnout_line = nullptr;
    // The context points into the record, which may have moved since the last step.
    s.ctx.c = &s.c;
    s.ctx.terms = &s.terms;
    const step_context& ctx = s.ctx;
    switch (s.phase) {
    case run_phase::burn: {
        // Steps 1, 2, ... up to max_passos, until the grain has burned out
        // after a row or a step ends the phase.
        if (s.j + 1 > s.c.max_passos) {
            // Ended by the step limit; the blowdown, if any, has no steps left.
            if (s.j > 0) s.health.max_passos_reached = true;
            s.phase = run_phase::burn_over;
            return next_step(s, ev);
        }
        s.j = s.j + 1;
        s.j_b = s.j;
        ev.j = static_cast<int32_t>(s.j);
        const step_outcome o = burn_step(ctx, ev.j, s.g, s.m, s.totals, ev);
        if (ev.has_row) s.health.rows = s.health.rows + 1;
        if (ev.has_row || ev.invalid_expansion) count_solution(s.health, s.m, ev.j);
        if (o == step_outcome::ends_now) {
            s.phase = run_phase::burn_over;
            return true;
        }
        account_row(s, ev);
        const burnout_test b = burned_out(s.g);
        ev.burnout_line = b.line;
        if (b.out) s.phase = run_phase::burn_over;
        return true;
    }
    case run_phase::burn_over:
        ev.burn_over = true;
        if (s.c.grao != 4 && s.j_b < s.c.max_passos) {
            s.m.dp = 0;
            s.j = s.j_b;
            s.phase = run_phase::blowdown;
        } else {
            s.phase = run_phase::done;
        }
        return true;
    case run_phase::blowdown: {
        // The same step numbering, until the thrust of a row is 0.1 N or less.
        if (s.j + 1 > s.c.max_passos) {
            s.health.max_passos_reached = true;
            s.phase = run_phase::done;
            s.health.ended_without_rows = s.health.rows == 0;
            return false;
        }
        s.j = s.j + 1;
        ev.j = static_cast<int32_t>(s.j);
        ev.blowdown = true;
        const step_outcome o = blowdown_step(ctx, ev.j, s.m, s.totals, ev);
        if (ev.has_row) s.health.rows = s.health.rows + 1;
        count_solution(s.health, s.m, ev.j);
        if (o == step_outcome::done) account_row(s, ev);
        if (o == step_outcome::ends_now || s.m.e.Fd <= 0.1) s.phase = run_phase::done;
        return true;
    }
    case run_phase::done: break;
    }
    s.health.ended_without_rows = s.health.rows == 0;
    return false;
}
