#include "studio/studio_run.h"

#include <chrono>
#include <cmath>

#include "ballistics/finish_run.h"
#include "ballistics/simulation.h"
#include "report/frames.h"
#include "report/number_text.h"

studio_run run_case(const case_input& c, const studio_limits& lim, const std::atomic<int>* stop) {
    studio_run r;
    r.c = c;
    // The activation-front grain holds one cell per step of the front's
    // travel along it: refused before anything is allocated.
    if (c.grao == 4 && lim.max_cells > 0) {
        const double q = (c.L / c.v_ativ) / c.dt;
        if (q >= 0.0 && std::trunc(q) + 1 > static_cast<double>(lim.max_cells)) {
            r.stop = run_stop::cell_cap;
            const std::string cells = q < 9e18 ? std::to_string(static_cast<int64_t>(std::trunc(q)) + 1) : free_form(q);
            r.stop_text = "not run: the activation-front grain needs " + cells + " cells, more than the "
                          + std::to_string(lim.max_cells) + " of a live run (L / v_ativ / dt)";
            return r;
        }
    }
    // At about 0.15 us a pass, max_iter = 2^31 - 1 makes one step of minutes.
    if (lim.max_iter > 0 && c.max_iter > lim.max_iter) {
        r.stop = run_stop::iteration_cap;
        r.stop_text = "not run: max_iter = " + std::to_string(c.max_iter) + " passes a step, more than the "
                      + std::to_string(lim.max_iter) + " of a live run";
        return r;
    }
    simulation s = start_simulation(c);
    if (!s.started.ok) {
        r.stop_text = start_error(s.c, s.started);
        return r;
    }
    r.has_port = has_port(s.c.grao);

    const auto t0 = std::chrono::steady_clock::now();
    r.stop = run_stop::finished;
    step_event ev;
    int64_t k = 0;
    while (next_step(s, ev)) {
        if (ev.has_row) {
            r.rows.push_back(ev.row);
            if (r.has_port) {
                const double A = port_area(s.g);
                r.A_port.push_back(A);
                r.G.push_back(ev.blowdown ? 0.0 : s.c.rho * s.m.Ab * s.m.r / A);
            }
        }
        if (++k % 16 != 0) continue;
        if (stop != nullptr && stop->load() != 0) {
            r.stop = run_stop::cancelled;
            r.stop_text = "stopped: a newer edit replaced this run";
            break;
        }
        if (lim.wall_seconds > 0
            && std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() > lim.wall_seconds) {
            r.stop = run_stop::wall_cap;
            r.stop_text = "capped: the run was stopped after " + free_form(lim.wall_seconds)
                          + " s of wall time at step " + std::to_string(ev.j)
                          + "; the figures are those of the steps run so far";
            break;
        }
    }
    const finished_run f = finish_run(s);
    r.c = f.c;
    r.totals = f.totals;
    r.health = f.health;
    r.summary = f.figures;
    r.warnings = health_warnings(f.c, f.health, f.figures.m_prop);
    r.design = f.design;
    return r;
}
