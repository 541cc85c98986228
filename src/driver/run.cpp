#include "driver/run.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "ballistics/state.h"
#include "ballistics/steps.h"
#include "driver/case_input.h"
#include "grain/geometry.h"
#include "physics/propellant.h"
#include "report/animation.h"
#include "report/console.h"
#include "report/plots.h"
#include "report/results_table.h"
#include "report/summary.h"

namespace {

int fail(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "queima: %s\n", message.c_str());
    return 1;
}

// A failure inside the phases: the rows written so far stay in the table.
int fail_in_phases(results_table& t, const std::string& message) {
    close_results_table(t);
    return fail(message);
}

}  // namespace

phases_result run_phases(const case_input& c, grain_geometry& g, results_table& table) {
    step_context ctx;
    ctx.c = &c;
    ctx.nz.Cd = c.Cd;
    ctx.nz.Dt = c.Dt;
    ctx.nz.At = pi_4 * c.Dt * c.Dt;
    ctx.nz.Patm = c.Patm;
    ctx.nz.Ds = c.Ds;
    ctx.nz.tol = c.tol;
    ctx.nz.expansion = c.expansion;
    ctx.table = &table;

    phases_result res;
    motor_state& m = res.m;
    run_summary& s = res.s;
    m.p = c.Patm;
    m.Vc = g.Vc;
    m.Ab = g.Ab;
    m.x = 0;
    m.a = c.a;
    m.n = c.n;
    burn_rate_constants(c, c.Patm, m.a, m.n);

    console_line(" ::: INCIANDO CALCULOS :::");

    // Burn phase: steps 1, 2, ... up to max_passos, until the grain has burned
    // out or a step ends the phase. The counter is wider than the step number
    // so that a limit of the largest 32-bit value cannot overflow it.
    int64_t j_b = 0;
    for (int64_t j = 1; j <= c.max_passos; ++j) {
        j_b = j;
        const step_outcome o = burn_step(ctx, static_cast<int32_t>(j), g, m, s, res.error);
        if (o == step_outcome::io_error) {
            res.ok = false;
            return res;
        }
        if (o == step_outcome::ends_now) break;
        if (burned_out(g)) break;
    }

    console_line(" ::: DESPRESSURIZOU :::");

    // Blowdown: the same step numbering, until the thrust has fallen to 0.1 N.
    if (c.grao != 4 && j_b < c.max_passos) {
        m.dp = 0;
        for (int64_t j = j_b + 1; j <= c.max_passos; ++j) {
            const step_outcome o = blowdown_step(ctx, static_cast<int32_t>(j), m, s, res.error);
            if (o == step_outcome::io_error) {
                res.ok = false;
                return res;
            }
            if (o == step_outcome::ends_now) break;
            if (m.e.Fd <= 0.1) break;
        }
    }
    return res;
}

int run(const run_options& opt) {
    case_input c;
    const read_result rd = read_case(c);
    if (!rd.ok) return fail(rd.error);

    grain_geometry g;
    const geometry_result gr = init_geometry(g, c);
    if (!gr.ok) return fail(gr.error);

    const std::string stem = stem_of(c.titulo);
    results_table table;
    if (!open_results_table(table, stem)) return fail(table.out.error);

    const phases_result ph = run_phases(c, g, table);
    if (!ph.ok) return fail_in_phases(table, ph.error);
    if (!close_results_table(table)) return fail(table.out.error);
    std::fputs("\n\n ::: FIM DOS CALCULOS :::\n", stdout);

    // The report shows the burn-rate pair last in use.
    c.a = ph.m.a;
    c.n = ph.m.n;
    const write_result sr = write_summary_report(c, ph.s);
    if (!sr.ok) return fail(sr.error);

    if (opt.charts) {
        const write_result pr = write_plot_scripts(stem, c.expansion);
        if (!pr.ok) return fail(pr.error);
        const write_result ar = write_animation(c, g);
        if (!ar.ok) return fail(ar.error);
    }
    std::fflush(stdout);
    return 0;
}
