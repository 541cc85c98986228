// One step of the burn phase: the surface recedes at the burn rate of the
// previous step's pressure, then the end pressure follows from the mass
// balance of the chamber gas.
#include <cmath>

#include "ballistics/step_common.h"
#include "ballistics/stations.h"
#include "grain/geometry.h"
#include "grain/stations.h"
#include "physics/propellant.h"

namespace {

// The igniter's gas over step i, kg/s: m_ign spread evenly over [0, t_ign],
// the share of it that falls in the step ((i - 1) dt, i dt].
double igniter_flow(const case_input& c, int32_t i) {
    if (!c.ignition || !(c.m_ign > 0) || !(c.t_ign > 0)) return 0;
    const double t1 = i * c.dt, t0 = t1 - c.dt;
    const double overlap = std::fmin(t1, c.t_ign) - t0;
    if (!(overlap > 0)) return 0;
    return c.m_ign / c.t_ign * overlap / c.dt;
}

// The stations' step: their rates at the previous step's pressure (the
// erosive march at it, or the one rate a p^n), the flame's advance and each
// station's burn-back. Returns the march of the residual, or null where the
// one rate times the summed surface is the burned mass (no erosive burning
// and no igniter gas in this step). `st` points into the grain's arrays: the
// surfaces it sees are those after the advance.
bool advance_by_stations(const case_input& c, grain_geometry& g, const motor_state& m, station_inputs& st) {
    const std::size_t n = g.st_x.size();
    g.m_ign_step = igniter_flow(c, m.i);
    g.st_failures = 0;
    st.n = n;
    st.Ab = g.st_Ab.data();
    st.port = g.st_port.data();
    st.Dm02 = c.erosive ? g.st_Dm02.data() : nullptr;
    st.rho = c.rho;
    st.erosive = c.erosive;
    st.alpha = c.erosive_alpha;
    st.beta = c.erosive_beta;
    st.m_ign = g.m_ign_step;
    st.guess = c.erosive ? g.st_guess.data() : nullptr;
    st.anchor = c.erosive ? g.st_anchor.data() : nullptr;
    if (c.erosive && c.solver == solver_kind::bracketed) {
        // The step's pressure by Newton's method, which keeps its last march.
        st.slope = g.st_slope.data();
        st.memo = &g.st_memo;
    }
    if (c.erosive) {
        // At the previous step's pressure and this step's starting surface:
        // the last march of the previous step's solve where it was that one
        // (the same surfaces, the same r0 and igniter gas).
        station_march_out out;
        out.r = g.st_r.data();
        out.G = g.st_G.data();
        if (st.memo != nullptr && memo_holds(*st.memo, m.r, st.m_ign)) station_march_again(st, m.r, out);
        else station_march(st, m.r, &out);
        g.st_failures = out.failures;
    } else {
        for (std::size_t s = 0; s < n; ++s) g.st_r[s] = m.r;
    }
    advance_stations(g, c, c.dt, m.tempo);
    return c.erosive || g.m_ign_step > 0;
}

// The table's rate: the one rate a p^n, or with erosive burning the mean of
// the stations' rates weighted by their surfaces; 0 while nothing burns.
double station_rate_column(const case_input& c, const grain_geometry& g, double r) {
    if (!(g.Ab > 0)) return 0;
    if (!c.erosive) return r;
    double AbR = 0;
    for (std::size_t s = 0; s < g.st_x.size(); ++s) AbR = AbR + g.st_Ab[s] * g.st_r[s];
    return AbR / g.Ab;
}

}  // namespace

step_outcome burn_step(const step_context& ctx, int32_t j, grain_geometry& g, motor_state& m, run_summary& s,
                       step_event& ev) {
    const case_input& c = *ctx.c;
    m.i = j;
    m.Vc_prev = m.Vc;
    const double p0 = m.p;
    burn_rate_constants(c, m.p, m.a, m.n);
    m.r = burn_rate_at(ctx, m);
    m.tempo = m.i * c.dt;
    s.tempo = m.tempo;
    s.t_burn_end = m.tempo;

    station_inputs st;
    bool march = false;
    if (!g.st_x.empty()) {
        march = advance_by_stations(c, g, m, st);
    } else {
        switch (advance(g, m.r, c.dt, j)) {
        case advance_outcome::ok: break;
        case advance_outcome::frame_due: ev.frame = &g; break;
        case advance_outcome::vanished: return step_outcome::ends_now;
        }
    }
    m.x = g.x;
    m.Ab = g.Ab;
    m.Vc = g.Vc;

    if (!g.st_x.empty() && !(g.Ab > 0) && !(g.m_ign_step > 0) && m.p == c.Patm) {
        // Before the flame: nothing burns, nothing enters, and the chamber
        // at ambient pressure stays there (the residual's root is Patm
        // itself, at the edge of the interval the solvers search).
        m.dp = 0;
        m.it = 0;
        m.solved = pressure_status{};
    } else {
        solve_step_pressure(ctx, m, p0, true, march ? &st : nullptr);
    }

    if (!exit_plane_at(ctx, m)) {
        ev.invalid_expansion = true;
        return step_outcome::ends_now;
    }

    const exit_state& e = m.e;
    s.I_total += e.Fd * c.dt;
    s.fmt_sum += e.fmt;
    // Only a larger value replaces a maximum, so a NaN never enters it.
    if (e.Fd > s.Fd_max) s.Fd_max = e.Fd;
    if (m.p > s.p_max) s.p_max = m.p;
    if (m.p > c.Patm) s.p_dt_sum += c.dt * m.p;

    ev.row = record_of(ctx, m, g.st_x.empty() ? m.r : station_rate_column(c, g, m.r), m.Ab / ctx.nz.At);
    ev.has_row = true;
    return step_outcome::done;
}
