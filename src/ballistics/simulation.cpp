#include "ballistics/simulation.h"

#include <cmath>

#include "ballistics/step_common.h"
#include "grain/stations.h"
#include "model/constants.h"
#include "physics/nozzle.h"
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

bool same_value(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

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

// The health and design figures of a burn step of a grain with stations:
// the burned mass of the stations at the accepted pressure (their erosive
// rates at it, as the residual took them), the igniter's gas, the peaks of
// the stations' rates and port mass fluxes, the time the whole grain is lit.
void account_stations(simulation& s, const step_event& ev, double rP, double RgTc) {
    const motor_state& m = s.m;
    const case_input& c = s.c;
    const grain_geometry& g = s.g;
    run_health& h = s.health;
    design_totals& d = s.design;
    double AbR = rP * m.Ab;
    if (c.erosive) {
        station_inputs st;
        st.n = g.st_x.size();
        st.Ab = g.st_Ab.data();
        st.port = g.st_port.data();
        st.Dm02 = g.st_Dm02.data();
        st.rho = c.rho;
        st.erosive = true;
        st.alpha = c.erosive_alpha;
        st.beta = c.erosive_beta;
        st.m_ign = g.m_ign_step;
        st.guess = s.g.st_guess.data();
        st.anchor = s.g.st_anchor.data();
        // The last march of a Newton solve is at the accepted pressure.
        if (c.solver == solver_kind::bracketed && memo_holds(g.st_memo, rP, g.m_ign_step)) AbR = g.st_memo.AbR;
        else AbR = station_march(st, rP);
        if (g.st_failures > 0) {
            count_step(h.erosive_failed, ev.j);
            h.erosive_failed_stations = h.erosive_failed_stations + g.st_failures;
        }
        for (std::size_t k = 0; k < g.st_x.size(); ++k) {
            if (!(g.st_Ab[k] > 0)) continue;
            take_peak(g.st_r[k], ev.row.tempo, d.st_r_peak, d.t_st_r_peak);
            const double G_before = d.st_G_peak;
            take_peak(g.st_G[k], ev.row.tempo, d.st_G_peak, d.t_st_G_peak);
            // A station's G is the flux through its head-end face (the mass
            // burned ahead of it over its port): the peak is placed there.
            if (!same_value(G_before, d.st_G_peak)) d.z_st_G_peak = g.st_z[k];
        }
    }
    const double burned = c.rho * AbR;
    if (c.condensed == condensed_mode::flowing) h.gas_produced = h.gas_produced + (burned + g.m_ign_step) * c.dt;
    else h.gas_produced = h.gas_produced + ((1 - m.gas.Xc) * burned + g.m_ign_step - AbR * m.p / RgTc) * c.dt;
    if (c.ignition && std::isnan(d.t_all_lit) && all_stations_lit(g)) d.t_all_lit = ev.row.tempo;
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
    if (m.e.mach_unsettled) count_step(h.exit_mach_unsettled, ev.j);
    h.gas_ejected = h.gas_ejected + m.e.fmt * c.dt;
    d.p_dt_all = d.p_dt_all + m.p * c.dt;
    if (c.throat_erosion) {
        d.At_p_dt_all = d.At_p_dt_all + s.ctx.nz.At * (m.p * c.dt);
        d.Dt_final = s.ctx.nz.Dt;
    }

    if (ev.blowdown) {
        h.gas_held_end = m.p * m.Vc_prev / RgTc;
        return;
    }
    // The model's source terms at the accepted pressure: what the burning
    // surface produces, the gas without its condensed share less what fills
    // the volume the surface frees (inert), or with `flowing` the whole
    // burned mass, whose filling of that volume is in the gas held.
    const double rP = burn_rate_at(s.ctx, m);
    if (!s.g.st_x.empty()) {
        account_stations(s, ev, rP, RgTc);
    } else if (c.condensed == condensed_mode::flowing)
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
    d.Kn_last = row.K;
    if (d.has_port) take_peak(c.rho * m.Ab * m.r / port_area(s.g), row.tempo, d.G_peak, d.t_G_peak);
}

}  // namespace

simulation start_simulation(const case_input& c) {
    simulation s;
    s.c = c;
    s.started = init_geometry(s.g, s.c);
    if (!s.started.ok) return s;
    init_stations(s.g, s.c);

    s.ctx.nz.Cd = s.c.Cd;
    s.ctx.nz.Dt = s.c.Dt;
    s.ctx.nz.At = pi_4 * s.c.Dt * s.c.Dt;
    s.ctx.nz.Patm = s.c.Patm;
    s.ctx.nz.Ds = s.c.Ds;
    s.ctx.nz.tol = s.c.tol;
    s.ctx.nz.expansion = s.c.expansion;
    if (s.c.divergence) s.ctx.nz.lambda = divergence_factor(s.c.half_angle);
    s.ctx.path = best_code_path();

    motor_state& m = s.m;
    m.p = s.c.Patm;
    m.Vc = s.g.Vc;
    m.Ab = s.g.Ab;
    m.x = 0;
    m.a = s.c.grain_temperature ? s.c.a * temperature_factor(s.c) : s.c.a;
    m.n = s.c.n;
    burn_rate_constants(s.c, s.c.Patm, m.a, m.n);

    // A tabulated propellant's row logarithms, once for the run.
    if (has_table(s.c.propellant)) index_propellant_table(s.c.propellant);
    const gas_state g0 = case_gas_at(s.c, s.c.Patm);
    s.health.gas_held_start = s.c.Patm * s.g.Vc / (g0.Rg * g0.Tc);
    s.health.gas_held_end = s.health.gas_held_start;
    s.design.Dt_final = s.c.Dt;
    s.design.has_port = has_port(s.c.grao);
    if (s.design.has_port) s.design.port_area_start = port_area(s.g);
    s.phase = run_phase::burn;
    return s;
}

void erode_throat(nozzle& nz, const case_input& c, double p) {
    // The throat wall recedes at the rate, scaled by p/P_REF when a reference
    // pressure is given, with the pressure at the start of the step (as the
    // burn rate): the diameter grows by twice the radial regression.
    const double rate = c.erosion_p_ref > 0 ? c.erosion_rate * (p / c.erosion_p_ref) : c.erosion_rate;
    nz.Dt = nz.Dt + 2.0 * (rate * c.dt);
    nz.At = pi_4 * nz.Dt * nz.Dt;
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
        if (s.c.throat_erosion) erode_throat(s.ctx.nz, s.c, s.m.p);
        const step_outcome o = burn_step(ctx, ev.j, s.g, s.m, s.totals, ev);
        if (ev.has_row) s.health.rows = s.health.rows + 1;
        if (ev.has_row || ev.invalid_expansion) count_solution(s.health, s.m, ev.j);
        if (o == step_outcome::ends_now) {
            s.phase = run_phase::burn_over;
            return true;
        }
        account_row(s, ev);
        const burnout_test b = s.g.st_x.empty() ? burned_out(s.g) : stations_burned_out(s.g);
        // Each station's last step is a full step too, past its web.
        if (!s.g.st_x.empty()) s.health.last_step_burned = s.c.rho * s.g.st_out_AbR * s.c.dt;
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
        if (s.c.throat_erosion) erode_throat(s.ctx.nz, s.c, s.m.p);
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
