// A tabulated propellant: the +propellant setting of the case file, the
// propellant file's format and its errors, the evaluation linear in log10 p
// with the end rows outside the table, and what a run counts and reports
// with it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ballistics/design_figures.h"
#include "ballistics/finish_run.h"
#include "ballistics/simulation.h"
#include "input/case_reader.h"
#include "input/propellant_file.h"
#include "physics/propellant.h"
#include "report/health.h"
#include "report/summary.h"
#include "support/same_bits.h"
#include "support/test_support.h"

namespace {

const double not_a_number = std::numeric_limits<double>::quiet_NaN();

// Three rows a decade apart, values chosen so that each column differs.
const char* const three_rows =
    "# made by hand for the tests\n"
    "nome = Teste 65/35\n"
    "# p_Pa k Rg T0 Xc\n"
    "1.0E5 1.07 213.0 1490.0 0.30\n"
    "1.0E6 1.05 204.0 1635.0 0.38\n"
    "1.0E7 1.04 197.0 1730.0 0.43\n";

// A failed parse is recorded with EXPECT, not ASSERT, because a function that returns a value
// cannot use ASSERT; the caller then goes on with whatever the table holds. The result has no
// index: a test that wants one calls index_propellant_table itself.
propellant_table parsed(const std::string& text) {
    propellant_table t;
    const read_result r = parse_propellant(text, "prop.txt", t);
    EXPECT_TRUE(r.ok) << r.error;
    return t;
}

std::string case_with_settings(const std::string& settings) { return example_case_text() + settings; }

}  // namespace

// ---- The file ----------------------------------------------------------------------------

TEST(PropellantFile, GoodFilesGiveTheirRowsAndName) {
    const propellant_table t = parsed(three_rows);
    EXPECT_EQ(t.nome, "Teste 65/35");
    // The columns are compared exactly, so reading "1.0E5" has to give the same double as the
    // literal 1e5.
    EXPECT_EQ(t.p, (std::vector<double>{1e5, 1e6, 1e7}));
    EXPECT_EQ(t.k, (std::vector<double>{1.07, 1.05, 1.04}));
    EXPECT_EQ(t.Rg, (std::vector<double>{213, 204, 197}));
    EXPECT_EQ(t.T0, (std::vector<double>{1490, 1635, 1730}));
    EXPECT_EQ(t.Xc, (std::vector<double>{0.30, 0.38, 0.43}));

    // The same rows in other writings: CR LF, a byte-order mark, tabs, blank
    // lines, indented comments, D exponents, a comment after a row, the name
    // last and its blanks around '='.
    const std::string others[] = {
        "\xEF\xBB\xBFnome = Teste 65/35\r\n1.0E5 1.07 213.0 1490.0 0.30\r\n1.0E6 1.05 204.0 1635.0 0.38\r\n"
        "1.0E7 1.04 197.0 1730.0 0.43\r\n",
        "\n  # indented comment\n\t1.0D5\t1.07\t213\t1490\t0.3   # first row, p = 1 bar\n\n1D6 1.05 204 1635 .38\n"
        "1.0d7 1.04 197.0 1730.0 0.43\nnome=Teste 65/35   # the name\n",
    };
    // Each other writing must give the very same name and doubles as the plain one, so 1.0D5, 1D6
    // and .38 read as 1e5, 1e6 and 0.38, and neither the byte-order mark nor the carriage returns
    // reach the name.
    for (const std::string& text : others) {
        const propellant_table u = parsed(text);
        EXPECT_EQ(u.nome, t.nome);
        EXPECT_EQ(u.p, t.p);
        EXPECT_EQ(u.k, t.k);
        EXPECT_EQ(u.Rg, t.Rg);
        EXPECT_EQ(u.T0, t.T0);
        EXPECT_EQ(u.Xc, t.Xc);
    }

    // Xc = 0 (no condensed products) and two rows are enough.
    const propellant_table two = parsed("nome = gas\n1E4 1.2 300 2000 0\n2E7 1.25 290 2100 0\n");
    // Two is the smallest count accepted, as one row leaves nothing to interpolate between; the
    // one-row file is among the faults below. Zero is the closed end of the range [0, 1) of Xc.
    EXPECT_EQ(two.p.size(), 2u);
    EXPECT_EQ(two.Xc[0], 0.0);
}

TEST(PropellantFile, EveryFaultIsAnErrorNamingTheFileAndLine) {
    const char* const head = "# header\nnome = X\n";
    // The messages quote a number as the file writes it (1E5, 1.0, 1E999), not as a double would
    // print. A fault within a line comes before the count of rows: "1E5 1.07" is also too short a
    // table, but the missing column Rg is what gets reported.
    const struct {
        std::string rows;
        const char* error;
    } bad[] = {
        {"1E5 1.07 213 1490 0.3\n1E5 1.05 204 1635 0.38\n",
         "prop.txt: line 4: p = 1E5 Pa is not larger than the row before (1E5 Pa): the rows go up in pressure"},
        {"1E6 1.07 213 1490 0.3\n1E5 1.05 204 1635 0.38\n",
         "prop.txt: line 4: p = 1E5 Pa is not larger than the row before (1E6 Pa): the rows go up in pressure"},
        {"1E5 1.0 213 1490 0.3\n1E6 1.05 204 1635 0.38\n", "prop.txt: line 3: k = 1.0 must be larger than 1"},
        {"1E5 1.07 213 1490 0.3\n1E6 0.9 204 1635 0.38\n", "prop.txt: line 4: k = 0.9 must be larger than 1"},
        {"1E5 1.07 0 1490 0.3\n1E6 1.05 204 1635 0.38\n", "prop.txt: line 3: Rg = 0 must be positive (J/(kg K))"},
        {"1E5 1.07 213 -1490 0.3\n1E6 1.05 204 1635 0.38\n", "prop.txt: line 3: T0 = -1490 must be positive (K)"},
        {"0 1.07 213 1490 0.3\n1E6 1.05 204 1635 0.38\n", "prop.txt: line 3: p = 0 must be positive (Pa)"},
        {"-1E5 1.07 213 1490 0.3\n1E6 1.05 204 1635 0.38\n", "prop.txt: line 3: p = -1E5 must be positive (Pa)"},
        {"1E5 1.07 213 1490 1\n1E6 1.05 204 1635 0.38\n", "prop.txt: line 3: Xc = 1 must lie in [0, 1)"},
        {"1E5 1.07 213 1490 -0.01\n1E6 1.05 204 1635 0.38\n", "prop.txt: line 3: Xc = -0.01 must lie in [0, 1)"},
        {"1E5 1.07 213 1490 0.3\n1E999 1.05 204 1635 0.38\n", "prop.txt: line 4: p = 1E999 is not a finite number"},
        {"1E5 1.07 213 1490\n1E6 1.05 204 1635 0.38\n",
         "prop.txt: line 3: column Xc is missing; a row is p_Pa k Rg T0 Xc"},
        {"1E5 1.07\n", "prop.txt: line 3: column Rg is missing; a row is p_Pa k Rg T0 Xc"},
        {"1E5 1.07 213 1490 0.3 7\n", "prop.txt: line 3: more than five columns; a row is p_Pa k Rg T0 Xc"},
        {"1E5 1,07 213 1490 0.3\n", "prop.txt: line 3: '1,07' is not a number (k)"},
        {"1E5 1.07 213 1490 0.3\nfonte = CEA\n", "prop.txt: line 4: unknown name 'fonte' (the one name is nome)"},
        {"nome = Y\n", "prop.txt: line 3: 'nome' is given twice (first on line 2)"},
        {"1E5 1.07 213 1490 0.3\n", "prop.txt: 1 row; a propellant file needs at least 2 rows of p_Pa k Rg T0 Xc"},
        {"", "prop.txt: 0 rows; a propellant file needs at least 2 rows of p_Pa k Rg T0 Xc"},
    };
    for (const auto& b : bad) {
        propellant_table t;
        // A marker set before the call: a parse that fails must leave the name the caller had, and
        // not the X of the header, which was read before the fault was met.
        t.nome = "unchanged";
        const read_result r = parse_propellant(head + b.rows, "prop.txt", t);
        EXPECT_FALSE(r.ok) << b.rows;
        EXPECT_EQ(r.error, b.error) << b.rows;
        EXPECT_EQ(t.nome, "unchanged");
    }
    propellant_table t;
    EXPECT_EQ(parse_propellant("1E5 1.07 213 1490 0.3\n1E6 1.05 204 1635 0.38\n", "prop.txt", t).error,
              "prop.txt: no 'nome = ...' line (the propellant's name)");
    EXPECT_EQ(parse_propellant("nome =  \n", "prop.txt", t).error, "prop.txt: line 1: 'nome' is empty");
}

// ---- The setting ---------------------------------------------------------------------------

TEST(PropellantSetting, PathIsQuotedAsTheCaseTextsOrBareUpToABlank) {
    // A bare path ends at the first blank, and what follows :: is a comment. Inside quotes blanks
    // and commas belong to the path, and the quote character itself is written twice, so
    // 'd''Avila/KNSB.txt' gives d'Avila/KNSB.txt. Backslashes are kept as written.
    const struct {
        const char* line;
        const char* file;
    } good[] = {
        {"+propellant propellants/KNSB_65_35.txt\n", "propellants/KNSB_65_35.txt"},
        {"+propellant propellants/KNSB_65_35.txt :: sorbitol\n", "propellants/KNSB_65_35.txt"},
        {"  +propellant\tpropellants\\KNDX.txt\n", "propellants\\KNDX.txt"},
        {"+propellant 'meus propelentes/KN, SB.txt' :: quoted\n", "meus propelentes/KN, SB.txt"},
        {"+propellant \"d'Avila/KNSB.txt\"\n", "d'Avila/KNSB.txt"},
        {"+propellant 'd''Avila/KNSB.txt'\n", "d'Avila/KNSB.txt"},
    };
    for (const auto& g : good) {
        case_input c;
        const read_result r = parse_case(case_with_settings(g.line), "casos/caso.txt", c);
        ASSERT_TRUE(r.ok) << g.line << r.error;
        EXPECT_EQ(c.propellant.file, g.file) << g.line;
        // parse_case only records the path and opens no file: the rows stay empty until read_case
        // or load_propellant fills them.
        EXPECT_TRUE(c.propellant.p.empty());
    }
    case_input plain;
    ASSERT_TRUE(parse_case(example_case_text(), "casos/caso.txt", plain).ok);
    EXPECT_TRUE(plain.propellant.file.empty());

    // The path rule covers both separators and quoted paths alike. It also looks at .. in the
    // middle of a path: propellants/../../p.txt goes down one directory and up two, so it would
    // end outside the working directory.
    const struct {
        const char* lines;
        const char* error;
    } bad[] = {
        {"+propellant\n",
         "casos/caso.txt: line 27: '+propellant' takes the path of a propellant file, as +propellant propellants/KNSB_65_35.txt"},
        {"+propellant :: none\n",
         "casos/caso.txt: line 27: '+propellant' takes the path of a propellant file, as +propellant propellants/KNSB_65_35.txt"},
        {"+propellant ''\n",
         "casos/caso.txt: line 27: '+propellant' takes the path of a propellant file, as +propellant propellants/KNSB_65_35.txt"},
        {"+propellant meus propelentes/KNSB.txt\n",
         "casos/caso.txt: line 27: '+propellant' takes one path; quote a path that holds blanks, as +propellant 'meus propelentes/KNSB.txt'"},
        {"+propellant 'meus propelentes/KNSB.txt\n", "casos/caso.txt: line 27: '+propellant': the quoted path is not closed"},
        {"+propellant a.txt\n+propellant b.txt\n", "casos/caso.txt: line 28: '+propellant' is given twice (first on line 27)"},
        {"+propellant /etc/passwd\n", "casos/caso.txt: line 27: '+propellant': the path must be relative to the working directory and stay inside it (no leading / or \\, no drive, no ..), as propellants/KNSB_65_35.txt"},
        {"+propellant \\\\server\\p.txt\n", "casos/caso.txt: line 27: '+propellant': the path must be relative to the working directory and stay inside it (no leading / or \\, no drive, no ..), as propellants/KNSB_65_35.txt"},
        {"+propellant C:\\p.txt\n", "casos/caso.txt: line 27: '+propellant': the path must be relative to the working directory and stay inside it (no leading / or \\, no drive, no ..), as propellants/KNSB_65_35.txt"},
        {"+propellant ../p.txt\n", "casos/caso.txt: line 27: '+propellant': the path must be relative to the working directory and stay inside it (no leading / or \\, no drive, no ..), as propellants/KNSB_65_35.txt"},
        {"+propellant propellants/../../p.txt\n", "casos/caso.txt: line 27: '+propellant': the path must be relative to the working directory and stay inside it (no leading / or \\, no drive, no ..), as propellants/KNSB_65_35.txt"},
        {"+propellant a\\..\\..\\p.txt\n", "casos/caso.txt: line 27: '+propellant': the path must be relative to the working directory and stay inside it (no leading / or \\, no drive, no ..), as propellants/KNSB_65_35.txt"},
        {"+propellant '/tmp/a b.txt'\n", "casos/caso.txt: line 27: '+propellant': the path must be relative to the working directory and stay inside it (no leading / or \\, no drive, no ..), as propellants/KNSB_65_35.txt"},
    };
    for (const auto& b : bad) {
        case_input c;
        const read_result r = parse_case(case_with_settings(b.lines), "casos/caso.txt", c);
        EXPECT_FALSE(r.ok) << b.lines;
        EXPECT_EQ(r.error, b.error) << b.lines;
    }
}

// The same case is read three times while its propellant file goes from absent to faulty to good.
// Errors of the propellant file must carry its own path, not that of the case, so that the user
// knows which of the two to mend.
TEST(PropellantSetting, ReadCaseLoadsTheFileAndNamesItInItsErrors) {
    workdir w(case_with_settings("+propellant propellants/teste.txt\n"));
    fs::create_directories(w.path / "propellants");
    in_dir here(w.path);
    {
        case_input c;
        const read_result r = read_case(c);
        EXPECT_FALSE(r.ok);
        // rfind with start position 0 can match only at the beginning, so this is a test of the
        // prefix. What follows "cannot open: " is not compared.
        EXPECT_EQ(r.error.rfind("propellants/teste.txt: cannot open: ", 0), 0u) << r.error;
    }
    write_text(w.path / "propellants" / "teste.txt", std::string(three_rows) + "1.0E6 1.03 190 1800 0.4\n");
    {
        case_input c;
        EXPECT_EQ(read_case(c).error,
                  "propellants/teste.txt: line 7: p = 1.0E6 Pa is not larger than the row before (1.0E7 Pa): the rows go up in pressure");
    }
    write_text(w.path / "propellants" / "teste.txt", three_rows);
    case_input c;
    const read_result r = read_case(c);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(c.propellant.file, "propellants/teste.txt");
    EXPECT_EQ(c.propellant.nome, "Teste 65/35");
    EXPECT_EQ(c.propellant.p.size(), 3u);

    // load_propellant on its own, for a tool that parses the case from memory.
    case_input m;
    // The two steps in their order: parse_case puts the path into the record, then load_propellant
    // reads the file that path names, relative to the working directory. The outcome must be that
    // of read_case.
    ASSERT_TRUE(parse_case(case_with_settings("+propellant propellants/teste.txt\n"), "caso", m).ok);
    ASSERT_TRUE(load_propellant(m).ok);
    EXPECT_EQ(m.propellant.T0, c.propellant.T0);
}

TEST(PropellantSetting, PropOutsideTheCatalogueIsNoWarningWithAFile) {
    const std::string text = with_line(example_case_text(), 25, "7");
    case_input c;
    read_result r = parse_case(text, "caso", c);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_NE(r.warnings[0].find("prop = 7 is outside 0 to 3"), std::string::npos);
    r = parse_case(text + "+propellant p.txt\n", "caso", c);
    ASSERT_TRUE(r.ok);
    // The streamed warnings[0] is evaluated only when the expectation fails, that is when there is
    // at least one warning, so the empty vector is never indexed.
    EXPECT_TRUE(r.warnings.empty()) << r.warnings[0];
}

// ---- Evaluation ------------------------------------------------------------------------------

TEST(PropellantTable, RowsAtTheirOwnPressuresAndValuesBetweenThem) {
    propellant_table t = parsed(three_rows);
    index_propellant_table(t);
    // At a row's own pressure the result must be the row itself to the last bit, not a value a
    // rounding away, hence EXPECT_EQ here and EXPECT_NEAR between the rows. Tc is the tabulated T0
    // times Et: 1490 * 0.95 = 1415.5 K in the first row.
    for (std::size_t i = 0; i < t.p.size(); ++i) {
        const gas_state g = table_gas_at(t, t.p[i], 0.95);
        EXPECT_EQ(g.k, t.k[i]);
        EXPECT_EQ(g.Rg, t.Rg[i]);
        EXPECT_EQ(g.T0, t.T0[i]);
        EXPECT_EQ(g.Xc, t.Xc[i]);
        EXPECT_EQ(g.Tc, t.T0[i] * 0.95);
    }
    // Halfway in log10 p, 10^5.5 and 10^6.5 Pa: halfway between the rows.
    const gas_state mid = table_gas_at(t, std::pow(10.0, 5.5), 1.0);
    EXPECT_NEAR(mid.k, 1.06, 1e-12);
    EXPECT_NEAR(mid.Rg, 208.5, 1e-9);
    EXPECT_NEAR(mid.T0, 1562.5, 1e-9);
    EXPECT_NEAR(mid.Xc, 0.34, 1e-12);
    // Between the second and third rows: (1635 + 1730) / 2 = 1682.5 K. A search that stayed in the
    // first interval would miss this value.
    const gas_state upper = table_gas_at(t, std::pow(10.0, 6.5), 1.0);
    EXPECT_NEAR(upper.T0, 1682.5, 1e-9);
    // A quarter of the decade: a quarter of the way.
    EXPECT_NEAR(table_gas_at(t, std::pow(10.0, 6.25), 1.0).Rg, 204.0 - 7.0 / 4, 1e-9);

    // Between two rows every property lies between their values, and moves
    // one way with p.
    double last_T0 = 0;
    for (double p = 1e5; p <= 1e7; p *= 1.01) {
        const gas_state g = table_gas_at(t, p, 1.0);
        // The row at or below p. The loop ends at 1e7, so i + 1 is at most 2, the last row. In
        // this table k falls with pressure while T0 rises, which is why the bounds on k are the
        // other way round.
        const std::size_t i = p < 1e6 ? 0 : 1;
        EXPECT_LE(g.k, t.k[i]);
        EXPECT_GE(g.k, t.k[i + 1]);
        EXPECT_GE(g.T0, t.T0[i]);
        EXPECT_LE(g.T0, t.T0[i + 1]);
        EXPECT_GE(g.T0, last_T0);
        last_T0 = g.T0;
    }
}

TEST(PropellantTable, EndValuesOutsideTheRangeAndNotANumberAtNoPressure) {
    propellant_table t = parsed(three_rows);
    index_propellant_table(t);
    // Below the first row its values are held, not extrapolated, even one double under 1e5.
    for (const double p : {1.0, 1e3, 99999.99, std::nextafter(1e5, 0.0)}) {
        EXPECT_EQ(table_gas_at(t, p, 1.0).T0, 1490.0) << p;
        EXPECT_TRUE(outside_table(t, p)) << p;
    }
    // Above the last row the same holds, and an infinite pressure also takes the end row instead
    // of giving NaN.
    for (const double p : {std::nextafter(1e7, 1e8), 2e7, 1e10, std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(table_gas_at(t, p, 1.0).Xc, 0.43) << p;
        EXPECT_TRUE(outside_table(t, p)) << p;
    }
    // Both end rows belong to the table, so a pressure equal to either end is not outside.
    for (const double p : {1e5, 3e6, 1e7}) EXPECT_FALSE(outside_table(t, p)) << p;

    // Zero, negative and NaN pressures have no usable logarithm. They must not be clamped to the
    // first row, which would hide a bad pressure behind plausible gas properties; every field is
    // NaN instead, Tc included.
    for (const double p : {0.0, -0.0, -1e5, not_a_number}) {
        const gas_state g = table_gas_at(t, p, 0.95);
        EXPECT_TRUE(std::isnan(g.k) && std::isnan(g.Rg) && std::isnan(g.T0) && std::isnan(g.Xc) && std::isnan(g.Tc)) << p;
    }
    propellant_table none;
    // A table without rows has no range, so no pressure counts as outside it.
    EXPECT_FALSE(outside_table(none, 1.0));
}

TEST(PropellantTable, OneLogarithmPerEvaluationTheSameBitsWithOrWithoutTheIndex) {
    // The index stores values derived from the rows, among them L, which stays empty in a table
    // just parsed. It may save work but must not change a bit, or results would depend on whether
    // a caller had built it.
    propellant_table indexed = parsed(three_rows);
    index_propellant_table(indexed);
    const propellant_table plain = parsed(three_rows);
    ASSERT_TRUE(plain.L.empty());
    case_input c;
    c.Et = 0.93;
    c.propellant = indexed;
    // The range runs from half the first row's pressure to twice the last one's, so both end
    // values are compared as well as the intervals between.
    for (double p = 5e4; p < 2e7; p *= 1.0137) {
        const gas_state a = table_gas_at(indexed, p, 0.93);
        EXPECT_TRUE(same_gas(a, table_gas_at(plain, p, 0.93))) << p;
        // The caller hands in the logarithm parts of p it already has; they must belong to this
        // same p for the result to agree.
        EXPECT_TRUE(same_gas(a, table_gas_at_with(indexed, p, qm::log_parts_of(p), 0.93))) << p;
        EXPECT_TRUE(same_gas(a, case_gas_at(c, p))) << p;
    }
    // Without a table the case's gas is the fits of prop.
    c.propellant = propellant_table{};
    // case_gas_at chooses by the table: with its rows gone it falls back to the fits, and prop
    // counts again.
    c.prop = 2;
    EXPECT_TRUE(same_gas(case_gas_at(c, 3e6), gas_at(2, 3e6, 0.93)));
}

// ---- A run with a table --------------------------------------------------------------------------

// The example with ho = 100 Pa (its blowdown ends on its own) and the table
// given directly in the case record.
case_input example_with_table(const propellant_table& t, int32_t prop = 0) {
    case_input c;
    EXPECT_TRUE(parse_case(with_line(with_line(example_case_text(), 21, "100.0"), 25, std::to_string(prop)), "caso", c).ok);
    c.propellant = t;
    // Set after the assignment above, which replaces the whole record, path included. The health
    // warning quotes this path.
    c.propellant.file = "propellants/teste.txt";
    return c;
}

TEST(PropellantRun, PressuresOutsideTheTableAreCountedOnAcceptedPressuresOnly) {
    // 3 to 100 bar: the start and the end of the blowdown lie below it.
    propellant_table t = parsed(three_rows);
    // Raising the first pressure from 1e5 to 3e5 Pa keeps the rows in rising order, since the
    // second is at 1e6.
    t.p.front() = 3e5;
    simulation s = start_simulation(example_with_table(t));
    ASSERT_TRUE(s.started.ok);
    step_event ev;
    int64_t below = 0, rows = 0;
    int32_t first = 0;
    while (next_step(s, ev)) {
        // A step without a row has no accepted pressure to judge, so it counts neither here nor in
        // the run's own record. Trial pressures of the iteration that leave the table must not
        // count either.
        if (!ev.has_row) continue;
        ++rows;
        // The test counts for itself, with strict comparisons because the end rows are inside, and
        // notes the step number of the first such row. The run's health record must agree on both
        // figures.
        if (s.m.p < 3e5 || s.m.p > 1e7) {
            if (below == 0) first = ev.j;
            ++below;
        }
    }
    // These three checks keep the comparison from being empty: the run has to be long enough, with
    // some accepted pressures outside the table and some inside.
    ASSERT_GT(rows, 100);
    EXPECT_GT(below, 0);
    EXPECT_LT(below, rows);
    EXPECT_EQ(s.health.outside_table.count, below);
    EXPECT_EQ(s.health.outside_table.first, first);

    const std::vector<health_warning> w = health_warnings(s.c, s.health, propellant_mass(s.c));
    // The loop alone would pass if the warning were absent; the flag makes its presence a
    // condition.
    bool seen = false;
    for (const health_warning& h : w) {
        if (h.code != "fora_da_tabela") continue;
        seen = true;
        EXPECT_EQ(h.count, below);
        EXPECT_NE(h.text.find("outside the rows of the propellant file (3e+05 to 1e+07 Pa)"), std::string::npos) << h.text;
        EXPECT_NE(h.text.find("propellants/teste.txt"), std::string::npos) << h.text;
    }
    EXPECT_TRUE(seen);

    // A table that covers every pressure of the run counts none.
    propellant_table wide = parsed(three_rows);
    // Moving the end rows out to 1e4 and 2e7 Pa keeps the order and takes in the pressures of the
    // whole run, the ambient start at about 1e5 included.
    wide.p.front() = 1e4;
    wide.p.back() = 2e7;
    simulation s2 = start_simulation(example_with_table(wide));
    while (next_step(s2, ev)) {
    }
    EXPECT_EQ(s2.health.outside_table.count, 0);
}

TEST(PropellantRun, PropOutsideTheCatalogueIsNotInvalidGasWithATable) {
    propellant_table wide = parsed(three_rows);
    wide.p.front() = 1e4;
    wide.p.back() = 2e7;
    // 9 lies outside the 0 to 3 of the fits. If some step still took its gas from prop, the counts
    // of bad gas or NaN results would show it.
    simulation s = start_simulation(example_with_table(wide, 9));
    step_event ev;
    while (next_step(s, ev)) {
    }
    EXPECT_EQ(s.health.bad_gas.count, 0);
    EXPECT_EQ(s.health.nan_result.count, 0);
    // A run that ended at once would also have zero counts; the total impulse shows that the motor
    // really burned.
    EXPECT_GT(s.totals.I_total, 100);
    EXPECT_EQ(health_flags(health_warnings(s.c, s.health, propellant_mass(s.c))), "limpa");

    // The design figures take the table's gas, and add its c* at the peak.
    const design_figures f = design_figures_of(s.c, s.totals, s.design, propellant_mass(s.c));
    EXPECT_TRUE(f.has_table);
    // The reference gas is worked out from the test's own table at the reported peak pressure,
    // apart from the code under test.
    const gas_state g = table_gas_at(wide, f.p_peak, s.c.Et);
    const double k = g.k;
    // c* = sqrt(Rg * Tc) / Gamma, with Tc = T0 * Et. For the 1e6 Pa row and Et = 0.95: k = 1.05
    // gives Gamma = 0.618, sqrt(204 * 1635 * 0.95) = 562.9, so c* is about 911 m/s. The exponent
    // divides by k - 1, so k must be above 1.
    const double Gamma = std::sqrt(k) * std::pow(2 / (k + 1), (k + 1) / (2 * (k - 1)));
    EXPECT_NEAR(f.c_star_table, std::sqrt(g.Rg * g.T0 * s.c.Et) / Gamma, 1e-9 * f.c_star_table);
    // Compared exactly, since the same function with the same k and pressures gives the same
    // double; a k taken from the fits would show up here.
    EXPECT_EQ(f.eps_peak, area_ratio_to(g.k, f.p_peak, s.c.Patm));
}
