// One step of the blowdown: the closed chamber, at the volume of the start of
// the last burn step, empties through the nozzle.
#include "ballistics/step_common.h"
#include "physics/propellant.h"

step_outcome blowdown_step(const step_context& ctx, int32_t j, motor_state& m, run_summary& s, step_event& ev) {
    const case_input& c = *ctx.c;
    m.i = j;
    const double p0 = m.p;
    burn_rate_constants(c, m.p, m.a, m.n);
    m.tempo = m.i * c.dt;
    s.tempo = m.tempo;

    if (uses_stations(c) && p0 - c.Patm <= c.tol) {
        // A grain of stations may burn out gradually, its last surface
        // going out at ambient pressure: a chamber within the iteration's
        // tolerance of it has nothing to empty and is at ambient (the
        // residual's root lies at the edge of the interval the solvers
        // search, where they fail).
        m.p = c.Patm;
        m.dp = 0;
        m.it = 0;
        m.solved = pressure_status{};
    } else {
        solve_step_pressure(ctx, m, p0, false);
    }

    if (!exit_plane_at(ctx, m)) {
        ev.invalid_expansion = true;
        return step_outcome::ends_now;
    }

    s.I_total += m.e.Fd * c.dt;
    s.fmt_sum += m.e.fmt;

    ev.row = record_of(ctx, m, 0, 0);
    ev.has_row = true;
    return step_outcome::done;
}
