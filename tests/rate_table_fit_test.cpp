// queima-fit --fit rate_table: the burn-rate table fitted range by range on
// synthetic firings made from a table of known rows (each row's a and n
// recovered, --fix-n keeping the n's), a row that no firing's pressure
// reaches refused by name, and the fitted table's bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/test_support.h"

#if QUEIMA_HAVE_FIT

#include "ballistics/finish_run.h"
#include "fit/fit.h"
#include "fit/rate_table_fit.h"
#include "fit/synthesize.h"
#include "input/case_reader.h"
#include "physics/propellant.h"
#include "report/number_text.h"
#include "report/summary.h"

namespace {

const std::string fit_exe = QUEIMA_FIT_EXE;

// The example motor with a conical port (grain type 8, 12 to 32 mm), dt 2 ms,
// its burn rate from tabela_pq.txt.
std::string table_motor(double Dt, const std::string& title) {
    return example_with({{1, "'" + title + "'"}, {2, free_form(Dt)}, {6, "8"}, {9, "0.012"}, {10, "0.032"},
                         {16, "0.002"}, {24, "1"}});
}

// A table of three rows: up to 20 bar, 20 to 45 bar, above 45 bar (the last
// bound, 1000 bar, is above every pressure: the last row takes them all).
// The truth is continuous at both bounds: r(20 bar) = 1e-4 (2e6)^0.32.
struct row {
    double p_lim, n, a;
};
const std::vector<row> truth = {{2e6, 0.40, 3.13269e-05}, {4.5e6, 0.25, 2.76104e-04}, {1e8, 0.35, 5.96693e-05}};

std::string table_text(const std::vector<row>& rows) {
    std::string t = "p_lim(Pa) n a\n";
    for (const row& r : rows) t += free_form(r.p_lim) + " " + free_form(r.n) + " " + free_form(r.a) + "\n";
    return t;
}

case_input case_of(const std::string& case_text, const std::vector<row>& rows) {
    case_input c;
    EXPECT_TRUE(parse_case(case_text, "caso.txt", c).ok);
    EXPECT_TRUE(parse_table(table_text(rows), "tabela_pq.txt", c).ok);
    return c;
}

// The firing of the motor with the `rows` table, 1 kHz, `noise` % of each
// peak, made with the bracketed solver as the fit runs.
std::string firing_of(const std::string& case_text, const std::vector<row>& rows, double noise, uint64_t seed) {
    case_input c = case_of(case_text, rows);
    c.solver = solver_kind::bracketed;
    const sim_run s = simulate(c, propellant_mass(c));
    EXPECT_TRUE(s.ok);
    return synthetic_firing_text(c, "t", s, 1000, noise, seed);
}

fit_pair pair_of(const std::string& case_text, const std::vector<row>& rows, const std::string& firing_text,
                 bool with_pressure = true) {
    fit_pair p;
    p.case_path = "caso.txt";
    p.firing_path = "ensaio.csv";
    p.case_text = case_text;
    p.c = case_of(case_text, rows);
    if (with_pressure) p.opts.pressure_col = "3";
    p.opts.thrust_col = "2";
    const read_result r = parse_firing(firing_text, "ensaio.csv", p.opts, p.c.Patm, p.meas);
    EXPECT_TRUE(r.ok) << r.error;
    p.m_prop = propellant_mass(p.c);
    return p;
}

// Each row started away from the truth: a by -30 % to +30 %, n by 0.05.
std::vector<row> start_rows(bool keep_n) {
    std::vector<row> s = truth;
    const double fa[3] = {1.3, 0.8, 1.2}, dn[3] = {0.05, 0.05, -0.05};
    for (int j = 0; j < 3; ++j) {
        s[j].a *= fa[j];
        if (!keep_n) s[j].n += dn[j];
    }
    return s;
}

// The two throats of the classic method: 8 mm reaches 47 bar, 6.5 mm 82 bar.
std::vector<fit_pair> two_throats(const std::vector<row>& start, double noise) {
    std::vector<fit_pair> pairs;
    pairs.push_back(pair_of(table_motor(0.008, "M8"), start, firing_of(table_motor(0.008, "M8"), truth, noise, 1)));
    pairs.push_back(pair_of(table_motor(0.0065, "M65"), start, firing_of(table_motor(0.0065, "M65"), truth, noise, 2)));
    pairs[1].case_path = "caso65.txt";
    return pairs;
}

// The rate at a row's representative pressure, within 1 % of the truth's;
// n within 0.02. (The Jacobian's sigma of the lowest row is no yardstick
// here: that row's law sets the ignition, which moves in whole steps of dt,
// and its sigma changes several times over with half the difference step,
// which the report says.)
void expect_rows_recovered(const fit_setup& f, const std::vector<double>& a, const std::vector<double>& n) {
    for (std::size_t j = 0; j < truth.size(); ++j) {
        const double p = f.ranges[j].p_rep;
        EXPECT_NEAR(burn_rate(a[j], n[j], p) / burn_rate(truth[j].a, truth[j].n, p), 1.0, 0.01) << "row " << j + 1;
        EXPECT_NEAR(n[j], truth[j].n, 0.02) << "row " << j + 1;
    }
}

TEST(RateTableFit, EachRowsAAndNRecoveredFromTwoThroats) {
    const std::vector<fit_pair> pairs = two_throats(start_rows(false), 1.0);
    std::string e;
    fit_setup f = fit_setup_of(pairs, "rate_table", e);
    ASSERT_TRUE(e.empty()) << e;
    ASSERT_EQ(f.params.size(), 6u);
    EXPECT_EQ(f.params[0].name, "a_tab[1]");
    EXPECT_EQ(f.params[5].name, "n_tab[3]");
    // More dimensions, more evaluations: 200 per value.
    EXPECT_EQ(f.max_evaluations, 1200);
    // Every row is reached by the two burns; the 6.5 mm motor alone goes above 45 bar.
    for (const rate_range& r : f.ranges) EXPECT_GT(r.samples, 100u);
    EXPECT_GT(f.ranges[2].p_rep, 4.5e6);
    f.starts = 1;
    const fit_result r = run_fit(pairs, f, nullptr);
    EXPECT_LT(r.objective_end, 0.01 * r.objective_start);
    expect_rows_recovered(f, {r.value[0], r.value[2], r.value[4]}, {r.value[1], r.value[3], r.value[5]});
    // The bounds of each row's a hold its rate at p_rep within 0.5 to 100 mm/s.
    double lo = 0, hi = 0;
    value_bounds(f, r.value, 2, lo, hi);
    EXPECT_NEAR(burn_rate(lo, r.value[3], f.ranges[1].p_rep), 0.5e-3, 1e-15);
    EXPECT_NEAR(burn_rate(hi, r.value[3], f.ranges[1].p_rep), 100e-3, 1e-13);
    // The truth is continuous at both bounds, and so, within a few %, is the fit.
    for (std::size_t j = 0; j < 2; ++j) EXPECT_LT(std::fabs(table_jump_percent(f, r.value, j)), 5.0) << j;
}

// Which rows a firing's burn covers: its pressures from t0 to the burn end,
// each in the row the table's lookup selects (a pressure on a bound in the
// row below it). A row that no pressure selects, shadowed by an earlier
// bound, is covered by none and named as such.
TEST(RateTableFit, ThePressuresOfTheBurnCoverTheRowsTheLookupSelects) {
    fit_pair p;
    p.case_path = "caso.txt";
    ASSERT_TRUE(parse_case(table_motor(0.008, "M8"), "caso.txt", p.c).ok);
    // Pressure only: Patm, then 10, 20, 30, 40 and 50 bar above it,
    // five samples each, then Patm (the ignition and burn end from the
    // pressure above Patm, 5 % of its 50 bar peak).
    const double Patm = p.c.Patm;
    for (int i = 0; i < 40; ++i) {
        p.meas.t.push_back(0.01 * i);
        const int level = i < 5 || i >= 30 ? 0 : 1 + (i - 5) / 5;
        p.meas.p.push_back(level == 0 ? Patm : Patm + 1e6 * level - (level == 2 ? Patm : 0));
    }
    // The samples at level 2 lie exactly on the bound 2e6 Pa: row 1's.
    const std::vector<double> burn = burn_pressures(p);
    ASSERT_EQ(burn.size(), 25u);
    auto table = [&](const std::vector<row>& rows) {
        fit_pair q = p;
        EXPECT_TRUE(parse_table(table_text(rows), "tabela_pq.txt", q.c).ok);
        return std::vector<fit_pair>{q};
    };
    std::string e;
    fit_setup f = fit_setup_of(table({{2e6, 0.4, 3e-5}, {4.5e6, 0.25, 2.8e-4}, {1e8, 0.35, 6e-5}}), "rate_table", e, true);
    ASSERT_TRUE(e.empty()) << e;
    ASSERT_EQ(f.params.size(), 3u);
    EXPECT_EQ(f.ranges[0].samples, 10u);   // 1e6 + Patm and 2e6
    EXPECT_EQ(f.ranges[1].samples, 10u);   // 3e6 + Patm, 4e6 + Patm
    EXPECT_EQ(f.ranges[2].samples, 5u);
    EXPECT_DOUBLE_EQ(f.ranges[2].p_rep, 5e6 + Patm);
    EXPECT_DOUBLE_EQ(f.ranges[0].p_rep, (1e6 + Patm + 2e6) / 2);
    EXPECT_EQ(f.ranges[1].p_from, 2e6);
    EXPECT_EQ(f.ranges[1].p_to, 4.5e6);
    EXPECT_TRUE(std::isinf(f.ranges[2].p_to));
    // A row shadowed by the bound of the row before it.
    e.clear();
    fit_setup_of(table({{2e6, 0.4, 3e-5}, {1.5e6, 0.25, 2.8e-4}, {1e8, 0.35, 6e-5}}), "rate_table", e);
    EXPECT_EQ(e, "--fit rate_table: no firing's burn has a pressure in row 2 (bound 15 bar, which no pressure selects: "
                 "an earlier row's bound is at or above it) of tabela_pq.txt, so its a and n cannot be fitted (the burns' "
                 "pressures lie from 11.01 to 51.01 bar); merge that row into a neighbour, or add a firing whose "
                 "pressures reach it");
    // Two rows out of reach, both named.
    e.clear();
    fit_setup_of(table({{1e5, 0.4, 3e-5}, {4.5e6, 0.25, 2.8e-4}, {1e7, 0.3, 1e-4}, {1e8, 0.35, 6e-5}}), "rate_table", e);
    EXPECT_NE(e.find("in row 1 (up to 1 bar); row 4 (above 100 bar) of tabela_pq.txt, so their a and n cannot be fitted"),
              std::string::npos)
        << e;
}

// What --fit takes with the table, and the old single factor kept: --fit a
// on a table case still scales every row's a by fator_a. A fit of Et alone
// leaves the table as it is (it was once written scaled by the fitted Et).
TEST(RateTableFit, TheListsItTakesAndTheFactorKept) {
    fit_pair p;
    p.case_path = "caso.txt";
    ASSERT_TRUE(parse_case(table_motor(0.008, "M8"), "caso.txt", p.c).ok);
    for (int i = 0; i < 40; ++i) {
        p.meas.t.push_back(0.01 * i);
        p.meas.p.push_back(p.c.Patm + (i >= 5 && i < 30 ? 3e6 : 0));
    }
    ASSERT_TRUE(parse_table(table_text({{1e8, 0.32, 1e-4}}), "tabela_pq.txt", p.c).ok);
    const std::vector<fit_pair> pairs{p};
    std::string e;
    fit_setup_of(pairs, "rate_table,n", e);
    EXPECT_EQ(e, "--fit: rate_table fits the a and n of each row of the burn-rate table: it takes no a or n beside it");
    e.clear();
    fit_setup_of(pairs, "a", e, true);
    EXPECT_EQ(e, "--fix-n keeps the n of each row of the burn-rate table in --fit rate_table, which LIST does not hold");
    e.clear();
    const fit_setup g = fit_setup_of(pairs, "rate_table,Et", e);
    ASSERT_TRUE(e.empty()) << e;
    ASSERT_EQ(g.params.size(), 3u);
    EXPECT_EQ(g.params[2].name, "Et");
    EXPECT_TRUE(table_fitted(g));
    const fit_setup a = fit_setup_of(pairs, "a", e);
    ASSERT_EQ(a.params[0].name, "fator_a");
    EXPECT_FALSE(a.rate_table);
    EXPECT_EQ(fitted_table_text(pairs[0], 0, a, {2.0}), "p_lim(Pa) n a\n1e+08 0.32 2e-04\n");
    const fit_setup et = fit_setup_of(pairs, "Et", e);
    EXPECT_FALSE(table_fitted(et));
    // A case without the table has nothing to fit by rows.
    fit_pair q = p;
    q.c.tab_pq = 0;
    e.clear();
    fit_setup_of({q}, "rate_table", e);
    EXPECT_EQ(e, "--fit rate_table: caso.txt has no burn-rate table (tab_pq = 1): its one law is fitted by --fit a,n");
}

// The table a fit writes: the header line, then each row's p_lim, n and a
// in the shortest form that reads back to the same double, as tabela_pq.txt
// is read. Read back, the rows are the fitted values to the last bit.
TEST(RateTableFit, TheFittedTableBytes) {
    fit_pair p;
    p.case_path = "caso.txt";
    ASSERT_TRUE(parse_case(table_motor(0.008, "M8"), "caso.txt", p.c).ok);
    for (int i = 0; i < 40; ++i) {
        p.meas.t.push_back(0.01 * i);
        p.meas.p.push_back(p.c.Patm + (i >= 5 && i < 30 ? 1e6 * (1 + (i - 5) / 5) : 0));
    }
    ASSERT_TRUE(parse_table(table_text(truth), "tabela_pq.txt", p.c).ok);
    std::string e;
    const fit_setup f = fit_setup_of({p}, "rate_table", e);
    ASSERT_TRUE(e.empty()) << e;
    const std::vector<double> v = {3.1e-05, 0.41, 0.000277, 0.1 + 0.15, 6.0000000000000002e-05, 1.0 / 3};
    const std::string t = fitted_table_text(p, 0, f, v);
    EXPECT_EQ(t, "p_lim(Pa) n a\n2e+06 0.41 3.1e-05\n4500000 0.25 0.000277\n1e+08 0.3333333333333333 6e-05\n");
    case_input back;
    ASSERT_TRUE(parse_table(t, "tabela_pq.txt", back).ok);
    EXPECT_EQ(back.a_tab, (std::vector<double>{v[0], v[2], v[4]}));
    EXPECT_EQ(back.n_tab, (std::vector<double>{v[1], v[3], v[5]}));
    EXPECT_EQ(back.p_lim, p.c.p_lim);
}

// A fitted law that jumps at a bound: row 1's a 1.25 times too small, so
// that row 2's rate just above 20 bar is 25 % above row 1's just below it, is said on standard error and in the
// report; within 10 % it is not.
TEST(RateTableFit, AJumpAtABoundIsSaid) {
    fit_pair p;
    p.case_path = "caso.txt";
    ASSERT_TRUE(parse_case(table_motor(0.008, "M8"), "caso.txt", p.c).ok);
    for (int i = 0; i < 40; ++i) {
        p.meas.t.push_back(0.01 * i);
        p.meas.p.push_back(p.c.Patm + (i >= 5 && i < 30 ? 1e6 * (1 + (i - 5) / 5) : 0));
    }
    ASSERT_TRUE(parse_table(table_text(truth), "tabela_pq.txt", p.c).ok);
    std::string e;
    const fit_setup f = fit_setup_of({p}, "rate_table", e);
    ASSERT_TRUE(e.empty()) << e;
    std::vector<double> v = {truth[0].a, truth[0].n, truth[1].a, truth[1].n, truth[2].a, truth[2].n};
    EXPECT_NEAR(table_jump_percent(f, v, 0), 0.0, 1e-3);   // the truth's 6 digits
    EXPECT_TRUE(rate_table_warnings(f, v).empty());
    v[0] /= 1.25;
    EXPECT_NEAR(table_jump_percent(f, v, 0), 25.0, 1e-3);
    const std::vector<std::string> w = rate_table_warnings(f, v);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].rfind("the fitted burn rate jumps by 25.0 % at 20 bar, from row 1 to row 2 of the table: ", 0), 0u) << w[0];
    const std::string report = rate_table_report_text(f, v, v);
    EXPECT_NE(report.find("ATEN\xC7\xC3O: a taxa ajustada salta 25.0 % em 20 bar, da faixa 1 para a 2: "), std::string::npos)
        << report;
    // The row's line: its pressures, samples, p repr., a and n, rate and jump.
    EXPECT_NE(report.find("\n      1                -       20.000         5         11.013     2.5062E-05"), std::string::npos) << report;
}

// The program: with --fix-n each row keeps its n, byte for byte in the
// fitted table, and its a is fitted (one firing at 6.5 mm reaches every row).
TEST(RateTableFit, FixNKeepsEachRowsNInTheWrittenTable) {
    workdir w(table_motor(0.0065, "M65"));
    write_text(w.path / "tabela_pq.txt", table_text(start_rows(true)));
    write_text(w.path / "ensaio.csv", firing_of(table_motor(0.0065, "M65"), truth, 1.0, 3));
    const run_result r = run_program(fit_exe, w.path, {"--no-charts", "--fit", "rate_table", "--fix-n", "--starts", "1",
                                                      "--bootstrap", "0", "--thrust", "2", "--pressure", "3",
                                                      "casos/caso.txt", "ensaio.csv"});
    // 3 at most from the run's health (a fallback step of this motor's tail).
    ASSERT_TRUE(r.status == 0 || r.status == 3) << r.err;
    EXPECT_EQ(r.err.find("ended at its bound"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("n_tab["), std::string::npos) << r.out;
    const std::string t = read_bytes(w.path / "output" / "M65_tabela_pq_ajustada.txt");
    const std::vector<std::string> lines = lines_of(t);
    ASSERT_EQ(lines.size(), 4u) << t;
    EXPECT_EQ(lines[0], "p_lim(Pa) n a");
    const char* const kept[3] = {"2e+06 0.4 ", "4500000 0.25 ", "1e+08 0.35 "};
    std::vector<double> a, n;
    for (std::size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(lines[j + 1].rfind(kept[j], 0), 0u) << lines[j + 1];
        const std::string value = lines[j + 1].substr(std::string(kept[j]).size());
        // The a on standard output, in the same form.
        EXPECT_NE(r.out.find("queima-fit: a_tab[" + std::to_string(j + 1) + "] = " + value + " +- "), std::string::npos)
            << r.out;
        a.push_back(std::stod(value));
        n.push_back(truth[j].n);
    }
    const std::string report = read_bytes(w.path / "output" / "M65_ajuste.txt");
    EXPECT_NE(report.find("(--fit rate_table --fix-n): a de cada faixa, n mantido\n"), std::string::npos) << report;
    // The rates at each row's representative pressure, as the fit found them.
    std::string e;
    const fit_pair p = pair_of(table_motor(0.0065, "M65"), start_rows(true), read_bytes(w.path / "ensaio.csv"));
    const fit_setup f = fit_setup_of({p}, "rate_table", e, true);
    ASSERT_TRUE(e.empty()) << e;
    expect_rows_recovered(f, a, n);
}

// A row above every pressure the firings reach: refused before anything is
// written, exit 2, the row named with its pressures. So too for a firing of
// thrust alone, whose burn's pressures are the case's simulated ones.
TEST(RateTableFit, ARowAboveEveryFiringsPressureIsRefusedByName) {
    workdir w(table_motor(0.008, "M8"));
    write_text(w.path / "tabela_pq.txt", table_text({{2e6, 0.4, 3.13269e-05}, {1e7, 0.25, 2.76104e-04}, {1e8, 0.35, 5.96693e-05}}));
    write_text(w.path / "ensaio.csv", firing_of(table_motor(0.008, "M8"), truth, 1.0, 4));
    for (const bool thrust_only : {false, true}) {
        std::vector<std::string> args = {"--no-charts", "--fit", "rate_table", "--thrust", "2"};
        if (!thrust_only) args.insert(args.end(), {"--pressure", "3"});
        args.insert(args.end(), {"casos/caso.txt", "ensaio.csv"});
        const run_result r = run_program(fit_exe, w.path, args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("queima-fit: error: --fit rate_table: no firing's burn has a pressure in row 3 (above 100 bar) of "
                             "tabela_pq.txt, so its a and n cannot be fitted (the burns' pressures lie from "),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(fs::is_empty(w.path / "output")) << thrust_only;
    }
}
}  // namespace

#else

TEST(RateTableFit, NeedsNLopt) { GTEST_SKIP() << "queima-fit is not built: NLopt's C++ interface (libnlopt-cxx-dev) was not found"; }

#endif
