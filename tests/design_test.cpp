// queima-design, run as a child process on the bundled example: the designed
// case file, run again by queima, reaches the target; an impossible target
// is refused with the range that can be reached.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

const std::string design_exe = QUEIMA_DESIGN_EXE;
const fs::path designed = fs::path("output") / "Motor exemplo KNSu_projetado.txt";

// A figure of the summary report that queima writes for the designed case.
double report_figure(const fs::path& dir, const std::string& label) {
    const std::string report = read_text(dir / "output" / "Motor exemplo KNSu_resultados.txt");
    const std::size_t at = report.find(label);
    if (at == std::string::npos) return NAN;
    const std::size_t eq = report.find('=', at);
    return std::stod(report.substr(eq + 1, report.find('\n', eq) - eq - 1));
}

// Runs queima on the designed case in the same directory.
void run_designed(const workdir& w) {
    write_text(w.path / "casos" / "caso.txt", read_text(w.path / designed));
    ASSERT_EQ(run_queima(w.path).status, 0);
}

// The lines of two case texts that differ.
std::vector<std::pair<std::string, std::string>> changed_lines(const std::string& a, const std::string& b) {
    std::vector<std::pair<std::string, std::string>> out;
    const std::vector<std::string> la = lines_of(a), lb = lines_of(b);
    EXPECT_EQ(la.size(), lb.size());
    for (std::size_t k = 0; k < la.size() && k < lb.size(); ++k)
        if (la[k] != lb[k]) out.push_back({la[k], lb[k]});
    return out;
}

TEST(Design, SixtyBarByTheThroat) {
    workdir w(example_case_text());
    const run_result r = run_program(design_exe, w.path, {"casos/caso.txt", "--target", "p_max_bar=60", "--vary", "Dt"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("health: clean"), std::string::npos) << r.out;
    // Only the throat's value token changed, its comment kept.
    const auto diff = changed_lines(example_case_text(), read_text(w.path / designed));
    ASSERT_EQ(diff.size(), 1u);
    EXPECT_EQ(diff[0].first.substr(0, 6), "0.008 ");
    EXPECT_NE(diff[0].second.find(diff[0].first.substr(5)), std::string::npos) << diff[0].second;
    run_designed(w);
    // The report rounds to 4 decimals; 0.5 % of 60 bar is 0.3 bar.
    EXPECT_NEAR(report_figure(w.path, "Press\xE3o m\xE1xima (bar)"), 60, 0.3) << r.out;
}

TEST(Design, ThreeHundredNewtonSecondsByTheLength) {
    workdir w(example_case_text());
    const run_result r = run_program(design_exe, w.path, {"casos/caso.txt", "--target", "impulse_Ns=300", "--vary", "L"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    run_designed(w);
    EXPECT_NEAR(report_figure(w.path, "Impulso total (N.s)"), 300, 1.5) << r.out;
}

// Class H: 95 % of its upper limit of 320 N.s, 304 N.s.
TEST(Design, TopOfTheHClassByTheLength) {
    workdir w(example_case_text());
    const run_result r = run_program(design_exe, w.path, {"casos/caso.txt", "--target", "class=H", "--vary", "L"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    run_designed(w);
    EXPECT_NEAR(report_figure(w.path, "Impulso total (N.s)"), 304, 304 * 0.005) << r.out;
}

TEST(Design, AnImpossibleTargetGivesTheReachableRange) {
    workdir w(example_case_text());
    const run_result r = run_program(design_exe, w.path, {"casos/caso.txt", "--target", "p_max_bar=5000", "--vary", "Dt"});
    EXPECT_EQ(r.status, 1) << r.err;
    // Dt from 0.2 to 0.95 of the 12 mm core.
    EXPECT_NE(r.err.find("queima-design: error: peak pressure between "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" bar with Dt from 2.4 to 11.4 mm: p_max_bar=5000 is out of reach"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(w.path / designed));
}

// Two pairs nest: the length for the impulse, and at each of its trials the
// throat for the pressure; the designed case meets both.
TEST(Design, ImpulseByLengthWithSixtyBarByTheThroatInside) {
    workdir w(example_case_text());
    const run_result r = run_program(design_exe, w.path,
                                     {"casos/caso.txt", "--target", "impulse_Ns=300", "--vary", "L", "--target",
                                      "p_max_bar=60", "--vary", "Dt"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(changed_lines(example_case_text(), read_text(w.path / designed)).size(), 2u);
    run_designed(w);
    EXPECT_NEAR(report_figure(w.path, "Impulso total (N.s)"), 300, 1.5) << r.out;
    EXPECT_NEAR(report_figure(w.path, "Press\xE3o m\xE1xima (bar)"), 60, 0.3) << r.out;
}

// A whole number of segments: the count nearest to the target, said, with
// the length of as many segments of the case's and the +segments line changed.
TEST(Design, SegmentsTakeTheNearestCount) {
    workdir w(read_text(fs::path(QUEIMA_SOURCE_DIR) / "examples" / "motor_segmentado" / "casos" / "motor_segmentado.txt"));
    const run_result r = run_program(design_exe, w.path, {"casos/caso.txt", "--target", "impulse_Ns=400", "--vary", "segments"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    // 4 segments of 50 mm give 315 N.s, 5 give 404, 6 give 492.
    EXPECT_NE(r.out.find("segments = 5 (the case: 4)"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("5 is the count nearest to impulse_Ns=400"), std::string::npos) << r.err;
    const std::string text = read_text(w.path / "output" / "Motor segmentado KNSu_projetado.txt");
    EXPECT_NE(text.find("\n0.25 :: "), std::string::npos) << text;
    EXPECT_NE(text.find("\n+segments 5 0.003 :: "), std::string::npos) << text;
}

// The answer's run above the casing's rating over its factor: the case is
// written, the warning said, exit status 3.
TEST(Design, AnAnswerAboveTheCasingRatingIsExitThree) {
    workdir w(example_case_text() + "+casing_rating 80\n");   // 53.3 bar allowed
    const run_result r = run_program(design_exe, w.path, {"casos/caso.txt", "--target", "p_max_bar=60", "--vary", "Dt"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("queima-design: warning: casing: the peak pressure of 60.00 bar is above the casing's rating of 80 bar"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(w.path / designed));
}

TEST(Design, CommandLineErrors) {
    workdir w(example_case_text());
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"casos/caso.txt"}, "no --target given"},
        {{"casos/caso.txt", "--target", "p_max_bar=60"}, "has no --vary after it"},
        {{"casos/caso.txt", "--target", "thrust=60", "--vary", "Dt"}, "unknown target 'thrust'"},
        {{"casos/caso.txt", "--target", "p_max_bar=60", "--vary", "Ds"}, "unknown value to vary 'Ds'"},
        {{"casos/caso.txt", "--target", "class=Z", "--vary", "L"}, "not an impulse class letter"},
        {{"casos/caso.txt", "--target", "p_max_bar=60", "--vary", "L", "--target", "impulse_Ns=300", "--vary", "L"},
         "must vary different values"},
        {{"casos/caso.txt", "--target", "p_max_bar=60", "--vary", "Dt", "--solver=fast"}, "--solver 'fast'"},
        {{"casos/caso.txt", "--target", "p_max_bar=60", "--vary", "Dt", "--condensed", "gas"}, "--condensed 'gas'"},
    };
    for (const auto& c : cases) {
        const run_result r = run_program(design_exe, w.path, c.args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

// The command line's settings are put over every trial case: with the
// condensed products flowing out the chamber holds less mass at a given throat,
// so 60 bar takes a wider throat than with them inert; the designed file keeps
// the case's own settings, which the note says, and queima run with the same
// option reaches the target.
TEST(Design, TheCommandLineSettingsHoldForEveryTrial) {
    workdir w(example_case_text());
    const run_result inert = run_program(design_exe, w.path, {"casos/caso.txt", "--target", "p_max_bar=60", "--vary", "Dt"});
    ASSERT_EQ(inert.status, 0) << inert.err;
    EXPECT_EQ(inert.err.find("does not carry"), std::string::npos) << inert.err;
    const run_result flowing = run_program(design_exe, w.path,
                                           {"casos/caso.txt", "--target", "p_max_bar=60", "--vary", "Dt", "--condensed", "flowing"});
    ASSERT_EQ(flowing.status, 0) << flowing.err;
    EXPECT_NE(flowing.err.find("queima-design: note: the design ran with --condensed flowing, which ./output/Motor exemplo "
                               "KNSu_projetado.txt does not carry: run it with the same option"),
              std::string::npos)
        << flowing.err;
    const auto throat = [](const std::string& out) { return std::stod(out.substr(out.find("Dt = ") + 5)); };
    EXPECT_GT(throat(flowing.out), throat(inert.out) * 1.1) << inert.out << flowing.out;
    write_text(w.path / "casos" / "caso.txt", read_text(w.path / designed));
    ASSERT_EQ(run_program(QUEIMA_EXE, w.path, {"--condensed", "flowing"}).status, 0);
    EXPECT_NEAR(report_figure(w.path, "Press\xE3o m\xE1xima (bar)"), 60, 0.3);
    // --strict refuses, before any trial, a case that holds a doubtful value.
    write_text(w.path / "casos" / "caso.txt", example_with({{12, "1800,5"}}));
    const run_result strict = run_program(design_exe, w.path, {"casos/caso.txt", "--target", "p_max_bar=60", "--vary", "Dt", "--strict"});
    EXPECT_EQ(strict.status, 1) << strict.err;
    EXPECT_NE(strict.err.find("(strict mode): nothing written"), std::string::npos) << strict.err;
}

}  // namespace

// Regression: queima-design exited 0 on a case whose density was written with
// a decimal comma ('1800,5' read as 1800), which queima's own run of the
// designed case gives exit status 3. A comma on the line the design replaces
// leaves nothing doubtful in the designed case.
TEST(Design, ADoubtfulValueLeftInTheDesignedCaseIsExitThree) {
    {
        workdir w(example_with({{12, "1800,5"}}));
        const run_result r = run_program(design_exe, w.path, {"casos/caso.txt", "--target", "p_max_bar=60", "--vary", "Dt"});
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find("queima-design: warning: the designed case holds 1 value that --strict refuses"), std::string::npos) << r.err;
        EXPECT_TRUE(fs::exists(w.path / designed));
    }
    {
        workdir w(example_with({{2, "0,008"}}));
        const run_result r = run_program(design_exe, w.path, {"casos/caso.txt", "--target", "p_max_bar=60", "--vary", "Dt"});
        EXPECT_EQ(r.status, 0) << r.err;
    }
}
