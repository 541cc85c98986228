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

}  // namespace

#else

TEST(FitProfile, NeedsNLopt) { GTEST_SKIP() << "queima-fit is not built: NLopt's C++ interface (libnlopt-cxx-dev) was not found"; }

#endif
