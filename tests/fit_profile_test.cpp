// queima-fit's profile of the objective and its cross-validation, on
// synthetic firings of known a and n: the profile's lowest point is the
// fitted value and its 95 % interval holds the truth and, on a nearly linear
// model, the Jacobian's +-1.96 sigma; the program's bytes do not depend on
// the threads; each firing held out in turn is predicted within its
// interval. Few starts, resamples and grid points keep the tests short.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ballistics/finish_run.h"
#include "support/test_support.h"

#if QUEIMA_HAVE_FIT

#include "fit/bootstrap.h"
#include "fit/fit.h"
#include "fit/fit_report.h"
#include "fit/profile.h"
#include "fit/synthesize.h"
#include "input/case_reader.h"
#include "model/case_input.h"
#include "physics/propellant.h"

namespace {

const std::string fit_exe = QUEIMA_FIT_EXE;

std::string num(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.6g", v);
    return b;
}

// The example motor with a conical port (grain type 8, from 12 to 32 mm),
// which burns out gradually, at dt 2 ms.
std::string motor(double Dt, double a, double n, const std::string& title) {
    return example_with({{1, "'" + title + "'"}, {2, num(Dt)}, {6, "8"}, {9, "0.012"}, {10, "0.032"}, {13, num(a)},
                         {14, num(n)}, {16, "0.002"}, {23, "0.95"}});
}

// A synthetic firing of `truth`, 1 kHz, 2 % independent noise, made with
// the bracketed solver as the fit runs.
std::string firing_of(const std::string& truth, uint64_t seed) {
    case_input c;
    EXPECT_TRUE(parse_case(truth, "t", c).ok);
    c.solver = solver_kind::bracketed;
    const sim_run s = simulate(c, propellant_mass(c));
    EXPECT_TRUE(s.ok);
    return synthetic_firing_text(c, "t", s, 1000, 2, seed);
}

fit_pair pair_of(const std::string& case_text, const std::string& firing_text) {
    fit_pair p;
    p.case_path = "caso.txt";
    p.firing_path = "ensaio.csv";
    p.case_text = case_text;
    EXPECT_TRUE(parse_case(case_text, "caso.txt", p.c).ok);
    p.opts.pressure_col = "3";
    p.opts.thrust_col = "2";
    const read_result r = parse_firing(firing_text, "ensaio.csv", p.opts, p.c.Patm, p.meas);
    EXPECT_TRUE(r.ok) << r.error;
    p.m_prop = propellant_mass(p.c);
    return p;
}

const double a1 = 1.0e-4, n1 = 0.32;

// Two throats, a and n fitted from a guess 30 % off; the profile on 9
// points. With independent noise and a model close to linear over the
// interval, the likelihood-ratio interval is the Jacobian's +-1.96 sigma: each
// half lies within a third of it (the objective is not quite quadratic).
TEST(FitProfile, LowestAtTheFittedValueAndTheIntervalHoldsTheTruth) {
    std::vector<fit_pair> pairs;
    pairs.push_back(pair_of(motor(0.008, 1.3 * a1, 0.3, "M8"), firing_of(motor(0.008, a1, n1, "M8"), 51)));
    pairs.push_back(pair_of(motor(0.0065, 1.3 * a1, 0.3, "M65"), firing_of(motor(0.0065, a1, n1, "M65"), 52)));
    std::string e;
    fit_setup f = fit_setup_of(pairs, "a,n", e);
    ASSERT_TRUE(e.empty()) << e;
    f.starts = 2;
    const fit_result r = run_fit(pairs, f, nullptr);
    ASSERT_TRUE(r.u.ok && r.u.identifiable);
    const profile_result pr = profile(pairs, f, r, nullptr, 9);
    ASSERT_TRUE(pr.ok);
    ASSERT_EQ(pr.values.size(), 2u);
    EXPECT_FALSE(pr.below_fit);
    EXPECT_NEAR(pr.threshold, chi2_1_95 * r.objective_end / static_cast<double>(r.u.m - 2), 1e-18);
    const double truth[2] = {a1, n1};
    for (std::size_t i = 0; i < 2; ++i) {
        const value_profile& vp = pr.values[i];
        ASSERT_EQ(vp.x.size(), 9u);
        EXPECT_EQ(vp.x[4], r.value[i]);
        EXPECT_EQ(vp.lowest, 4u) << f.params[i].name;
        EXPECT_FALSE(vp.lo_open || vp.hi_open || vp.lo_at_bound || vp.hi_at_bound) << f.params[i].name;
        EXPECT_LT(vp.ci.lo, truth[i]) << f.params[i].name;
        EXPECT_GT(vp.ci.hi, truth[i]) << f.params[i].name;
        const double wald = 1.959964 * r.u.sigma[i];
        EXPECT_NEAR(r.value[i] - vp.ci.lo, wald, wald / 3) << f.params[i].name;
        EXPECT_NEAR(vp.ci.hi - r.value[i], wald, wald / 3) << f.params[i].name;
    }
}

// The grid is clipped to a value's bounds, with the fitted value kept as
// its middle point: Et fitted at 0.99 with a sigma of 0.01 spans 0.95 below
// (2 w = 4 sigma) and stops at the upper bound 1.0 above, in five steps of 0.002.
TEST(FitProfile, TheGridStopsAtTheBound) {
    fit_setup f;
    f.params.push_back({param_kind::Et, 0, 0.95, 0.3, 1.0, "Et"});
    fit_result r;
    r.value = {0.99};
    r.u.ok = r.u.identifiable = true;
    r.u.sigma = {0.01};
    const std::vector<double> x = profile_grid(f, r, nullptr, 0, 11);
    ASSERT_EQ(x.size(), 11u);
    EXPECT_EQ(x[5], 0.99);
    EXPECT_EQ(x.back(), 1.0);
    EXPECT_NEAR(x.front(), 0.95, 1e-15);
    EXPECT_NEAR(x[6], 0.992, 1e-15);
    // On the bound itself: only the side below, the fitted value last.
    r.value = {1.0};
    const std::vector<double> y = profile_grid(f, r, nullptr, 0, 11);
    ASSERT_EQ(y.size(), 6u);
    EXPECT_EQ(y.back(), 1.0);
    EXPECT_NEAR(y.front(), 0.96, 1e-15);
}

// The grid points run on any number of threads, each into its own place:
// --jobs 1 and --jobs 8 give the same report, standard output and chart data.
TEST(FitProfile, SameBytesForOneThreadOrEight) {
    workdir w(motor(0.008, 1.3 * a1, 0.3, "M8"));
    write_text(w.path / "ensaio.csv", firing_of(motor(0.008, a1, n1, "M8"), 53));
    std::string reports[2], outs[2], data[2];
    const char* jobs[2] = {"1", "8"};
    for (int i = 0; i < 2; ++i) {
        const run_result r = run_program(fit_exe, w.path, {"--fit", "a,n", "--starts", "2", "--jobs", jobs[i], "--bootstrap", "4",
                                                          "--profile", "--profile-points", "5", "--thrust", "2", "--pressure", "3",
                                                          "casos/caso.txt", "ensaio.csv"});
        ASSERT_TRUE(r.status == 0 || r.status == 3) << r.err;
        reports[i] = read_bytes(w.path / "output" / "M8_ajuste.txt");
        data[i] = read_bytes(w.path / "output" / "M8_perfil_n.txt");
        outs[i] = r.out;
    }
    EXPECT_EQ(reports[0], reports[1]);
    EXPECT_EQ(outs[0], outs[1]);
    EXPECT_EQ(data[0], data[1]);
    EXPECT_NE(reports[0].find("::: PERFIL DO OBJETIVO: OS TR\xCAS INTERVALOS :::"), std::string::npos) << reports[0];
    EXPECT_NE(outs[0].find(" (block bootstrap); profile 95 % "), std::string::npos) << outs[0];
    EXPECT_EQ(data[0].rfind("# n objetivo aumento/s2 parabola_jacobiano\n", 0), 0u);
    const std::string script = read_bytes(w.path / "output" / "M8_perfil_a.gnu");
    EXPECT_NE(script.find(" set out './output/M8_perfil_a.png'\n"), std::string::npos) << script;
    // Without --fit there is nothing to profile.
    const run_result bad = run_program(fit_exe, w.path, {"--profile", "casos/caso.txt", "ensaio.csv"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "queima-fit: error: --profile needs --fit: it profiles the objective of the values fitted\n");
}

// Regression: the report's line of a value at its bound wrote the value and
// the bound with a width of 0, that is not at all: "Et terminou no limite
// (, limite inferior ): ...".
TEST(FitReport, TheBoundLineGivesTheValueAndTheBound) {
    std::vector<fit_pair> pairs;
    pairs.push_back(pair_of(motor(0.008, a1, n1, "M8"), firing_of(motor(0.008, a1, n1, "M8"), 54)));
    std::string e;
    const fit_setup f = fit_setup_of(pairs, "a,Et", e);
    ASSERT_TRUE(e.empty()) << e;
    fit_result r;
    r.start = {a1, 0.95};
    r.value = {a1, 0.3};
    r.stop = "converged";
    const sim_run s = simulate(pairs[0].c, pairs[0].m_prop);
    std::vector<pair_view> views(1);
    views[0] = {&pairs[0], &s, compare(pairs[0], s), &s, compare(pairs[0], s)};
    const std::string text = fit_report_text(pairs, f, r, views);
    EXPECT_NE(text.find("ATEN\xC7\xC3O: Et terminou no limite (3.0000E-01, limite inferior 3.0000E-01): o modelo n\xE3o acompanha"),
              std::string::npos)
        << text;
}

// Three firings at three throats, a and n fitted; each held out in turn is
// predicted from the other two with its own Cd: its measured impulse lies
// inside the bootstrap interval of the prediction (as the firing would
// measure it), and the report's table has one row per firing. One start and
// 20 resamples per fold keep it short.
TEST(FitCrossValidation, EachFiringHeldOutIsPredictedWithinItsInterval) {
    workdir w(motor(0.008, 1.3 * a1, 0.3, "M8"));
    write_text(w.path / "casos" / "m7.txt", motor(0.007, 1.3 * a1, 0.3, "M7"));
    write_text(w.path / "casos" / "m65.txt", motor(0.0065, 1.3 * a1, 0.3, "M65"));
    write_text(w.path / "e8.csv", firing_of(motor(0.008, a1, n1, "M8"), 41));
    write_text(w.path / "e7.csv", firing_of(motor(0.007, a1, n1, "M7"), 42));
    write_text(w.path / "e65.csv", firing_of(motor(0.0065, a1, n1, "M65"), 43));
    const std::vector<std::string> args = {"--no-charts", "--fit", "a,n", "--starts", "1", "--bootstrap", "20", "--cross-validate",
                                           "--thrust", "2", "--pressure", "3", "casos/caso.txt", "e8.csv", "casos/m7.txt",
                                           "e7.csv", "casos/m65.txt", "e65.csv"};
    const run_result r = run_program(fit_exe, w.path, args);
    ASSERT_TRUE(r.status == 0 || r.status == 3) << r.err;
    const std::string ajuste = read_bytes(w.path / "output" / "M8_ajuste.txt");
    const std::size_t section = ajuste.find("::: VALIDA\xC7\xC3O CRUZADA :::");
    ASSERT_NE(section, std::string::npos) << ajuste;
    for (const char* firing : {"e8.csv", "e7.csv", "e65.csv"}) {
        const std::string head = std::string("queima-fit: cross-validation: ") + firing
                                 + " predicted from the other 2 pairs with its case's own Cd: impulse measured ";
        const std::size_t at = r.out.find(head);
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(head, at + 1), std::string::npos) << firing << " twice";
        const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
        double m = 0, p = 0, lo = 0, hi = 0;
        ASSERT_EQ(std::sscanf(line.c_str() + head.size() - std::string(" measured ").size(),
                              " measured %lf, predicted %lf (95 %% %lf to %lf)", &m, &p, &lo, &hi),
                  4)
            << line;
        EXPECT_LE(lo, m) << line;
        EXPECT_GE(hi, m) << line;
        EXPECT_NE(line.find("; inside its interval: impulse yes, peak pressure "), std::string::npos) << line;
        // One row of the table per firing: its file name padded to the
        // header's "Ensaio fora do ajuste", then the figures.
        const std::string row = "\n" + std::string(firing) + std::string(21 - std::string(firing).size(), ' ') + "= ";
        const std::size_t rat = ajuste.find(row, section);
        EXPECT_NE(rat, std::string::npos) << firing << "\n" << ajuste.substr(section);
        EXPECT_EQ(ajuste.find(row, rat + 1), std::string::npos) << firing;
    }
    EXPECT_NE(ajuste.find("Medido dentro do IC 95% da previs\xE3o: impulso 3 de 3, ", section), std::string::npos)
        << ajuste.substr(section);
    // One pair cannot be held out from itself, and the two holdings do not mix.
    run_result bad = run_program(fit_exe, w.path, {"--fit", "a", "--cross-validate", "casos/caso.txt", "e8.csv"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "queima-fit: error: --cross-validate needs at least two pairs: each is predicted from the others\n");
    bad = run_program(fit_exe, w.path, {"--fit", "a", "--cross-validate", "--hold-out", "e7.csv", "casos/caso.txt", "e8.csv",
                                        "casos/m7.txt", "e7.csv"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "queima-fit: error: --cross-validate holds out each pair in turn: it takes no --hold-out\n");
}

}  // namespace

#else

TEST(FitProfile, NeedsNLopt) { GTEST_SKIP() << "queima-fit is not built: NLopt's C++ interface (libnlopt-cxx-dev) was not found"; }

#endif
