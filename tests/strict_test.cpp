// Strict mode (queima --strict, the case setting +strict), the result line
// that closes a completed run, and the check of standard output at exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "input/case_reader.h"
#include "input/strict_check.h"
#include "report/health.h"
#include "report/result_line.h"
#include "support/test_support.h"

namespace {

// The build passes these program paths in as string macros, so the file compiles only where all
// three are defined. QUEIMA_FIT_EXE is optional, and the code that uses it sits behind
// preprocessor checks.
const std::string exe = QUEIMA_EXE;
const std::string eng_exe = QUEIMA_ENG_EXE;
const std::string sweep_exe = QUEIMA_SWEEP_EXE;

// The path is relative to the work directory and must match what the programs print. error_lines()
// spells the same path out in its filter, so a change here has to be made there too.
const char* const case_file = "casos/caso.txt";

// Keeps the messages that name a line of the case and cuts the 8 characters of "queima: ", which
// leaves the form that at() builds. The filter does not look at the wording after the line number,
// so an unexpected extra message also breaks a comparison with the expected list.
std::vector<std::string> error_lines(const std::string& err) {
    std::vector<std::string> out;
    // rfind with position 0 can match only at the start of the line, so a message that merely
    // quotes the path further on is not taken.
    for (const std::string& l : lines_of(err))
        if (l.rfind("queima: casos/caso.txt: line ", 0) == 0) out.push_back(l.substr(8));
    return out;
}

// Text without lines gives an empty string, because back() on an empty vector is undefined. The
// caller's comparison then fails with a readable message.
std::string last_line(const std::string& text) {
    const std::vector<std::string> l = lines_of(text);
    return l.empty() ? std::string() : l.back();
}

// One row of the table that two tests share: the strict test expects exactly these errors, and the
// test without strict mode expects the same case text to run.
struct slip {
    const char* what;
    std::string case_text;
    std::vector<std::string> errors;   // the error lines, in order, without "queima: "
    // Rows that leave this field out get true; the row with grain type 4 and a negative activation
    // is the one that sets false.
    bool runs_without_strict = true;   // false: refused today too (type 4 finds no cell count)
};

std::string at(int line, const std::string& text) { return std::string(case_file) + ": line " + std::to_string(line) + ": " + text; }

const std::vector<slip>& slips() {
    static const std::vector<slip> table = {
        {"throat 0", example_with({{2, "0"}}), {at(2, "Dt = 0 is not positive: the throat has no area")}},
        {"outer diameter negative", example_with({{3, "-0.038"}}), {at(3, "De = -0.038 is not positive: the grain has no outer diameter"),
                                                                    at(4, "Di = 0.012 is not smaller than De = -0.038: grain type 2 has a core, and the grain has no wall")}},
        {"core as wide as the grain", example_with({{4, "0.038"}}), {at(4, "Di = 0.038 is not smaller than De = 0.038: grain type 2 has a core, and the grain has no wall")}},
        {"type 11 without a core", example_with({{6, "11"}, {4, "0"}}), {at(4, "Di = 0 is not positive: grain type 11 burns from its core")}},
        {"length 0", example_with({{5, "0"}}), {at(5, "L = 0 is not positive: the grain has no length")}},
        {"grain type 12", example_with({{6, "12"}}), {at(6, "grain type 12 is outside 1 to 11: no grain can be modelled")}},
        {"type 4, activation negative", example_with({{6, "4"}, {8, "-0.001"}}),
         {at(8, "v_ativ = -0.001 is not positive: the activation front of grain type 4 does not move")},
         false},
        {"density 0", example_with({{12, "0"}}), {at(12, "rho = 0 is not positive: the propellant has no mass")}},
        {"ambient pressure 0", example_with({{15, "0"}}), {at(15, "Patm = 0 is not positive: the ambient pressure is also the starting chamber pressure")}},
        {"time step negative", example_with({{16, "-0.001"}}), {at(16, "dt = -0.001 is not positive: time does not advance")}},
        {"max_passos 0", example_with({{17, "0"}}), {at(17, "max_passos = 0 is not positive: the run takes no step")}},
        {"max_iter 0", example_with({{18, "0"}}), {at(18, "max_iter = 0 is not positive: the pressure of a step is never solved")}},
        {"tol 0", example_with({{19, "0"}}), {at(19, "tol = 0 is not positive: the pressure iteration cannot converge")}},
        {"prop 7", example_with({{25, "7"}}), {at(25, "prop = 7 is outside 0 to 3 and no +propellant file is given: the propellant has no gas properties")}},
        {"expansion 3", example_with({{26, "3"}}), {at(26, "expansion = 3 is outside 0 to 2: the nozzle has no exit plane")}},
        {"mode 2, exit diameter 0", example_with({{26, "2 0"}}), {at(26, "Ds = 0 is not positive: expansion mode 2 needs the exit diameter after the mode")}},
        {"decimal comma read as 0", example_with({{2, "0,008"}}),
         {at(2, "'0,008' (Dt) is written with a decimal comma, which ends the number; the decimal separator is a point"),
          at(2, "Dt = 0 is not positive: the throat has no area")}},
        {"decimal comma read as a positive number", example_with({{23, "0,95"}, {12, "1800,5"}}),
         {at(12, "'1800,5' (rho) is written with a decimal comma, which ends the number; the decimal separator is a point"),
          at(23, "'0,95' (Et) is written with a decimal comma, which ends the number; the decimal separator is a point")}},
        {"thousands comma in an integer", example_with({{17, "20,000"}}),
         {at(17, "'20,000' (max_passos) is written with a decimal comma, which ends the number; the decimal separator is a point")}},
        {"decimal comma in the exit diameter", example_with({{26, "2 0,02"}}),
         {at(26, "'0,02' (Ds) is written with a decimal comma, which ends the number; the decimal separator is a point"),
          at(26, "Ds = 0 is not positive: expansion mode 2 needs the exit diameter after the mode")}},
        {"several slips, each reported", example_with({{2, "0"}, {6, "12"}, {19, "0"}}),
         {at(2, "Dt = 0 is not positive: the throat has no area"), at(6, "grain type 12 is outside 1 to 11: no grain can be modelled"),
          at(19, "tol = 0 is not positive: the pressure iteration cannot converge")}},
    };
    return table;
}

}  // namespace

// Runs each row in a work directory of its own, so the check for an empty output folder cannot be
// disturbed by the row before. The error list is compared as a whole, which pins the wording, the
// order and the absence of further errors.
TEST(Strict, EachSlipIsAnErrorAndNothingIsWritten) {
    for (const slip& s : slips()) {
        SCOPED_TRACE(s.what);
        workdir w(s.case_text);
        const run_result r = run_program(exe, w.path, {"--strict"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(error_lines(r.err), s.errors) << r.err;
        // The closing line counts errors, not changed lines: the row with the negative outer
        // diameter changes one line but expects "2 values", and a row with a single error expects
        // "1 value".
        const std::string count = std::to_string(s.errors.size()) + (s.errors.size() == 1 ? " value" : " values");
        EXPECT_EQ(last_line(r.err), "queima: error: " + count + " that cannot be simulated (strict mode): nothing written");
        // is_empty throws when the path does not exist, so the output folder itself has to be
        // there even after a refusal.
        EXPECT_TRUE(fs::is_empty(w.path / "output"));
        EXPECT_EQ(r.out, "");
    }
}

// No option is passed here, so strict mode can come from nothing but the +strict line appended to
// the case. The text after "::" must not disturb the setting.
TEST(Strict, TheCaseSettingActsAsTheOption) {
    workdir w(example_with({{6, "12"}}) + "+strict :: refuse what cannot be simulated\n");
    const run_result r = run_program(exe, w.path);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(error_lines(r.err), std::vector<std::string>{at(6, "grain type 12 is outside 1 to 11: no grain can be modelled")});
    EXPECT_TRUE(fs::is_empty(w.path / "output"));
}

// The counterpart of the strict test, over the same table: the values that strict mode refuses are
// still simulated, outputs are written, and the exit status and the result line carry the doubt.
TEST(Strict, WithoutItTheSlipsStillRun) {
    for (const slip& s : slips()) {
        SCOPED_TRACE(s.what);
        workdir w(s.case_text);
        const run_result r = run_program(exe, w.path);
        // This case is refused with or without strict mode, so there is no result line and no
        // report to look at.
        if (!s.runs_without_strict) {
            EXPECT_EQ(r.status, 1) << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 3) << r.err;   // run, but not to be trusted
        // The result line tells a script that strict mode would have refused this input, although
        // the run went ahead.
        EXPECT_NE(last_line(r.err).find(" input=strict"), std::string::npos) << r.err;
        EXPECT_TRUE(fs::exists(w.path / "output" / "Motor exemplo KNSu_resultados.txt"));
        // The closing banner on standard output shows that the run got to its end and did not stop
        // halfway.
        EXPECT_EQ(last_line(r.out), " ::: FIM DOS CALCULOS :::");
    }
}

// Calls strict_errors() directly, without starting a program. The file name passed in becomes the
// prefix of each message, with no program name before it, so that each tool can add its own.
TEST(Strict, AFreeListForTheOtherTools) {
    case_input c;
    const std::string text = example_case_text();
    // The example itself is clean.
    ASSERT_TRUE(parse_case(text, "x.txt", c).ok);
    EXPECT_TRUE(strict_errors(c, text, "x.txt").empty());
    // Blank lines move the line numbers as they move the read steps.
    const std::string spaced = "\n\n" + example_with({{6, "0"}});
    case_input d;
    ASSERT_TRUE(parse_case(spaced, "x.txt", d).ok);
    EXPECT_EQ(strict_errors(d, spaced, "x.txt"),
              std::vector<std::string>{"x.txt: line 8: grain type 0 is outside 1 to 11: no grain can be modelled"});
    // A +propellant file gives the gas properties that prop 7 does not.
    d = c;
    // The value is changed in the parsed case while the text stays that of the unchanged example,
    // so the one error expected below must come from the parsed value and not from reading the
    // text again.
    d.prop = 7;
    EXPECT_EQ(strict_errors(d, text, "x.txt").size(), 1u);
    // Naming a file is enough to drop the error; the test creates no such file.
    d.propellant.file = "propellants/x.txt";
    EXPECT_TRUE(strict_errors(d, text, "x.txt").empty());
}

TEST(Strict, AnUnhealthyRunWritesItsOutputsAndEndsWithStatus3) {
    workdir w(example_with({{17, "50"}}));
    const run_result strict = run_program(exe, w.path, {"--strict"});
    EXPECT_EQ(strict.status, 3) << strict.err;
    EXPECT_TRUE(fs::exists(w.path / "output" / "Motor exemplo KNSu_resultados.txt"));
    EXPECT_TRUE(fs::exists(w.path / "output" / "Motor exemplo KNSu_projeto.txt"));
    const std::string last = last_line(strict.err);
    // Codes are joined with "|", so the blank right after max_passos shows that it is the only
    // health code of this run.
    EXPECT_NE(last.find(" health=max_passos "), std::string::npos) << last;
    // The same run without strict mode ends with 3 too, with the same outputs.
    const run_result plain = run_program(exe, w.path);
    EXPECT_EQ(plain.status, 3) << plain.err;
    // Strict mode must not change what an accepted case prints, down to the byte.
    EXPECT_EQ(plain.out, strict.out);
    // A clean run under strict mode ends with 0.
    workdir clean(example_case_text());
    EXPECT_EQ(run_program(exe, clean.path, {"--strict"}).status, 0);
}

// Takes the result line apart into fields, checks names, order and number format, and then
// compares the figures with the summary report and the class with the name that queima-eng writes.
TEST(ResultLine, ClosesACleanRunWithTheFiguresOfTheReports) {
    workdir w(example_case_text());
    const run_result r = run_program(exe, w.path);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string line = last_line(r.err);
    // key=value fields after the prefix, the stem last (it may hold blanks).
    const std::string prefix = "queima: result: ";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    const std::size_t stem_at = line.find(" stem=");
    ASSERT_NE(stem_at, std::string::npos) << line;
    // The substring runs to the end of the line, so this also shows that nothing follows the stem.
    EXPECT_EQ(line.substr(stem_at), " stem=Motor exemplo KNSu");
    std::vector<std::pair<std::string, std::string>> fields;
    // Each pass takes the text up to the next blank and splits it at the first "=": "class=H287"
    // has it at position 5 and gives "class" and "H287". The last field ends at stem_at; at then
    // moves one past it and the loop stops.
    for (std::size_t at = prefix.size(); at < stem_at;) {
        const std::size_t end = std::min(line.find(' ', at), stem_at);
        const std::string f = line.substr(at, end - at);
        const std::size_t eq = f.find('=');
        ASSERT_NE(eq, std::string::npos) << f;
        fields.emplace_back(f.substr(0, eq), f.substr(eq + 1));
        at = end + 1;
    }
    // An ASSERT, because the code below indexes fields 0 to 7.
    ASSERT_EQ(fields.size(), 8u) << line;
    const char* const keys[] = {"class", "impulse_Ns", "p_max_bar", "t_total_s", "solver", "health", "input", "outputs"};
    // Digits expected after the point, matched to keys by position; -1 marks a field that is text
    // and skips the format check.
    const int decimals[] = {-1, 2, 1, 3, -1, -1, -1, -1};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(fields[i].first, keys[i]) << line;
        if (decimals[i] < 0) continue;
        const std::string& v = fields[i].second;
        const std::size_t dot = v.find('.');
        ASSERT_NE(dot, std::string::npos) << v;
        // For "315.85" the size is 6 and the point is at 3, which leaves 6 - 3 - 1 = 2 decimals.
        EXPECT_EQ(v.size() - dot - 1, static_cast<std::size_t>(decimals[i])) << v;
        // Digits and a point are all that is allowed, so a sign, an exponent or a spelling such as
        // NaN fails here.
        EXPECT_EQ(v.find_first_not_of("0123456789."), std::string::npos) << v;
    }
    EXPECT_EQ(fields[4].second, "bracketed");
    EXPECT_EQ(fields[5].second, "limpa");
    EXPECT_EQ(fields[6].second, "limpa");
    EXPECT_EQ(fields[7].second, "./output/");
    // The empty first entry shifts the indexes by one: m[1] is the class, m[2] the impulse, m[3]
    // the maximum pressure and m[4] the total time.
    const std::string m[] = {"", fields[0].second, fields[1].second, fields[2].second, fields[3].second};
    EXPECT_EQ(lines_of(r.err).size(), 2u) << r.err;   // the missing plotter, said once, and the result

    // The same figures as the summary report (315.8490 N.s, 1.0990 s, ...)
    // and the name queima-eng gives the motor.
    const std::string report = read_text(w.path / "output" / "Motor exemplo KNSu_resultados.txt");
    // Finds the label in the report and converts what stands between the next "=" and the end of
    // that line. It uses EXPECT because an ASSERT returns without a value, which does not compile
    // in a lambda that returns a double.
    auto value_of = [&](const std::string& label) {
        const std::size_t at = report.find(label);
        EXPECT_NE(at, std::string::npos) << label;
        const std::size_t eq = report.find('=', at);
        return std::stod(report.substr(eq + 1, report.find('\n', eq) - eq - 1));
    };
    // Each tolerance is half a unit of the last decimal in the result line: two decimals allow
    // 0.005, three allow 0.0005 and one allows 0.05. The report's 315.8490 against a printed
    // 315.85 differs by 0.001 and passes.
    EXPECT_NEAR(std::stod(m[2]), value_of("Impulso total (N.s)"), 0.005);
    EXPECT_NEAR(std::stod(m[4]), value_of("Tempo de queima total (s)"), 0.0005);
    // The report is compared as Latin-1 bytes, hence the escapes for the accented letters. A hex
    // escape swallows any hex digit that follows it; "o" and "x" are none, so the literal needs no
    // split here.
    EXPECT_NEAR(std::stod(m[3]), value_of("Press\xE3o m\xE1xima (bar)"), 0.05);
    EXPECT_EQ(std::string(m[1]), "H287");   // CLASSE: H - 287.40

    // Needs the output file that the run above left in the same directory; "-o -" sends the result
    // to standard output. The newline in the pattern below ties the class to the start of a line.
    const run_result e = run_program(eng_exe, w.path, {"-o", "-", "output/Motor exemplo KNSu.txt"});
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_NE(e.out.find("\nH287 38 "), std::string::npos) << e.out;
}

TEST(ResultLine, AnUnhealthyRunNamesItsCodes) {
    workdir w(example_with({{6, "12"}}));
    const run_result r = run_program(exe, w.path);
    ASSERT_EQ(r.status, 3) << r.err;
    const std::string line = last_line(r.err);
    EXPECT_EQ(line.rfind("queima: result: class=", 0), 0u) << line;
    // The pattern runs unbroken from health to the stem, so it pins both codes, their order, the
    // "|" between them and the order of the fields after them.
    EXPECT_NE(line.find(" health=max_passos|sem_modelo input=strict outputs=./output/ stem=Motor exemplo KNSu"), std::string::npos) << line;
}

TEST(ResultLine, NoneAfterARefusedCase) {
    workdir w(example_with({{18, "1.0E-3"}}));
    const run_result r = run_program(exe, w.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find("result:"), std::string::npos) << r.err;
}

// On Linux /dev/full opens normally but each write to it fails for lack of space. Buffered output
// may meet that failure only at the flush, so a program has to check its stream before it ends to
// report it.
TEST(StandardOutput, AFullDeviceIsReportedWithStatus1) {
#ifdef _WIN32
    GTEST_SKIP() << "no /dev/full on Windows";
#else
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    // Each row holds the name expected at the start of the error message, the path to start and
    // the arguments. The help texts are included because they too go to standard output.
    struct {
        const char* program;
        std::string exe;
        std::vector<std::string> args;
    } runs[] = {
        {"queima", exe, {}},
        {"queima-eng", eng_exe, {"--help"}},
        {"queima-eng", eng_exe, {"-o", "-", "output/Motor exemplo KNSu.txt"}},
        {"queima-sweep", sweep_exe, {"casos/caso.txt", "--vary", "Dt=0.008:0.009:2", "--jobs", "1"}},
        {"queima-sweep", sweep_exe, {"--help"}},
#ifdef QUEIMA_FIT_EXE
        {"queima-fit", QUEIMA_FIT_EXE, {"--help"}},
        {"queima-fit", QUEIMA_FIT_EXE, {"--synthesize", "casos/caso.txt", "--rate", "100", "--noise", "1", "--seed", "1",
                                        "-o", "output/sintetico.csv"}},
#endif
    };
    workdir w(example_case_text());
    // This normal run comes first because the second queima-eng row reads the output file it
    // leaves behind.
    ASSERT_EQ(run_program(exe, w.path).status, 0);
    for (const auto& run : runs) {
        SCOPED_TRACE(std::string(run.program) + " " + (run.args.empty() ? "" : run.args[0]));
        const run_result r = run_program_with_stdout(run.exe, w.path, run.args, "/dev/full");
        EXPECT_EQ(r.status, 1) << r.err;
        std::size_t lines = 0;
        // Each comparison adds 0 or 1, so this counts the messages about standard output; the
        // failure must be reported once, not by several layers.
        for (const std::string& l : lines_of(r.err)) lines += l.find("standard output") != std::string::npos;
        EXPECT_EQ(lines, 1u) << r.err;
        EXPECT_EQ(last_line(r.err).rfind(std::string(run.program) + ": error: standard output: cannot write", 0), 0u) << r.err;
    }
    // The outputs of the run are complete.
    EXPECT_TRUE(fs::exists(w.path / "output" / "Motor exemplo KNSu_sweep.csv"));
#endif
}

// Fault: the companion programs checked standard output only when they would
// have ended with 0, so a strict-mode run with an unhealthy case (status 3,
// outputs written) lost its lines on standard output without a word.
TEST(StandardOutput, AStrictRunWithAnUnhealthyCaseIsReportedToo) {
#if defined(_WIN32) || !defined(QUEIMA_FIT_EXE)
    GTEST_SKIP() << "needs /dev/full and queima-fit";
#else
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    workdir w(example_case_text());
    // The second case stops after 50 steps, which makes it unhealthy without being refused by
    // strict mode.
    write_text(w.path / "casos" / "curto.txt", example_with({{17, "50"}}));
    // Creates the measurement file that both runs below take as an argument.
    ASSERT_EQ(run_program(QUEIMA_FIT_EXE, w.path, {"--synthesize", "casos/caso.txt", "--rate", "100", "--noise", "1", "--seed", "1",
                                                   "-o", "output/sintetico.csv"})
                  .status,
              0);
    const std::vector<std::string> args = {"--strict", "--no-charts", "casos/curto.txt", "output/sintetico.csv"};
    // The same command with a working standard output ends with 3. That makes the 1 expected below
    // the effect of the full device and not of the case.
    ASSERT_EQ(run_program(QUEIMA_FIT_EXE, w.path, args).status, 3);
    const run_result r = run_program_with_stdout(QUEIMA_FIT_EXE, w.path, args, "/dev/full");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(last_line(r.err), "queima-fit: error: standard output: cannot write") << r.err;
    EXPECT_TRUE(fs::exists(w.path / "output" / "Motor exemplo KNSu_ensaio.txt"));
#endif
}

TEST(Strict, TheSweepAppliesTheListOnlyWhenAsked) {
    workdir w(example_with({{6, "12"}}));
    const std::vector<std::string> sweep = {"casos/caso.txt", "--vary", "Dt=0.008:0.009:2", "--jobs", "1"};
    // The refused sweep has to run first: the plain sweep at the end uses the same directory and
    // is not refused, while the check in between needs the output folder still empty.
    std::vector<std::string> strict = sweep;
    strict.push_back("--strict");
    const run_result refused = run_program(sweep_exe, w.path, strict);
    EXPECT_EQ(refused.status, 1) << refused.err;
    // The message is the one queima gives, with the name of this program in front; the newline at
    // the end of the pattern shows that nothing is added to it.
    EXPECT_NE(refused.err.find("queima-sweep: casos/caso.txt: line 6: grain type 12 is outside 1 to 11: no grain can be modelled\n"),
              std::string::npos)
        << refused.err;
    EXPECT_TRUE(fs::is_empty(w.path / "output"));
    // The same case with +strict, and without either.
    workdir with_setting(example_with({{6, "12"}}) + "+strict\n");
    // The arguments here are the plain ones, so the refusal comes from the +strict line of the
    // case.
    EXPECT_EQ(run_program(sweep_exe, with_setting.path, sweep).status, 1);
    EXPECT_EQ(run_program(sweep_exe, w.path, sweep).status, 3);   // run, no variant clean
}

TEST(Advice, AfterAnInputWarningTheAdvicePointsToIt) {
    // A decimal comma reads the throat as 0: no knob of the solver mends that.
    // (The relaxed iteration's health carries advice; the bracketed solver's
    // here is resultado_nan alone, which has none.)
    workdir w(example_with({{2, "0,008"}}) + "+solver relaxed\n");
    const run_result r = run_program(exe, w.path);
    ASSERT_EQ(r.status, 3) << r.err;
    const std::string design = read_text(w.path / "output" / "Motor exemplo KNSu_projeto.txt");
    // Counts the health lines seen, since a loop that matches none would pass without checking
    // anything.
    std::size_t saude = 0;
    for (const std::string& l : lines_of(design)) {
        if (l.rfind("SAUDE: ", 0) != 0) continue;
        ++saude;
        EXPECT_EQ(l.find("try a smaller"), std::string::npos) << l;
        EXPECT_EQ(l.find("+solver"), std::string::npos) << l;
        // Not each health line carries advice. Where the pointer to the input appears it must
        // close the line, so that no leftover solver advice follows it.
        if (l.find("first check") != std::string::npos) {
            const std::string tail = ": first check the input warning on line 2";
            EXPECT_EQ(l.substr(l.size() - tail.size()), tail) << l;
        }
    }
    EXPECT_GT(saude, 0u);
    // The check in the loop is conditional; this one requires the pointer to appear at least once.
    EXPECT_NE(design.find("first check the input warning on line 2"), std::string::npos) << design;

    // Without an input warning the advice stays.
    workdir plain(example_with({{17, "50"}}));
    // max_passos = 50 is a valid value, so there is no input line to point to and the usual advice
    // must survive.
    ASSERT_EQ(run_program(exe, plain.path).status, 3);
    EXPECT_NE(read_text(plain.path / "output" / "Motor exemplo KNSu_projeto.txt").find(": raise max_passos; if the blowdown pulses, try"),
              std::string::npos);
}

// The advice is replaced in place and the finding before it is kept. In the first two texts the
// advice starts after the colon; in the third it starts after the semicolon, so "the impulse is
// too large" stays. The fourth has no advice and must come back unchanged.
TEST(Advice, SeveralWarnedLinesAreNamedTogether) {
    std::vector<health_warning> w = {
        {"max_passos", 1, 0, "the run reached max_passos = 20000 before the thrust fell to 0.1 N: raise max_passos; if the blowdown pulses, try a smaller ho"},
        {"balanco_massa", 1, 0, "the mass balance misses by 5 % (...): try a smaller dt, try a smaller ho"},
        {"massa_criada", 1, 0, "more gas ejected (2 kg) than propellant loaded (1 kg): the impulse is too large; try a smaller ho"},
        {"alem_da_alma", 3, 7, "3 steps burned beyond the grain's web: the impulse is too large"},
    };
    point_to_input_warnings(w, {3, 4, 5});
    EXPECT_EQ(w[0].text, "the run reached max_passos = 20000 before the thrust fell to 0.1 N: first check the input warnings on lines 3, 4 and 5");
    EXPECT_EQ(w[1].text, "the mass balance misses by 5 % (...): first check the input warnings on lines 3, 4 and 5");
    EXPECT_EQ(w[2].text, "more gas ejected (2 kg) than propellant loaded (1 kg): the impulse is too large; first check the input warnings on lines 3, 4 and 5");
    EXPECT_EQ(w[3].text, "3 steps burned beyond the grain's web: the impulse is too large");
    std::vector<health_warning> kept = w;
    // With no warned lines the function must leave the text as it is.
    point_to_input_warnings(kept, {});
    EXPECT_EQ(kept[0].text, w[0].text);
}

// Fault pinned: a figure that is not a number came out as the C library's
// "-nan" (or "inf"); scripts get the spellings of the program's tables.
TEST(ResultLine, FiguresThatAreNotNumbersAreSpelledAsTheTablesSpellThem) {
    case_input c;
    c.titulo = "T";
    c.dt = 1e-3;
    run_summary s;
    // The negation sets the sign bit of the NaN, which is what makes some C libraries print
    // "-nan"; the expected spelling has no sign.
    s.I_total = -std::numeric_limits<double>::quiet_NaN();
    s.p_max = std::numeric_limits<double>::infinity();
    s.tempo = 0.5;
    // With an empty third argument both health and input read "limpa", even though two of the
    // figures are not finite.
    const std::string line = result_line(c, s, {});
    EXPECT_NE(line.find(" impulse_Ns=NaN "), std::string::npos) << line;
    EXPECT_NE(line.find(" p_max_bar=Infinity "), std::string::npos) << line;
    EXPECT_NE(line.find(" health=limpa input=limpa outputs=./output/ stem=T"), std::string::npos) << line;
}
