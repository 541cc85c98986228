// The studio's run in memory and its report that opens anywhere: the run
// gives queima's own rows and figures, stops on its flag and at its caps;
// the JSON numbers; queima-studio --report as a child process, its one
// self-contained file against the summary report of queima on the same case.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "input/case_reader.h"
#include "report/results_table.h"
#include "studio/json_text.h"
#include "studio/report_html.h"
#include "studio/results_json.h"
#include "studio/studio_run.h"
#include "support/test_support.h"

namespace {

#ifdef QUEIMA_STUDIO_EXE
const std::string studio_exe = QUEIMA_STUDIO_EXE;
#else
const std::string studio_exe = (fs::path(QUEIMA_EXE).parent_path() / "queima-studio").string();
#endif

case_input read_in(const workdir& w) {
    in_dir here(w.path);
    case_input c;
    const read_result r = read_case(c);
    EXPECT_TRUE(r.ok) << r.error;
    return c;
}

std::string json_number(double v) {
    std::string s;
    put_json_number(s, v);
    return s;
}

// The value after "Impulso total (N.s)" and the like in a summary report:
// the fixed 15.4 text without its blanks.
std::string summary_value(const std::string& report, const std::string& label_latin1) {
    for (const std::string& line : lines_of(report)) {
        const std::size_t at = line.find(label_latin1);
        if (at == std::string::npos) continue;
        const std::size_t eq = line.find("= ", at);
        std::string v = line.substr(eq + 2);
        return v.substr(v.find_first_not_of(' '));
    }
    return "(missing)";
}

}  // namespace

TEST(StudioJson, SpecialNumbersAreStringsNeverNull) {
    EXPECT_EQ(json_number(std::numeric_limits<double>::quiet_NaN()), "\"NaN\"");
    EXPECT_EQ(json_number(std::numeric_limits<double>::infinity()), "\"Infinity\"");
    EXPECT_EQ(json_number(-std::numeric_limits<double>::infinity()), "\"-Infinity\"");
    // Shortest text that reads back to the same double.
    EXPECT_EQ(json_number(0.1), "0.1");
    EXPECT_EQ(json_number(1e-4), "1e-04");
    EXPECT_EQ(json_number(-2.5e300), "-2.5e+300");
    EXPECT_EQ(json_number(101325), "101325");
}

TEST(StudioJson, StringsEscapeQuotesControlsAndMarkup) {
    std::string s;
    put_json_string(s, "a\"b\\c\n</script>\x01");
    EXPECT_EQ(s, "\"a\\\"b\\\\c\\n\\u003c/script\\u003e\\u0001\"");
}

TEST(StudioJson, Latin1AndUtf8) {
    EXPECT_EQ(utf8_of_latin1("Di\xE2metro \xD3tima"), "Diâmetro Ótima");
    std::string back;
    ASSERT_TRUE(latin1_of_utf8("Diâmetro Ótima ÿ", back));
    EXPECT_EQ(back, "Di\xE2metro \xD3tima \xFF");
    EXPECT_FALSE(latin1_of_utf8("€", back));          // beyond U+00FF
    EXPECT_FALSE(latin1_of_utf8("\xC3", back));       // cut sequence
    // The summary report's UTF-8 headings stay, its single bytes are converted.
    EXPECT_EQ(utf8_of_mixed("SIMULAÇÃO N\xE3o"), "SIMULAÇÃO Não");
}

TEST(StudioRun, RowsAreThoseOfQueimasResultsTable) {
    workdir w(example_case_text());
    const studio_run r = run_case(read_in(w), studio_limits{}, nullptr);
    ASSERT_EQ(r.stop, run_stop::finished) << r.stop_text;
    ASSERT_EQ(run_queima(w.path).status, 0);
    const std::vector<std::string> table = lines_of(read_text(w.path / "output" / "Motor exemplo KNSu.txt"));
    ASSERT_EQ(table.size(), r.rows.size() + 1);
    for (std::size_t k = 0; k < r.rows.size(); ++k) {
        std::string row;
        append_row(row, r.rows[k]);
        ASSERT_EQ(row, table[k + 1]) << "row " << k + 1;
    }
    // The tube has a port: flux and area for every row, the area that of the
    // burned core (Di = 12 mm at the start: 113.1 mm^2).
    ASSERT_TRUE(r.has_port);
    ASSERT_EQ(r.G.size(), r.rows.size());
    EXPECT_NEAR(r.A_port.front() * 1e6, 0.7853981633974483 * (12 + 2 * r.rows.front().x) * (12 + 2 * r.rows.front().x), 1e-9);
    EXPECT_EQ(r.G.back(), 0.0);   // blowdown: nothing burns
    EXPECT_TRUE(r.warnings.empty());
}

TEST(StudioRun, StopsOnItsFlagAndAtItsCaps) {
    workdir w(example_case_text());
    const case_input c = read_in(w);

    std::atomic<int> stop{1};
    const studio_run cancelled = run_case(c, studio_limits{}, &stop);
    EXPECT_EQ(cancelled.stop, run_stop::cancelled);
    EXPECT_EQ(cancelled.rows.size(), 16u);

    studio_limits wall;
    wall.wall_seconds = 1e-12;   // past after the first 16 steps
    const studio_run capped = run_case(c, wall, nullptr);
    EXPECT_EQ(capped.stop, run_stop::wall_cap);
    EXPECT_NE(capped.stop_text.find("capped"), std::string::npos);
    EXPECT_EQ(capped.rows.size(), 16u);

    // Type 4 with L / v_ativ / dt = 0.2 / 1e-6 / 0.001 = 2e8 cells.
    case_input front = c;
    front.grao = 4;
    front.v_ativ = 1e-6;
    studio_limits cells;
    cells.max_cells = 10000000;
    const studio_run refused = run_case(front, cells, nullptr);
    EXPECT_EQ(refused.stop, run_stop::cell_cap);
    EXPECT_TRUE(refused.rows.empty());
    EXPECT_NE(refused.stop_text.find("200000001 cells, more than the 10000000 of a live run"), std::string::npos)
        << refused.stop_text;
    EXPECT_NE(results_json(refused).find("\"finished\":false"), std::string::npos);

    // The fault: the flag and the clock are looked at between steps only, so
    // max_iter = 2^31 - 1 with tol = 0 held one step (and the server's run
    // turn) for minutes, past the 2 s cap and past every newer edit. A live
    // run now refuses such a case at once; without the cap it runs as queima.
    case_input passes = c;
    passes.max_iter = 2147483647;
    passes.tol = 0;
    studio_limits live;
    live.max_iter = 100000;
    const studio_run slow = run_case(passes, live, nullptr);
    EXPECT_EQ(slow.stop, run_stop::iteration_cap);
    EXPECT_TRUE(slow.rows.empty());
    EXPECT_EQ(slow.stop_text, "not run: max_iter = 2147483647 passes a step, more than the 100000 of a live run");
    EXPECT_NE(results_json(slow).find("\"figures\":[]"), std::string::npos);
    case_input within = c;
    within.max_iter = 100000;
    EXPECT_EQ(run_case(within, live, nullptr).stop, run_stop::finished);
}

TEST(StudioReport, ReportModeWritesOneSelfContainedFileWithQueimasFigures) {
    workdir w(example_case_text());
    const run_result s = run_program(studio_exe, w.path, {"--report", "casos/caso.txt"});
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.out, "./output/Motor exemplo KNSu.html\n");
    const std::string html = read_text(w.path / "output" / "Motor exemplo KNSu.html");

    ASSERT_EQ(run_queima(w.path).status, 0);
    const std::string summary = read_text(w.path / "output" / "Motor exemplo KNSu_resultados.txt");
    const std::string impulse = summary_value(summary, "Impulso total (N.s)");
    const std::string p_max = summary_value(summary, "Press\xE3o m\xE1xima (bar)");
    EXPECT_EQ(impulse, "315.8490");   // the example's impulse, as the summary report writes it
    EXPECT_NE(html.find("\"key\":\"I_total\",\"label\":\"Impulso total (N.s)\",\"value\":"), std::string::npos);
    EXPECT_NE(html.find("\"text\":\"" + impulse + "\""), std::string::npos);
    EXPECT_NE(html.find("\"text\":\"" + p_max + "\""), std::string::npos) << p_max;
    EXPECT_NE(html.find("\"classe\":\"H - 287.40\""), std::string::npos);

    // Every row of the table, and UTF-8 throughout (the labels' accents).
    const std::size_t rows = lines_of(read_text(w.path / "output" / "Motor exemplo KNSu.txt")).size() - 1;
    EXPECT_NE(html.find("\"rows\":" + std::to_string(rows) + ","), std::string::npos);
    std::string latin;
    EXPECT_TRUE(latin1_of_utf8(html, latin));
    EXPECT_NE(html.find("Pressão máxima (bar)"), std::string::npos);

    // Self-contained: no element that loads a file, and a policy that
    // forbids every request.
    EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
    for (const char* loader : {"<link", "src=\"", "src='", "<iframe", "@import", "url("})
        EXPECT_EQ(html.find(loader), std::string::npos) << loader;
    EXPECT_EQ(html.find("</script>", html.find("<script>") + 8), html.find("</script>"));
}

TEST(StudioReport, ReportModeFailsWithTheReadersLineAndWritesNothing) {
    workdir w(example_with({{2, "0,008"}, {26, "2 x"}}));
    const run_result s = run_program(studio_exe, w.path, {"--report", "casos/caso.txt"});
    EXPECT_EQ(s.status, 1);
    EXPECT_NE(s.err.find("queima-studio: error: casos/caso.txt: line 26:"), std::string::npos) << s.err;
    EXPECT_TRUE(fs::is_empty(w.path / "output"));

    const run_result missing = run_program(studio_exe, w.path, {"--report", "casos/nada.txt"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("casos/nada.txt: cannot open"), std::string::npos) << missing.err;
    EXPECT_EQ(run_program(studio_exe, w.path, {"--report"}).status, 2);
    EXPECT_EQ(run_program(studio_exe, w.path, {"--port", "0x10"}).status, 2);
}

// The strict list applies to the report mode with --strict as with +strict,
// and not otherwise: grain type 12 runs (and warns) without it.
TEST(StudioReport, StrictOnTheCommandLineRefusesWhatCannotBeSimulated) {
    workdir w(example_with({{6, "12"}}));
    const run_result refused = run_program(studio_exe, w.path, {"--strict", "--report", "casos/caso.txt"});
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refused.err.find("queima-studio: casos/caso.txt: line 6: grain type 12 is outside 1 to 11"), std::string::npos)
        << refused.err;
    EXPECT_TRUE(fs::is_empty(w.path / "output"));
    EXPECT_EQ(run_program(studio_exe, w.path, {"--strict", "--port", "0"}).status, 2);
    EXPECT_NE(run_program(studio_exe, w.path, {"--report", "casos/caso.txt"}).status, 1);
}

// Fault pinned: the report mode's line naming the file went to a standard
// output that could not be written, and the program still ended with 0.
TEST(StudioReport, AFullStandardOutputIsReportedWithStatus1) {
#ifdef _WIN32
    GTEST_SKIP() << "no /dev/full on Windows";
#else
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    workdir w(example_case_text());
    const run_result r = run_program_with_stdout(studio_exe, w.path, {"--report", "casos/caso.txt"}, "/dev/full");
    EXPECT_EQ(r.status, 1) << r.err;
    ASSERT_FALSE(lines_of(r.err).empty());
    EXPECT_EQ(lines_of(r.err).back(), "queima-studio: error: standard output: cannot write") << r.err;
    EXPECT_TRUE(fs::exists(w.path / "output" / "Motor exemplo KNSu.html"));
#endif
}
