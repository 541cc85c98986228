#include "driver/run.h"

#include <cstdio>
#include <string>
#include <vector>

#include "ballistics/finish_run.h"
#include "ballistics/simulation.h"
#include "input/case_reader.h"
#include "input/case_warnings.h"
#include "platform/platform.h"
#include "report/animation.h"
#include "report/console.h"
#include "report/design_report.h"
#include "report/frames.h"
#include "report/health.h"
#include "report/trust.h"
#include "report/output_file.h"
#include "report/plots.h"
#include "report/result_line.h"
#include "report/results_table.h"
#include "report/summary.h"
#include "tool/exit_status.h"
#include "tool/front.h"

namespace {

const char* const program = "queima";

int fail(const std::string& message) { return fail_line(program, message, exit_failed); }

void warn(const std::string& message) { warning_line(program, message); }

// A failure while stepping: the rows written so far stay in the table, which
// takes its place when closed. When the table itself failed, its rows so far
// are kept beside it (NAME.parcial) and its message says so.
int fail_in_phases(results_table& t, const std::string& message) {
    const bool table_failed = t.out.failed;
    close_results_table(t);
    return fail(table_failed ? t.out.error : message);
}

// The run's last word: the result line on standard error, after a check
// that every console line reached standard output.
int finish(int status, const std::string& result) {
    if (!standard_output_ok()) return fail("standard output: cannot write; the console lines are lost (the output files are complete)");
    std::fprintf(stderr, "queima: %s\n", result.c_str());
    return status;
}

}  // namespace

int run(const run_options& opt) {
    loaded_case l = load_case(program, opt.case_path, opt.overrides);
    if (l.status != 0) return l.status;
    const read_result& rd = l.rd;

    simulation s = start_simulation(l.c);
    if (!s.started.ok) return fail(start_error(s.c, s.started));
    if (s.g.grao == 4) {
        console_line(front_delta_line(s.g));
        console_line(front_cells_line(s.g));
    }

    const std::string& stem = l.stem;
    results_table table;
    if (!open_results_table(table, stem)) {
        if (const std::string why = output_dir_refusal(); !why.empty()) return fail(table.out.error + "; " + why);
        return fail(table.out.error);
    }

    console_line(" ::: INCIANDO CALCULOS :::");
    const std::string invalid_expansion = latin1("Erro escolha de expansão não encontrada");
    std::string frame;   // text of the last frame, reused
    step_event ev;
    while (next_step(s, ev)) {
        if (ev.burn_over) {
            console_line(" ::: DESPRESSURIZOU :::");
            continue;
        }
        if (ev.frame != nullptr) {
            frame.clear();
            append_frame_text(frame, *ev.frame);
            const write_result w = write_file(frame_path(ev.frame->n_quadro), frame);
            if (!w.ok) return fail_in_phases(table, w.error);
        }
        if (ev.invalid_expansion) console_line(invalid_expansion);
        if (ev.has_row && !write_row(table, ev.row)) return fail_in_phases(table, table.out.error);
        if (ev.burnout_line != nullptr) console_line(ev.burnout_line);
    }
    if (!close_results_table(table)) return fail(table.out.error);
    std::fputs("\n\n ::: FIM DOS CALCULOS :::\n", stdout);

    const finished_run r = finish_run(s);
    const write_result sr = write_summary_report(r.c, r.totals);
    if (!sr.ok) return fail(sr.error);

    std::vector<health_warning> health = health_warnings(r.c, r.health, r.figures.m_prop);
    point_to_input_warnings(health, rd.value_warning_lines);
    const write_result dr = write_design_report(r.c, r.totals, r.health, r.design, health);
    if (!dr.ok) return fail(dr.error);

    std::vector<std::string> not_drawn;
    if (opt.charts) {
        const write_result pr = write_plot_scripts(stem, r.c.expansion, not_drawn);
        if (!pr.ok) return fail(pr.error);
        const write_result ar = write_animation(r.c, s.g, not_drawn);
        if (!ar.ok) return fail(ar.error);
    }
    for (const std::string& chart : not_drawn) warn("chart not drawn: " + chart);
    // What the run says about its own numbers, last.
    for (const health_warning& h : health) warn("run: " + h.text);
    if (const std::string note = mass_flux_note(r.design); !note.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "queima: note: %s\n", note.c_str());
    }
    // The run's peak pressure, known now: a unit slip most often (the
    // case's implausible values, warned while reading, count with it).
    std::size_t implausible = rd.implausible;
    if (const std::string w = peak_pressure_warning(r.c, r.totals.p_max, rd.case_name, rd.value_lines); !w.empty()) {
        warn(w);
        ++implausible;
    }
    run_trust trust = trust_of(health, l.refusable, rd.case_name, implausible);
    // A chart the plotter failed to draw: the rest of the run stands, exit 3.
    if (!not_drawn.empty()) {
        trust.trusted = false;
        trust.warnings.push_back(std::to_string(not_drawn.size()) + (not_drawn.size() == 1 ? " chart" : " charts")
                                 + " not drawn: exit status 3");
    }
    // A peak above the casing's rating over its safety factor: exit 3.
    if (const std::string casing = casing_warning(r.design.casing); !casing.empty()) {
        trust.trusted = false;
        trust.warnings.push_back(casing + ": exit status 3");
    }
    for (const std::string& w : trust.warnings) warn(w);
    return finish(trust.trusted ? exit_clean : exit_unclean, result_line(r.c, r.totals, health, trust.input));
}
