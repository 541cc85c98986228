// The run in process: the bundled example stepped through the simulation
// record with no working directory gives the rows and the summary that the
// program writes for it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ballistics/finish_run.h"
#include "ballistics/simulation.h"
#include "input/case_reader.h"
#include "report/results_table.h"
#include "report/summary.h"
#include "support/test_support.h"

namespace {

const char* const column_names[19] = {"i", "t", "Fd", "r", "p", "K", "fmt", "x", "Cf", "Is",
                                      "dp", "it", "a", "n", "Fp", "FQML", "Ve_p", "Ve_QML", "Ve_total"};

std::vector<std::string> fields_of(const std::string& row) {
    std::vector<std::string> out;
    std::istringstream in(row);
    std::string f;
    while (in >> f) out.push_back(f);
    return out;
}

}  // namespace

TEST(Simulation, ExampleInProcessEqualsTheProgramsTable) {
    case_input c;
    ASSERT_TRUE(parse_case(example_case_text(), "motor_exemplo.txt", c).ok);

    std::vector<step_record> rows;
    int burn_over = 0;
    simulation s = start_simulation(c);
    ASSERT_TRUE(s.started.ok);
    step_event ev;
    while (next_step(s, ev)) {
        if (ev.burn_over) ++burn_over;
        EXPECT_EQ(ev.frame, nullptr);
        EXPECT_FALSE(ev.invalid_expansion);
        if (ev.has_row) rows.push_back(ev.row);
    }
    EXPECT_EQ(burn_over, 1);
    EXPECT_EQ(s.phase, run_phase::done);

    // The program's own outputs of the same case.
    workdir w(example_case_text());
    const run_result r = run_queima(w.path);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = lines_of(read_text(w.path / "output/Motor exemplo KNSu.txt"));
    ASSERT_EQ(lines.size(), rows.size() + 1);   // the header first
    ASSERT_EQ(rows.size(), 1099u);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        std::string mine;
        append_row(mine, rows[k]);
        const std::vector<std::string> want = fields_of(lines[k + 1]);
        const std::vector<std::string> got = fields_of(mine);
        ASSERT_EQ(want.size(), 19u);
        ASSERT_EQ(got.size(), 19u);
        for (int f = 0; f < 19; ++f) EXPECT_EQ(got[f], want[f]) << "row " << k + 1 << ", column " << column_names[f];
    }

    // The summary of the finished run, with the burn-rate pair last in use.
    const finished_run f = finish_run(s);
    EXPECT_EQ(summary_text(f.c, f.totals), read_text(w.path / "output/Motor exemplo KNSu_resultados.txt"));
    EXPECT_EQ(s.totals.tempo, rows.back().tempo);
    EXPECT_GT(s.totals.I_total, 300.0);
    EXPECT_LT(s.totals.I_total, 330.0);
}

// The record may be moved between steps (a tool keeping many runs in a
// container): the steps read the case through the record itself.
TEST(Simulation, MovedRecordStepsOnUnchanged) {
    case_input c;
    ASSERT_TRUE(parse_case(example_case_text(), "motor_exemplo.txt", c).ok);
    simulation a = start_simulation(c);
    simulation b = start_simulation(c);
    step_event ea, eb;
    for (int k = 0; k < 50; ++k) {
        ASSERT_TRUE(next_step(a, ea));
        ASSERT_TRUE(next_step(b, eb));
    }
    simulation moved = std::move(b);
    while (next_step(a, ea)) {
        ASSERT_TRUE(next_step(moved, eb));
        ASSERT_EQ(ea.has_row, eb.has_row);
        if (ea.has_row) {
            EXPECT_EQ(ea.row.Fd, eb.row.Fd);
        }
    }
    EXPECT_FALSE(next_step(moved, eb));
    EXPECT_EQ(a.totals.I_total, moved.totals.I_total);
}
