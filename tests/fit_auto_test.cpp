// queima-fit --fit auto: the choice of the model by the Bayesian information
// criterion on synthetic firings of known physics (erosive burning and flame
// spread kept, throat erosion rejected, each value back inside its bootstrap
// interval), Et alone on a thrust-only firing, and the same bytes for any
// number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ballistics/finish_run.h"
#include "support/test_support.h"

#if QUEIMA_HAVE_FIT

#include "fit/bootstrap.h"
#include "fit/firing.h"
#include "fit/fit.h"
#include "fit/fit_auto.h"
#include "fit/synthesize.h"
#include "input/case_reader.h"
#include "report/number_text.h"
#include "report/summary.h"

namespace {

const std::string fit_exe = QUEIMA_FIT_EXE;

fit_pair pair_of(const std::string& case_text, const std::string& firing_text, bool with_thrust, bool with_pressure,
                 const std::string& name) {
    fit_pair p;
    p.case_path = name + ".txt";
    p.firing_path = name + ".csv";
    p.case_text = case_text;
    EXPECT_TRUE(parse_case(case_text, p.case_path, p.c).ok);
    if (with_pressure) p.opts.pressure_col = "3";
    if (with_thrust) p.opts.thrust_col = "2";
    const read_result r = parse_firing(firing_text, p.firing_path, p.opts, p.c.Patm, p.meas);
    EXPECT_TRUE(r.ok) << r.error;
    p.m_prop = propellant_mass(p.c);
    return p;
}

// A synthetic firing of `truth` at 1 kHz, 2 % noise correlated over `tau`
// seconds, made with the bracketed solver as the fit runs.
std::string firing_of(const std::string& truth, uint64_t seed, double tau) {
    case_input c;
    EXPECT_TRUE(parse_case(truth, "t", c).ok);
    c.solver = solver_kind::bracketed;
    const sim_run s = simulate(c, propellant_mass(c));
    EXPECT_TRUE(s.ok) << s.error;
    return synthetic_firing_text(c, "t", s, 1000, 2, seed, tau);
}

std::string num(double v) { return free_form(v); }

// The example's tube (type 2: a port along the axis), dt 2 ms, 5 stations.
std::string tube(double Dt, double a, double n, const std::string& title) {
    return example_with({{1, "'" + title + "'"}, {2, num(Dt)}, {13, num(a)}, {14, num(n)}, {16, "0.002"}}) + "+stations 5\n";
}

// The criterion by hand: n_eff ln J + k ln n_eff.
TEST(FitAuto, InformationCriterionByHand) {
    EXPECT_NEAR(information_criterion(0.01, 5, 100.0), 100 * std::log(0.01) + 5 * std::log(100.0), 1e-9);
    // One more value must buy a fall of J by the factor n_eff^(-1/n_eff).
    const double J = 0.01, n_eff = 200;
    EXPECT_LT(information_criterion(J * std::pow(n_eff, -1 / n_eff) * 0.999, 6, n_eff), information_criterion(J, 5, n_eff));
    EXPECT_GT(information_criterion(J * std::pow(n_eff, -1 / n_eff) * 1.001, 6, n_eff), information_criterion(J, 5, n_eff));
}

std::size_t index_of(const fit_setup& f, const std::string& name) {
    for (std::size_t i = 0; i < f.params.size(); ++i)
        if (f.params[i].name == name) return i;
    ADD_FAILURE() << "no value " << name;
    return 0;
}

// Two throats of a tube fired with erosive burning (alpha 2e-5) and flame
// spread (10 m/s along the 0.2 m grain), noise of 2 % correlated over 20 ms.
// The designer's cases have neither line and guess a 10 % high: auto
// switches each effect on, keeps both and rejects throat erosion, and the
// values fitted (a, n, Et, both Cd, alpha, both spread speeds) lie inside
// their 95 % bootstrap intervals, all but at most one, which misses by
// little (on the build with the program's own pow and log10, alpha: its
// different last bits end the fit at 1.908e-5, the interval at 1.975e-5). Regression: a search by the simplex alone
// stopped on a step of the objective along the valley of a against alpha
// (the erosive model at 3.6e-3 where the truth gives 1.5e-3), kept erosive
// burning without flame spread and ended at a = 1.38e-4; and the
// percentile intervals of refits, in blocks of one correlation length,
// left alpha and the spread speeds out. Fewer starts (4) than the default,
// to keep the test short; the default 200 resamples, as the interval's ends
// are its 2.5 % and 97.5 % quantiles (with 40, an end moved by a tenth of
// the interval between draws).
TEST(FitAuto, KeepsErosiveBurningAndFlameSpreadAndRejectsThroatErosion) {
    const double a = 1.0e-4, n = 0.32, alpha = 2e-5, v_spread = 10;
    const std::string effects = "+erosive " + num(alpha) + "\n+ignition 0 " + num(v_spread) + "\n";
    std::vector<fit_pair> pairs;
    pairs.push_back(pair_of(tube(0.008, 1.1e-4, n, "T8"), firing_of(tube(0.008, a, n, "T8") + effects, 81, 0.020), true, true, "t8"));
    pairs.push_back(pair_of(tube(0.0065, 1.1e-4, n, "T65"), firing_of(tube(0.0065, a, n, "T65") + effects, 82, 0.020), true, true, "t65"));
    fit_setup options;
    options.starts = 4;
    const auto_result chosen = fit_auto(pairs, options, nullptr);
    ASSERT_TRUE(chosen.error.empty()) << chosen.error;
    ASSERT_EQ(chosen.models.size(), 5u);
    EXPECT_EQ(chosen.models[0].list, "a,n,Et,Cd");
    EXPECT_EQ(chosen.models[1].list, "a,n,Et,Cd,alpha");
    EXPECT_TRUE(chosen.models[1].kept);
    EXPECT_EQ(chosen.models[2].list, "a,n,Et,Cd,alpha,v_spread");
    EXPECT_TRUE(chosen.models[2].kept);
    EXPECT_EQ(chosen.models[3].list, "a,n,Et,Cd,alpha,v_spread,throat_erosion");
    EXPECT_TRUE(chosen.models[3].tried);
    EXPECT_FALSE(chosen.models[3].kept) << chosen.models[3].criterion << " against " << chosen.models[2].criterion;
    EXPECT_FALSE(chosen.models[4].tried);
    EXPECT_EQ(chosen.models[4].why, "t8.txt gives no grain temperature (+grain_temperature)");
    // The residuals of the first model, whose missing physics they carry,
    // are correlated over at least 10 samples (the noise alone: 20).
    for (std::size_t L : chosen.corr_length) EXPECT_GE(L, 10u);
    // The cases now carry the effects, their stations kept.
    EXPECT_EQ(chosen.switched_on, (std::vector<std::string>{"+erosive", "+ignition"}));
    EXPECT_NE(chosen.pairs[0].case_text.find("\n+stations 5\n+erosive 1e-06\n+ignition 0 20\n"), std::string::npos);

    const fit_setup& f = chosen.setup;
    const fit_result r = run_fit(chosen.pairs, f, nullptr);
    const bootstrap_result b = bootstrap(chosen.pairs, f, r.value, 200);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.failed, 0);
    const std::pair<std::string, double> truth[] = {{"a", a},         {"n", n},         {"Et", 0.95},
                                                    {"Cd[1]", 0.95},   {"Cd[2]", 0.95},  {"alpha", alpha},
                                                    {"v_spread[1]", v_spread}, {"v_spread[2]", v_spread}};
    ASSERT_EQ(f.params.size(), std::size(truth));
    // Eight honest 95 % intervals all hold the truth only 66 % of the time
    // (0.95^8); two or more miss it 6 % of the time. So at most one may
    // miss, and not by far: within half its interval's width.
    std::string missed;
    for (const auto& [name, value] : truth) {
        const std::size_t i = index_of(f, name);
        const interval& ci = b.value[i];
        if (value >= ci.lo && value <= ci.hi) continue;
        missed += " " + name + " (fitted " + num(r.value[i]) + ", interval " + num(ci.lo) + " to " + num(ci.hi) + ")";
        EXPECT_LE(std::max(ci.lo - value, value - ci.hi), 0.5 * (ci.hi - ci.lo)) << name;
    }
    EXPECT_LE(std::count(missed.begin(), missed.end(), '('), 1) << "out of their intervals:" << missed;
    EXPECT_NEAR(r.value[index_of(f, "alpha")], alpha, 0.15 * alpha);
}

// A held-out firing of a case without erosive burning, after a fit that
// kept it: its case gets the setting, so that the fitted alpha reaches the
// prediction; its stations stay its own, and a case of one station gets 10.
TEST(FitAuto, AHeldOutCaseGetsTheKeptErosiveBurning) {
    auto_result a;
    a.switched_on = {"+ignition", "+erosive"};
    const std::string firing = firing_of(tube(0.008, 1e-4, 0.32, "H"), 95, 0);
    const fit_pair h = held_out_for(pair_of(tube(0.008, 1e-4, 0.32, "H"), firing, true, true, "h"), a);
    EXPECT_TRUE(h.c.erosive);
    EXPECT_EQ(h.c.erosive_alpha, 1e-6);
    EXPECT_EQ(h.c.stations, 5);
    EXPECT_FALSE(h.c.ignition);   // a per-case effect: the held-out case's own
    EXPECT_NE(h.case_text.find("\n+stations 5\n+erosive 1e-06\n"), std::string::npos);
    const std::string one = example_with({{1, "'H1'"}, {16, "0.002"}});
    const fit_pair h1 = held_out_for(pair_of(one, firing, true, true, "h1"), a);
    EXPECT_EQ(h1.c.stations, auto_stations);
    EXPECT_NE(h1.case_text.find("\n+stations 10\n+erosive 1e-06\n"), std::string::npos);
}

// A thrust-only firing: Et and Cd move the curve together, so auto fits Et
// and not Cd; on a solid cylinder burning outside (type 5: no axial
// stations) erosive burning and flame spread are not tried. One thread or
// eight give the same bytes.
TEST(FitAuto, ThrustOnlyFitsEtNotCdAndTheSameBytesForOneThreadOrEight) {
    workdir w(example_with({{1, "'C8'"}, {6, "5"}, {13, "1.3E-4"}, {14, "0.30"}, {16, "0.002"}}));
    write_text(w.path / "ensaio.csv", firing_of(example_with({{1, "'C8'"}, {6, "5"}, {16, "0.002"}}), 91, 0));
    std::string reports[2], outs[2];
    const char* jobs[2] = {"1", "8"};
    for (int i = 0; i < 2; ++i) {
        const run_result r = run_program(fit_exe, w.path, {"--no-charts", "--fit", "auto", "--starts", "3", "--jobs", jobs[i],
                                                          "--bootstrap", "4", "--thrust", "2", "casos/caso.txt", "ensaio.csv"});
        ASSERT_TRUE(r.status == 0 || r.status == 3) << r.err;
        reports[i] = read_bytes(w.path / "output" / "C8_ajuste.txt");
        outs[i] = r.out;
    }
    EXPECT_EQ(reports[0], reports[1]);
    EXPECT_EQ(outs[0], outs[1]);
    EXPECT_NE(outs[0].find("queima-fit: model a,n,Et: RMS "), std::string::npos) << outs[0];
    EXPECT_NE(outs[0].find("queima-fit: model + alpha (+erosive): not tried: grain type 5 of casos/caso.txt takes no axial stations\n"),
              std::string::npos) << outs[0];
    EXPECT_NE(outs[0].find("queima-fit: model + throat_erosion (+throat_erosion): RMS "), std::string::npos);
    EXPECT_NE(outs[0].find("queima-fit: Et = "), std::string::npos);
    EXPECT_EQ(outs[0].find("queima-fit: Cd"), std::string::npos);
    EXPECT_NE(reports[0].find("::: MODELOS TENTADOS (--fit auto) :::"), std::string::npos);
}

}  // namespace

#else

TEST(FitAuto, NeedsNLopt) { GTEST_SKIP() << "queima-fit is not built: NLopt's C++ interface (libnlopt-cxx-dev) was not found"; }

#endif
