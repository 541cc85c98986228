// Input warnings and settings: each slip warned once with its file and line,
// clean inputs with none; the settings after the values; the byte-order mark;
// the hint for an unquoted path cut at its slash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/case_reader.h"
#include "support/test_support.h"

namespace {

std::vector<std::string> warnings_of(const std::string& text) {
    case_input c;
    const read_result r = parse_case(text, "caso.txt", c);
    EXPECT_TRUE(r.ok) << r.error;
    return r.warnings;
}

}  // namespace

TEST(CaseWarnings, CleanInputsGiveNone) {
    EXPECT_TRUE(warnings_of(example_case_text()).empty());
    // Every grain type of the catalogue with its own values, and mode 2.
    for (int grao = 1; grao <= 11; ++grao) {
        SCOPED_TRACE(grao);
        EXPECT_TRUE(warnings_of(example_with({{6, std::to_string(grao)}, {9, "0.02"}, {10, "0.012"}})).empty());
    }
    EXPECT_TRUE(warnings_of(example_with({{26, "2 0.02"}})).empty());
}

// One slip per case; the warning names the file and the line of the value.
TEST(CaseWarnings, EachSlipWarnedOnceAtItsLine) {
    struct slip {
        std::initializer_list<std::pair<int, std::string>> changes;
        int line;           // value line where the warning points
        const char* says;   // a piece of its text
    };
    const slip slips[] = {
        {{{6, "12"}}, 6, "grain type 12 is outside 1 to 11"},
        {{{6, "0"}}, 6, "grain type 0 is outside 1 to 11"},
        {{{25, "7"}}, 25, "prop = 7 is outside 0 to 3"},
        {{{26, "3 ::"}}, 26, "expansion = 3 is outside 0 to 2"},
        {{{2, "0"}}, 2, "Dt = 0 is not positive"},
        {{{3, "-0.038"}, {4, "-0.05"}}, 3, "De = -0.038 is not positive"},
        {{{5, "0"}}, 5, "L = 0 is not positive"},
        {{{16, "0"}}, 16, "dt = 0 is not positive"},
        {{{12, "-1800"}}, 12, "rho = -1800 is not positive"},
        {{{4, "0.04"}}, 4, "Di = 0.04 is not smaller than De = 0.038"},
        {{{6, "8"}, {9, "0.05"}, {10, "0.012"}}, 9, "the cone diameter 0.05 is beyond De = 0.038"},
        {{{26, "2 0.006"}}, 26, "Ds = 0.006 is not larger than Dt = 0.008"},
        {{{4, "0.006"}}, 4, "the port (Di = 0.006) is narrower than the throat"},
        {{{6, "9"}, {9, "0.02"}, {10, "0.005"}}, 10, "the small end of the cone (0.005) is narrower than the throat"},
        {{{5, "200"}}, 5, "L = 200 m is longer than 2 m: was it written in millimetres?"},
        {{{12, "1.8"}}, 12, "rho = 1.8 kg/m3 lies outside 500 to 5000: was it written in g/cm3?"},
        {{{16, "0.5"}}, 16, "dt = 0.5 s is longer than 0.1 s"},
        {{{14, "1.2"}}, 14, "n = 1.2 is 1 or more"},
        {{{18, "0"}}, 18, "max_iter = 0 is not positive"},
        {{{19, "0"}}, 19, "tol = 0 is not positive"},
        {{{20, "2.5"}}, 20, "relax = 2.5 lies outside (0, 2)"},
        {{{20, "0"}}, 20, "relax = 0 lies outside (0, 2)"},
        {{{21, "-1000"}}, 21, "ho = -1000 is not positive"},
        {{{2, "0,008"}}, 2, "'0,008' was read as 0: the decimal separator is a point"},
    };
    for (const slip& s : slips) {
        SCOPED_TRACE(s.says);
        const std::vector<std::string> w = warnings_of(example_with(s.changes));
        int hits = 0;
        for (const std::string& line : w) hits += line.find(s.says) != std::string::npos;
        EXPECT_EQ(hits, 1) << testing::PrintToString(w);
        // In the example, value line k is file line k (the title is line 1).
        const std::string where = "caso.txt: line " + std::to_string(s.line) + ": ";
        bool at_line = false;
        for (const std::string& line : w) at_line = at_line || (line.rfind(where, 0) == 0 && line.find(s.says) != std::string::npos);
        EXPECT_TRUE(at_line) << testing::PrintToString(w);
    }
}

// The warnings never change what is read: a comma ends the number.
TEST(CaseWarnings, WarnedValuesAreReadAsWritten) {
    case_input c;
    const read_result r = parse_case(example_with({{2, "0,005"}, {12, "1.8"}}), "caso.txt", c);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(c.Dt, 0.0);
    EXPECT_EQ(c.rho, 1.8);
    EXPECT_EQ(r.warnings.size(), 3u) << testing::PrintToString(r.warnings);   // Dt not positive, comma, rho unit
    // A comma between the values of one step is no decimal comma.
    case_input t;
    const read_result rt = parse_table("header\n1.0E6,0.62,1.05E-6\n", "tabela_pq.txt", t);
    ASSERT_TRUE(rt.ok);
    EXPECT_TRUE(rt.warnings.empty()) << testing::PrintToString(rt.warnings);
}

TEST(CaseSettings, SolverAndSegmentsAfterTheValues) {
    case_input c;
    read_result r = parse_case(example_case_text() + "a note\n+solver bracketed :: sound solver\n", "caso.txt", c);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(c.solver, solver_kind::bracketed);
    EXPECT_TRUE(r.warnings.empty());

    case_input d;
    r = parse_case(example_with({{6, "6"}}) + "+segments 4 0.003\n+solver relaxed\n", "caso.txt", d);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(d.solver, solver_kind::relaxed);
    EXPECT_EQ(d.segments, 4);
    EXPECT_EQ(d.segment_gap, 0.003);

    // Without settings: the defaults, the bracketed solver among them.
    case_input e;
    ASSERT_TRUE(parse_case(example_case_text(), "caso.txt", e).ok);
    EXPECT_EQ(e.solver, solver_kind::bracketed);
    EXPECT_EQ(e.segments, 1);
    EXPECT_EQ(e.segment_gap, 0.0);

    // An unknown name is ignored with a warning naming its line (file line 27).
    case_input f;
    r = parse_case(example_case_text() + "+speed fast\n", "caso.txt", f);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0], "caso.txt: line 27: unknown setting '+speed' is ignored");
}

TEST(CaseSettings, MalformedSettingsAreErrorsNamingTheLine) {
    struct bad {
        const char* settings;
        const char* says;
    };
    const bad cases[] = {
        {"+solver\n", "caso.txt: line 27: '+solver' takes one word"},
        {"+solver fast\n", "caso.txt: line 27: '+solver' takes one word"},
        {"+solver relaxed\n+solver bracketed\n", "caso.txt: line 28: '+solver' is given twice (first on line 27)"},
        {"+segments 0\n", "caso.txt: line 27: '+segments': the number of segments must be a whole number of at least 1"},
        {"+segments 2.5\n", "caso.txt: line 27: '+segments': the number of segments must be a whole number"},
        {"+segments 4 -0.001\n", "caso.txt: line 27: '+segments': the gap must be a number of metres, 0 or more"},
        {"+segments\n", "caso.txt: line 27: '+segments' takes the number of segments"},
    };
    for (const bad& b : cases) {
        SCOPED_TRACE(b.settings);
        case_input c;
        const read_result r = parse_case(example_with({{6, "6"}}) + b.settings, "caso.txt", c);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error.rfind(b.says, 0), 0u) << r.error;
    }
    // Grain types whose end faces do not burn take no segments.
    for (int grao : {1, 2, 4, 8, 10, 11, 12}) {
        SCOPED_TRACE(grao);
        case_input c;
        const read_result r = parse_case(example_with({{6, std::to_string(grao)}}) + "+segments 2\n", "caso.txt", c);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("grain type " + std::to_string(grao) + " cannot be segmented"), std::string::npos) << r.error;
    }
}

// A byte-order mark at the start of any input file is no part of its first value.
TEST(CaseInput, ByteOrderMarkIsSkipped) {
    const std::string bom = "\xEF\xBB\xBF";
    case_input c;
    ASSERT_TRUE(parse_case(bom + example_case_text(), "caso.txt", c).ok);
    EXPECT_EQ(stem_of(c.titulo), "Motor exemplo KNSu");
    case_input p;
    ASSERT_TRUE(parse_pointer(bom + "'casos/caso.txt'\n", "empuxo.in", p).ok);
    EXPECT_EQ(p.arquivo_caso.substr(0, 15), "casos/caso.txt ");
    case_input t;
    ASSERT_TRUE(parse_table(bom + "header\n1.0E6 0.62 1.05E-6\n", "tabela_pq.txt", t).ok);
    EXPECT_EQ(t.p_lim.size(), 1u);
}

// A bare path is cut at its slash; when what is left names a folder, the
// error says to quote the path.
TEST(CaseInput, UnquotedPathCutAtSlashAsksForQuotes) {
    workdir w(example_case_text());
    write_text(w.path / "empuxo.in", "casos/caso.txt\n");
    const run_result r = run_queima(w.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("casos"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("between apostrophes"), std::string::npos) << r.err;
    // A quoted path that is wrong gets no such hint.
    write_text(w.path / "empuxo.in", "'casos/outro.txt'\n");
    const run_result q = run_queima(w.path);
    EXPECT_EQ(q.status, 1);
    EXPECT_EQ(q.err.find("apostrophes"), std::string::npos) << q.err;
}

// The warnings go to standard error while reading, and standard output and
// the outputs stay as without them.
TEST(CaseWarnings, PrintedOnStandardErrorOnly) {
    workdir clean(example_case_text());
    workdir warned(with_line(example_case_text(), 22, "0.95") + "+colour red\n");
    const run_result a = run_queima(clean.path);
    const run_result b = run_queima(warned.path);
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 3);   // an unknown setting, which --strict refuses
    EXPECT_EQ(a.out, b.out);
    EXPECT_NE(b.err.find("queima: warning: casos/caso.txt: line 27: unknown setting '+colour' is ignored"), std::string::npos)
        << b.err;
    EXPECT_EQ(read_text(clean.path / "output/Motor exemplo KNSu.txt"), read_text(warned.path / "output/Motor exemplo KNSu.txt"));
}
