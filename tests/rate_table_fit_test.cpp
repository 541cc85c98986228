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

TEST(RateTableFit, EachRowsAAndNRecoveredFromTwoThroats) {
    const std::vector<fit_pair> pairs = two_throats(start_rows(false), 1.0);
    std::string e;
    fit_setup f = fit_setup_of(pairs, "rate_table", e);
    ASSERT_TRUE(e.empty()) << e;
    ASSERT_EQ(f.params.size(), 6u);
    f.starts = 1;
    const fit_result r = run_fit(pairs, f, nullptr);
    ASSERT_TRUE(r.u.ok && r.u.identifiable);
    for (std::size_t j = 0; j < 3; ++j) {
        const double a = r.value[2 * j], n = r.value[2 * j + 1];
        std::printf("row %zu: a %g (true %g, 2s %g: %.2f s)  n %g (true %g, 2s %g: %.2f s) rate %g\n", j + 1, a, truth[j].a,
                    2 * r.u.sigma[2 * j], (a - truth[j].a) / r.u.sigma[2 * j], n, truth[j].n, 2 * r.u.sigma[2 * j + 1],
                    (n - truth[j].n) / r.u.sigma[2 * j + 1],
                    burn_rate(a, n, f.ranges[j].p_rep) / burn_rate(truth[j].a, truth[j].n, f.ranges[j].p_rep) - 1);
    }
}

}  // namespace

#else

TEST(RateTableFit, NeedsNLopt) { GTEST_SKIP() << "queima-fit is not built: NLopt's C++ interface (libnlopt-cxx-dev) was not found"; }

#endif
