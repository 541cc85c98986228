#include "ballistics/simulation.h"

#include "model/constants.h"
#include "physics/propellant.h"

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

    motor_state& m = s.m;
    m.p = s.c.Patm;
    m.Vc = s.g.Vc;
    m.Ab = s.g.Ab;
    m.x = 0;
    m.a = s.c.a;
    m.n = s.c.n;
    burn_rate_constants(s.c, s.c.Patm, m.a, m.n);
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
    const step_context& ctx = s.ctx;
    switch (s.phase) {
    case run_phase::burn: {
        // Steps 1, 2, ... up to max_passos, until the grain has burned out
        // after a row or a step ends the phase.
        if (s.j + 1 > s.c.max_passos) {
            s.phase = run_phase::burn_over;
            return next_step(s, ev);
        }
        s.j = s.j + 1;
        s.j_b = s.j;
        ev.j = static_cast<int32_t>(s.j);
        if (burn_step(ctx, ev.j, s.g, s.m, s.totals, ev) == step_outcome::ends_now) {
            s.phase = run_phase::burn_over;
            return true;
        }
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
            s.phase = run_phase::done;
            return false;
        }
        s.j = s.j + 1;
        ev.j = static_cast<int32_t>(s.j);
        ev.blowdown = true;
        if (blowdown_step(ctx, ev.j, s.m, s.totals, ev) == step_outcome::ends_now || s.m.e.Fd <= 0.1) {
            s.phase = run_phase::done;
        }
        return true;
    }
    case run_phase::done: break;
    }
    return false;
}
