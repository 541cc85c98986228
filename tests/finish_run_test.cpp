// The summary of a finished run comes from one place, finish_run: the
// figures queima writes, the studio shows and the fit compares are those of
// the summary it returns for the same case, and a grain that cannot be set
// up has the one message in every tool. (The sweep's table against the same
// summary: tests/sweep_test.cpp, expect_row_is_queima_run.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ballistics/finish_run.h"
#include "ballistics/simulation.h"
#include "input/case_reader.h"
#include "report/design_report.h"
#include "report/frames.h"
#include "report/health.h"
#include "report/result_line.h"
#include "report/summary.h"
#include "studio/studio_run.h"
#include "support/test_support.h"
#if QUEIMA_HAVE_FIT
#include "fit/fit.h"
#endif

namespace {

const char* const stem = "Motor exemplo KNSu";

finished_run run_to_end(const case_input& c) {
    simulation s = start_simulation(c);
    step_event ev;
    while (s.started.ok && next_step(s, ev)) {
    }
    return finish_run(s);
}

// The case as queima reads it from a working directory.
case_input case_of(const fs::path& dir) {
    in_dir here(dir);
    case_input c;
    const read_result rd = read_case(c);
    EXPECT_TRUE(rd.ok) << rd.error;
    return c;
}

void expect_same_figures(const summary_figures& a, const summary_figures& b) {
    EXPECT_EQ(a.tempo, b.tempo);
    EXPECT_EQ(a.t_depress, b.t_depress);
    EXPECT_EQ(a.Fd_medio, b.Fd_medio);
    EXPECT_EQ(a.m_ejetada, b.m_ejetada);
    EXPECT_EQ(a.m_prop, b.m_prop);
    EXPECT_EQ(a.p_medio, b.p_medio);
    EXPECT_EQ(a.p_max, b.p_max);
    EXPECT_EQ(a.Is_med, b.Is_med);
    EXPECT_EQ(a.Is_real, b.Is_real);
}

// A type-4 grain whose cell count (L / v_ativ) / dt = 2e11 is no 32-bit number.
std::string uncountable_cells_case() { return example_with({{6, "4"}, {8, "1.0E-12"}}); }

}  // namespace

TEST(FinishRun, QueimaWritesTheSummaryOfFinishRun) {
    workdir w(example_case_text());
    const run_result q = run_queima(w.path);
    ASSERT_EQ(q.status, 0) << q.err;
    const finished_run r = run_to_end(case_of(w.path));
    ASSERT_EQ(r.end, run_end::finished);

    const std::vector<health_warning> health = health_warnings(r.c, r.health, r.figures.m_prop);
    EXPECT_EQ(read_text(w.path / "output" / (std::string(stem) + "_resultados.txt")), summary_text(r.c, r.totals));
    EXPECT_EQ(read_text(w.path / "output" / (std::string(stem) + "_projeto.txt")),
              design_report_text(r.c, r.totals, r.health, r.design, health));
    const std::vector<std::string> err = lines_of(without_cr_lf(q.err));
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), "queima: " + result_line(r.c, r.totals, health));
}

TEST(FinishRun, TheStudioShowsTheSummaryOfFinishRun) {
    case_input c;
    const read_result rd = read_case_text(example_case_text(), "casos/motor_exemplo.txt", c);
    ASSERT_TRUE(rd.ok) << rd.error;
    const finished_run f = run_to_end(c);
    const studio_run s = run_case(c, studio_limits{}, nullptr);
    ASSERT_EQ(s.stop, run_stop::finished);
    EXPECT_EQ(s.c.a, f.c.a);
    EXPECT_EQ(s.c.n, f.c.n);
    EXPECT_EQ(s.totals.I_total, f.totals.I_total);
    EXPECT_EQ(s.totals.Fd_max, f.totals.Fd_max);
    EXPECT_EQ(s.totals.t_burn_end, f.totals.t_burn_end);
    expect_same_figures(s.summary, f.figures);
    EXPECT_EQ(s.design.Kn_peak, f.design.Kn_peak);
    EXPECT_EQ(s.design.G_peak, f.design.G_peak);
    EXPECT_EQ(s.design.c_star, f.design.c_star);
    EXPECT_EQ(s.design.loading, f.design.loading);
    EXPECT_EQ(health_flags(s.warnings), health_flags(health_warnings(f.c, f.health, f.figures.m_prop)));
}

#if QUEIMA_HAVE_FIT
TEST(FinishRun, TheFitComparesTheSummaryOfFinishRun) {
    case_input c;
    const read_result rd = read_case_text(example_case_text(), "casos/motor_exemplo.txt", c);
    ASSERT_TRUE(rd.ok) << rd.error;
    const finished_run f = run_to_end(c);
    const sim_run s = simulate(c, f.figures.m_prop);
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_EQ(s.totals.I_total, f.totals.I_total);
    EXPECT_EQ(s.totals.p_max, f.totals.p_max);
    EXPECT_EQ(s.totals.tempo, f.totals.tempo);
    EXPECT_EQ(health_flags(s.warnings), health_flags(health_warnings(f.c, f.health, f.figures.m_prop)));
}
#endif

// Fault pinned: queima-fit said only "the grain cannot be set up", where
// queima names the case, the cell count and the values behind it.
TEST(FinishRun, AGrainThatCannotBeSetUpHasOneMessageInEveryTool) {
    workdir w(uncountable_cells_case());
    const case_input c = case_of(w.path);
    const finished_run f = run_to_end(c);
    ASSERT_EQ(f.end, run_end::not_started);
    const std::string message = start_error(f.c, f.started);
    EXPECT_NE(message.find("grain type 4: (L / v_ativ) / dt = "), std::string::npos) << message;

    const run_result q = run_queima(w.path);
    EXPECT_EQ(q.status, 1);
    EXPECT_EQ(lines_of(without_cr_lf(q.err)).back(), "queima: error: " + message);

    const studio_run s = run_case(c, studio_limits{}, nullptr);
    EXPECT_EQ(s.stop, run_stop::not_started);
    EXPECT_EQ(s.stop_text, message);
#if QUEIMA_HAVE_FIT
    const sim_run r = simulate(c, f.figures.m_prop);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.error, message);
#endif
}
