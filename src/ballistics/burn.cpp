// One step of the burn phase: the surface recedes at the burn rate of the
// previous step's pressure, then the end pressure follows from the mass
// balance of the chamber gas.
#include <cmath>

#include "ballistics/step_common.h"
#include "grain/geometry.h"
#include "physics/propellant.h"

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

    switch (advance(g, m.r, c.dt, j)) {
    case advance_outcome::ok: break;
    case advance_outcome::frame_due: ev.frame = &g; break;
    case advance_outcome::vanished: return step_outcome::ends_now;
    }
    m.x = g.x;
    m.Ab = g.Ab;
    m.Vc = g.Vc;

    solve_step_pressure(ctx, m, p0, true);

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

    ev.row = record_of(ctx, m, m.r, m.Ab / ctx.nz.At);
    ev.has_row = true;
    return step_outcome::done;
}
