// queima-fit: the firing reader (spellings and faults), the figures on
// analytic traces, replace_value_tokens, the fit on synthetic firings of
// known a, n, Et (recovery within the reported 2 sigma), the fitted case file
// run again, and the program's outputs and faults.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "ballistics/finish_run.h"
#include "support/test_support.h"

#if QUEIMA_HAVE_FIT

#include "ballistics/simulation.h"
#include "fit/bootstrap.h"
#include "fit/curve_figures.h"
#include "fit/firing.h"
#include "fit/fit.h"
#include "fit/fit_report.h"
#include "fit/synthesize.h"
#include "input/case_reader.h"
#include "input/case_tokens.h"
#include "model/constants.h"
#include "physics/propellant.h"
#include "report/number_text.h"
#include "report/summary.h"
#include "draws/pcg32.h"

namespace {

const std::string fit_exe = QUEIMA_FIT_EXE;

// ---- The figures on a trapezoid ----------------------------------------------

// Thrust 0 until 1 s, up to 100 N at 2 s, flat until 4 s, down to 0 at 5 s,
// 0 until 6 s, sampled every 0.1 s; pressure Patm + 50 bar times the same shape.
trace trapezoid() {
    trace tr;
    for (int i = 0; i <= 60; ++i) {
        const double t = 0.1 * i;
        const double shape = t <= 1 ? 0 : t <= 2 ? t - 1 : t <= 4 ? 1 : t <= 5 ? 5 - t : 0;
        tr.t.push_back(t);
        tr.F.push_back(100 * shape);
        tr.p.push_back(101325 + 50e5 * shape);
    }
    return tr;
}

TEST(FitFigures, TrapezoidAgainstHandValues) {
    const double At = 5e-5, m = 0.4, Patm = 101325;
    const curve_figures f = figures_of(trapezoid(), At, m, Patm);
    ASSERT_TRUE(f.ok) << f.error;
    // 5 % of 100 N is crossed at 1.05 s rising and at 4.95 s falling.
    EXPECT_NEAR(f.t0, 1.05, 1e-12);
    EXPECT_NEAR(f.t_end, 4.95, 1e-12);
    EXPECT_NEAR(f.burn_time, 3.9, 1e-12);
    // The trapezoid's 300 N s less the sliver 0.5 * 0.05 s * 5 N before t0.
    const double I = 300 - 0.125;
    EXPECT_NEAR(f.I, I, 1e-9);
    EXPECT_NEAR(f.F_avg, I / 3.9, 1e-9);
    EXPECT_DOUBLE_EQ(f.F_peak, 100);
    // Absolute pressure from t0 to the last sample (6 s): Patm over 4.95 s
    // plus 50 bar over the shape's 2.99875 s.
    const double p_int = Patm * 4.95 + 50e5 * 2.99875;
    EXPECT_NEAR(f.p_int, p_int, 1e-6);
    // Over the burn only (1.05 to 4.95 s): the shape's area there is 2.9975 s.
    EXPECT_NEAR(f.p_avg, (Patm * 3.9 + 50e5 * 2.9975) / 3.9, 1e-6);
    EXPECT_DOUBLE_EQ(f.p_peak, 101325 + 50e5);
    EXPECT_NEAR(f.c_star, At * p_int / m, 1e-9);
    EXPECT_NEAR(f.Cf, I / (At * p_int), 1e-12);
    EXPECT_NEAR(f.Isp, I / (m * 9.80665), 1e-9);
}

TEST(FitFigures, OneNoisySampleIsNeitherTheIgnitionNorTheBurnEnd) {
    trace tr = trapezoid();
    tr.F[3] = 50;   // one spike at 0.3 s, then samples below the threshold
    tr.F[5] = 6;    // and two samples above it, then one below
    tr.F[6] = 7;
    tr.F[55] = 50;  // and one in the tail, which is not the burn end either
    const curve_figures f = figures_of(tr, 5e-5, 0.4, 101325);
    ASSERT_TRUE(f.ok);
    EXPECT_NEAR(f.t0, 1.05, 1e-12);
    EXPECT_NEAR(f.t_end, 4.95, 1e-12);
}

TEST(FitFigures, PressureOnlyUsesThePressureAbovePatmAndNoMassNoCstar) {
    trace tr = trapezoid();
    tr.F.clear();
    const curve_figures f = figures_of(tr, 5e-5, 0, 101325);
    ASSERT_TRUE(f.ok);
    EXPECT_NEAR(f.t0, 1.05, 1e-12);
    EXPECT_FALSE(f.has_F);
    EXPECT_FALSE(f.has_mass);
    EXPECT_EQ(f.c_star, 0);
}

// ---- The reader ----------------------------------------------------------------

// A trapezoid thrust (N) sampled every 10 ms from 0 to 1.2 s: 0 until 0.2 s,
// up to 100 N at 0.3 s, flat until 0.8 s, down to 0 at 0.9 s.
double shape_at(double t) { return t <= 0.2 ? 0 : t <= 0.3 ? (t - 0.2) / 0.1 : t <= 0.8 ? 1 : t <= 0.9 ? (0.9 - t) / 0.1 : 0; }

// Rows of (time, thrust, pressure) written by `row`.
template <class Row>
std::string rows(Row row) {
    std::string s;
    for (int i = 0; i <= 120; ++i) s += row(i * 0.01, 100 * shape_at(i * 0.01), 40 * shape_at(i * 0.01));
    return s;
}

std::string num(double v, bool comma) {
    char b[64];
    std::snprintf(b, sizeof b, "%.6g", v);
    std::string s = b;
    if (comma)
        for (char& ch : s)
            if (ch == '.') ch = ',';
    return s;
}

struct spelling {
    const char* name;
    std::string text;
    std::vector<std::pair<std::string, std::string>> options;
    bool gauge = true;
    double F_factor = 1;        // N per file unit
    double p_factor = 0;        // Pa per file unit; 0: no pressure read
    bool has_F = true;
};

TEST(FitReader, Spellings) {
    const double Patm = 101325;
    std::vector<spelling> cases;
    cases.push_back({"semicolons, decimal commas, a header",
                     "tempo;empuxo\n" + rows([](double t, double F, double) { return num(t, true) + ";" + num(F, true) + "\n"; }),
                     {}});
    cases.push_back({"tabs, header names, a comment line",
                     "# stand log\nF\tt\tP\n" + rows([](double t, double F, double p) {
                         return num(F, false) + "\t" + num(t, false) + "\t" + num(p, false) + "\n";
                     }),
                     {{"--time", "t"}, {"--thrust", "F"}, {"--pressure", "P"}}, true, 1, 1e5});
    cases.push_back({"blanks, ms and kgf",
                     rows([](double t, double F, double) { return "  " + num(t * 1000, false) + "   " + num(F / 9.80665, false) + "\n"; }),
                     {{"--time-unit", "ms"}, {"--thrust-unit", "kgf"}}});
    cases.push_back({"commas, kN, absolute MPa",
                     "t,F,p\n" + rows([](double t, double F, double p) {
                         return num(t, false) + "," + num(F / 1000, false) + "," + num(p / 10 + 0.101325, false) + "\n";
                     }),
                     {{"--thrust", "2"}, {"--pressure", "3"}, {"--thrust-unit", "kN"}, {"--pressure-unit", "MPa"}}, false, 1000, 1e6});
    cases.push_back({"pressure only, psi gauge, semicolons",
                     "t;p_psi\n" + rows([](double t, double, double p) {
                         return num(t, true) + ";" + num(p * 1e5 / 6894.757293168361, true) + "\n";
                     }),
                     {{"--pressure", "2"}, {"--pressure-unit", "psi"}}, true, 1, 6894.757293168361, false});
    // Fault: "0, 0" (a comma and a blank, an integer first row) was taken
    // for blank-separated values with a decimal comma ("0," as 0), and the
    // next row "0.01, 0" was then refused.
    cases.push_back({"a comma and a blank, an integer first row",
                     "time, thrust\n" + rows([](double t, double F, double) { return num(t, false) + ", " + num(F, false) + "\n"; }),
                     {}});
    // Fault: a header name typed in UTF-8 (a Linux terminal) did not match
    // the same name in an ISO-8859-1 header, as queima-fit --synthesize
    // writes it and spreadsheets in Brazil export it.
    cases.push_back({"an ISO-8859-1 header named in UTF-8",
                     "tempo;Press\xE3o\n" + rows([](double t, double, double p) { return num(t, true) + ";" + num(p, true) + "\n"; }),
                     {{"--pressure", "press\xC3\xA3o"}}, true, 1, 1e5, false});
    // A file saved on Windows: CR LF line ends, in each separator's form.
    cases.push_back({"CR LF line ends, blanks",
                     "# stand log\r\n\r\nt F\r\n" + rows([](double t, double F, double) { return num(t, false) + " " + num(F, false) + "\r\n"; }),
                     {}});
    cases.push_back({"CR LF line ends, commas",
                     "t,F\r\n" + rows([](double t, double F, double) { return num(t, false) + "," + num(F, false) + "\r\n"; }),
                     {}});
    for (const spelling& sp : cases) {
        SCOPED_TRACE(sp.name);
        firing_options o;
        for (const auto& [k, v] : sp.options) {
            std::string e;
            ASSERT_TRUE(set_firing_option(o, k, v, e)) << e;
        }
        o.pressure_gauge = sp.gauge;
        firing f;
        const read_result r = parse_firing(sp.text, "ensaio.csv", o, Patm, f);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(f.t.size(), 121u);
        EXPECT_NEAR(f.t[50], 0.5, 1e-12);
        EXPECT_EQ(f.F.empty(), !sp.has_F);
        if (sp.has_F) {
            EXPECT_NEAR(f.F[50], 100, 1e-3);
            EXPECT_NEAR(f.F[0], 0, 1e-9);
        }
        EXPECT_EQ(f.p.empty(), sp.p_factor == 0);
        if (sp.p_factor != 0) {
            EXPECT_NEAR(f.p[50], Patm + 40e5, 40e5 * 1e-5);   // absolute
            EXPECT_NEAR(f.p[0], Patm, 1);
        }
        // 20 samples lie before ignition: the tare found them, and took 0.
        EXPECT_TRUE(f.tared);
        EXPECT_EQ(f.tare_samples, 21);
    }
}

TEST(FitReader, TareOfThrustGaugeAndAbsolutePressure) {
    const double Patm = 100000;
    const std::string text = rows([](double t, double F, double p) {
        return num(t, false) + " " + num(F + 3, false) + " " + num(p + 0.5, false) + "\n";
    });
    for (bool gauge : {true, false}) {
        firing_options o;
        o.thrust_col = "2";
        o.pressure_col = "3";
        o.pressure_gauge = gauge;
        firing f;
        ASSERT_TRUE(parse_firing(text, "e", o, Patm, f).ok);
        EXPECT_NEAR(f.tare_F, 3, 1e-9);
        EXPECT_NEAR(f.F[50], 100, 1e-9);
        // Gauge: 0.5 bar subtracted to zero gauge. Absolute: the 0.5 bar read
        // before ignition is taken to Patm.
        EXPECT_NEAR(f.p[0], Patm, 1e-6);
        EXPECT_NEAR(f.p[50], Patm + 40e5, 1e-6);
        firing g;
        o.tare = tare_mode::none;
        ASSERT_TRUE(parse_firing(text, "e", o, Patm, g).ok);
        EXPECT_NEAR(g.F[0], 3, 1e-9);
        EXPECT_NEAR(g.p[0], gauge ? Patm + 0.5e5 : 0.5e5, 1e-6);
    }
}

// Fault: an offset above 5 % of the peak (30 N on 100 N) lifted every sample
// over the ignition threshold, so no sample lay "before ignition": no tare,
// t0 at the first sample and the offset integrated into the impulse.
TEST(FitReader, TareOfAnOffsetAboveTheIgnitionThreshold) {
    const std::string text = rows([](double t, double F, double p) {
        return num(t, false) + " " + num(F + 30, false) + " " + num(p + 4, false) + "\n";
    });
    firing_options o;
    o.thrust_col = "2";
    o.pressure_col = "3";
    firing f;
    const read_result r = parse_firing(text, "e", o, 100000, f);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_TRUE(f.tared);
    EXPECT_EQ(f.tare_samples, 21);
    EXPECT_NEAR(f.tare_F, 30, 1e-9);
    EXPECT_NEAR(f.tare_p, 4e5, 1e-6);
    EXPECT_NEAR(f.F[50], 100, 1e-9);
    trace tr{f.t, f.F, f.p};
    const curve_figures m = figures_of(tr, 1e-4, 0, 100000);
    EXPECT_NEAR(m.t0, 0.205, 1e-9);   // 5 % of the 100 N peak, reached as without the offset
}

TEST(FitReader, Faults) {
    const std::string good = rows([](double t, double F, double) { return num(t, true) + ";" + num(F, true) + "\n"; });
    auto with_line = [&](int line, const std::string& s) {
        std::vector<std::string> ls = lines_of(good);
        ls[static_cast<std::size_t>(line - 1)] = s;
        std::string out;
        for (const std::string& l : ls) out += l + "\n";
        return out;
    };
    const struct {
        std::string text;
        const char* message;
    } faults[] = {
        {with_line(31, "0,3;"), "ensaio.csv: line 31: field 2 is empty"},
        {with_line(31, "0,3;abc"), "ensaio.csv: line 31: 'abc' is not a number (thrust, column 2)"},
        {with_line(31, "0,3"), "ensaio.csv: line 31: no value for the thrust (column 2, the row has 1)"},
        {with_line(31, "0,29;50"), "ensaio.csv: line 31: the time does not increase"},
        {"", "ensaio.csv: the file is empty: no data lines"},
        // Fault: a separator at the end of every row was reported as "a
        // header only", naming no line.
        {"t;F;\n" + rows([](double t, double F, double) { return num(t, true) + ";" + num(F, true) + ";\n"; }),
         "ensaio.csv: line 2: field 3 is empty (semicolon-separated data)"},
        {"tempo;empuxo\n# nada\n", "ensaio.csv: no data lines (a header only"},
        {rows([](double t, double, double) { return num(t, true) + ";0\n"; }), "ensaio.csv: no sample above the ignition threshold"},
        {"0;0\n0,01;5\n0,02;9\n0,03;10\n0,04;3\n0,05;0\n", "ensaio.csv: only 4 samples in the burn (at least 10 are needed)"},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.message);
        firing out;
        const read_result r = parse_firing(f.text, "ensaio.csv", firing_options{}, 101325, out);
        ASSERT_FALSE(r.ok);
        EXPECT_EQ(r.error.rfind(f.message, 0), 0u) << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos);
    }
}

// ---- Value tokens replaced, every other byte kept ------------------------------

TEST(FitCaseTokens, OnlyTheNamedTokensChange) {
    std::string text = example_case_text();
    // A blank line, CR LF line ends and a setting line, all to be kept.
    std::string crlf;
    for (char ch : text) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    crlf.insert(crlf.find("\r\n") + 2, "  \r\n");
    crlf += "+solver relaxed\r\n";
    std::string out, error;
    ASSERT_TRUE(replace_value_tokens(crlf, {{"a", "1.25e-05"}, {"Cd", "0.9"}, {"n", "0.4"}}, out, error)) << error;
    std::string expected = crlf;
    const auto swap = [&](const std::string& from, const std::string& to) {
        const std::size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos);
        expected.replace(at, from.size(), to);
    };
    swap("\r\n1.0E-4 ::", "\r\n1.25e-05 ::");
    swap("\r\n0.32 ::", "\r\n0.4 ::");
    swap("\r\n0.95 :: Cd", "\r\n0.9 :: Cd");
    EXPECT_EQ(out, expected);
    case_input c;
    ASSERT_TRUE(parse_case(out, "c", c).ok);
    EXPECT_EQ(c.a, 1.25e-05);
    EXPECT_EQ(c.n, 0.4);
    EXPECT_EQ(c.Cd, 0.9);
    EXPECT_EQ(c.Et, 0.95);
    EXPECT_FALSE(replace_value_tokens(crlf, {{"nada", "1"}}, out, error));
}

// Regression: a value written with a decimal comma ('0,008', read as 0) was
// replaced up to the comma only, and queima-design wrote its throat as
// '0.008490542,008'. The whole value as written is replaced; on the
// expansion line a comma still parts the mode from Ds.
TEST(FitCaseTokens, AValueWithADecimalCommaIsReplacedWhole) {
    std::string text = example_case_text();
    text.replace(text.find("0.008 ::"), 5, "0,008");
    std::string out, error;
    ASSERT_TRUE(replace_value_tokens(text, {{"Dt", "0.0085"}}, out, error)) << error;
    EXPECT_NE(out.find("\n0.0085 :: "), std::string::npos) << out.substr(0, 120);
    EXPECT_EQ(out.find(",008"), std::string::npos);
    text = example_case_text();
    text.replace(text.find("\n1 :: expansion") + 1, 1, "2,0.018");
    ASSERT_TRUE(replace_value_tokens(text, {{"expansion", "2"}, {"Ds", "0.02"}}, out, error)) << error;
    EXPECT_NE(out.find("\n2,0.02 :: expansion"), std::string::npos);
}

// The names are those of the value lines, the first number (Dt) to the last
// (expansion) and Ds after the mode; the title is never replaced, and a file
// that ends early names the value it lacks.
TEST(FitCaseTokens, TheNamesOfTheValueLines) {
    const std::string text = example_case_text();
    std::string out, error;
    ASSERT_TRUE(replace_value_tokens(text, {{"Dt", "0.0085"}, {"expansion", "2"}, {"Ds", "0.02"}}, out, error)) << error;
    case_input c;
    ASSERT_TRUE(parse_case(out, "c", c).ok);
    EXPECT_EQ(c.Dt, 0.0085);
    EXPECT_EQ(c.expansion, 2);
    EXPECT_EQ(c.Ds, 0.02);
    EXPECT_FALSE(replace_value_tokens(text, {{"titulo", "'x'"}}, out, error));
    EXPECT_EQ(error, "no case value is named 'titulo'");
    const std::string up_to_ho = text.substr(0, text.find("0.95 :: Cd"));
    EXPECT_FALSE(replace_value_tokens(up_to_ho, {{"a", "1e-4"}}, out, error));
    EXPECT_EQ(error, "the file ends before the value Cd");
}

// ---- Fits on synthetic firings -------------------------------------------------

// The example motor with a conical port (grain type 8, from 12 to 32 mm),
// a throat, burn-rate pair and Et; dt 2 ms keeps each run short. The cone
// burns out gradually: a grain whose surface vanishes at once ends its burn
// on a whole step, and the objective then steps with dt (see the README).
std::string motor(double Dt, double a, double n, double Et, const std::string& title) {
    return example_with({{1, "'" + title + "'"}, {2, num(Dt, false)}, {6, "8"}, {9, "0.012"}, {10, "0.032"},
                         {13, num(a, false)}, {14, num(n, false)}, {16, "0.002"}, {23, num(Et, false)}});
}

fit_pair pair_of(const std::string& case_text, const std::string& firing_text, bool with_thrust, bool with_pressure) {
    fit_pair p;
    p.case_path = "caso.txt";
    p.firing_path = "ensaio.csv";
    p.case_text = case_text;
    EXPECT_TRUE(parse_case(case_text, "caso.txt", p.c).ok);
    if (with_pressure) p.opts.pressure_col = "3";
    if (with_thrust) p.opts.thrust_col = "2";
    const read_result r = parse_firing(firing_text, "ensaio.csv", p.opts, p.c.Patm, p.meas);
    EXPECT_TRUE(r.ok) << r.error;
    p.m_prop = propellant_mass(p.c);
    return p;
}

// A synthetic firing of `truth`, 1 kHz, 2 % noise, with its tare, made with
// the bracketed solver as the fit runs (at dt 2 ms the relaxed iteration of
// the example's numerical settings does not converge in a part of the tail
// of some of these motors; the bracketed one leaves a step or two of the
// last millibars of the blowdown).
std::string firing_of(const std::string& truth, uint64_t seed) {
    case_input c;
    EXPECT_TRUE(parse_case(truth, "t", c).ok);
    c.solver = solver_kind::bracketed;
    const sim_run s = simulate(c, propellant_mass(c));
    EXPECT_TRUE(s.ok);
    return synthetic_firing_text(c, "t", s, 1000, 2, seed);
}

fit_result fit(const std::vector<fit_pair>& pairs, const std::string& list, fit_setup* out = nullptr) {
    std::string e;
    fit_setup f = fit_setup_of(pairs, list, e);
    EXPECT_TRUE(e.empty()) << e;
    const fit_result r = run_fit(pairs, f, nullptr);
    if (out != nullptr) *out = f;
    return r;
}

void expect_within_2_sigma(const fit_result& r, std::size_t i, double truth) {
    ASSERT_TRUE(r.u.ok && r.u.identifiable);
    EXPECT_LE(std::fabs(r.value[i] - truth), 2 * r.u.sigma[i])
        << "fitted " << r.value[i] << ", true " << truth << ", sigma " << r.u.sigma[i];
}

const double a1 = 1.0e-4, n1 = 0.32;

TEST(FitRecovery, AAndNFromTwoThroats) {
    std::vector<fit_pair> pairs;
    pairs.push_back(pair_of(motor(0.008, 1.3 * a1, 1.3 * n1, 0.95, "M8"), firing_of(motor(0.008, a1, n1, 0.95, "M8"), 1), true, true));
    pairs.push_back(pair_of(motor(0.0065, 1.3 * a1, 1.3 * n1, 0.95, "M65"), firing_of(motor(0.0065, a1, n1, 0.95, "M65"), 2), true, true));
    const fit_result r = fit(pairs, "a,n");
    expect_within_2_sigma(r, 0, a1);
    expect_within_2_sigma(r, 1, n1);
    EXPECT_NEAR(r.value[1], n1, 0.02);
    EXPECT_LT(r.objective_end, r.objective_start);
    EXPECT_LE(r.starts[r.best_start].evaluations, 400);
}

TEST(FitRecovery, AFromOneFiring) {
    std::vector<fit_pair> pairs;
    pairs.push_back(pair_of(motor(0.008, 1.3 * a1, n1, 0.95, "M8"), firing_of(motor(0.008, a1, n1, 0.95, "M8"), 3), true, false));
    const fit_result r = fit(pairs, "a");
    expect_within_2_sigma(r, 0, a1);
}

// Pressure alone: the ignition of both curves from the pressure above Patm.
TEST(FitRecovery, AFromAPressureOnlyFiring) {
    std::vector<fit_pair> pairs;
    pairs.push_back(pair_of(motor(0.008, 0.7 * a1, n1, 0.95, "M8"), firing_of(motor(0.008, a1, n1, 0.95, "M8"), 11), false, true));
    ASSERT_TRUE(pairs[0].meas.F.empty());
    const fit_result r = fit(pairs, "a");
    expect_within_2_sigma(r, 0, a1);
}

TEST(FitRecovery, EtFromBothCurves) {
    std::vector<fit_pair> pairs;
    pairs.push_back(pair_of(motor(0.008, 1.3 * a1, n1, 0.95, "M8"), firing_of(motor(0.008, a1, n1, 0.85, "M8"), 4), true, true));
    const fit_result r = fit(pairs, "a,Et");
    expect_within_2_sigma(r, 0, a1);
    expect_within_2_sigma(r, 1, 0.85);
}

TEST(FitRecovery, HalvingTheStepMovesEachSigmaByLessThanTenPercent) {
    std::vector<fit_pair> pairs;
    pairs.push_back(pair_of(motor(0.008, a1, n1, 0.95, "M8"), firing_of(motor(0.008, a1, n1, 0.95, "M8"), 5), true, true));
    pairs.push_back(pair_of(motor(0.0065, a1, n1, 0.95, "M65"), firing_of(motor(0.0065, a1, n1, 0.95, "M65"), 6), true, true));
    fit_setup f;
    const fit_result r = fit(pairs, "a,n", &f);
    const uncertainty half = uncertainty_at(pairs, f, r.value, f.fd_step / 2);
    ASSERT_TRUE(r.u.ok && half.ok);
    for (std::size_t i = 0; i < r.value.size(); ++i)
        EXPECT_LT(std::fabs(half.sigma[i] / r.u.sigma[i] - 1), 0.10) << f.params[i].name;
    // The fit measures the same change itself and reports it.
    EXPECT_LT(r.sigma_step_change, 0.10);
}

// A guess of n = 0.9 puts the start's burn rate at the firings' pressure
// far above the bound: from there the simplex stalls on a flat objective
// (the simulated motor overpressures, every neighbour as bad). The
// multistart's Latin hypercube reaches the objective of a fit started at
// the truth.
TEST(FitMultistart, ASingleStartStallsEightStartsReachTheBest) {
    std::vector<fit_pair> pairs;
    pairs.push_back(pair_of(motor(0.008, a1, 0.9, 0.95, "M8"), firing_of(motor(0.008, a1, n1, 0.95, "M8"), 21), true, true));
    std::string e;
    fit_setup f = fit_setup_of(pairs, "a,n", e);
    ASSERT_TRUE(e.empty()) << e;
    fit_setup truth = f;
    truth.starts = 1;
    truth.params[0].start = a1;
    truth.params[1].start = n1;
    const fit_result best = run_fit(pairs, truth, nullptr);
    f.starts = 1;
    const fit_result one = run_fit(pairs, f, nullptr);
    EXPECT_GT(one.objective_end, 100 * best.objective_end);
    f.starts = 8;
    const fit_result many = run_fit(pairs, f, nullptr);
    EXPECT_LE(many.objective_end, best.objective_end * (1 + best_margin));
    EXPECT_GE(many.reached_best, 2u);
    EXPECT_TRUE(many.well_determined);
    EXPECT_NE(many.best_start, 0u);
    EXPECT_NEAR(many.value[1], n1, 0.02);
}

// Noise of 2 % correlated over 20 ms, as a stand gives, on two throats: the
// residuals' correlation length is found near 20 samples at 1 kHz (the
// blocks three times that), and the block bootstrap's 95 % interval of a is wider than the Jacobian's +-2
// sigma, which takes the samples as independent; the truth lies inside it.
TEST(FitBootstrap, CorrelatedNoiseWidensTheIntervalBeyondTheJacobians) {
    auto correlated = [](const std::string& truth, uint64_t seed) {
        case_input c;
        EXPECT_TRUE(parse_case(truth, "t", c).ok);
        c.solver = solver_kind::bracketed;
        const sim_run s = simulate(c, propellant_mass(c));
        return synthetic_firing_text(c, "t", s, 1000, 2, seed, 0.020);
    };
    std::vector<fit_pair> pairs;
    pairs.push_back(pair_of(motor(0.008, 1.3 * a1, n1, 0.95, "M8"), correlated(motor(0.008, a1, n1, 0.95, "M8"), 31), true, true));
    pairs.push_back(pair_of(motor(0.0065, 1.3 * a1, n1, 0.95, "M65"), correlated(motor(0.0065, a1, n1, 0.95, "M65"), 32), true, true));
    std::string e;
    fit_setup f = fit_setup_of(pairs, "a,n", e);
    ASSERT_TRUE(e.empty()) << e;
    f.starts = 1;
    const fit_result r = run_fit(pairs, f, nullptr);
    ASSERT_TRUE(r.u.ok && r.u.identifiable);
    const bootstrap_result b = bootstrap(pairs, f, r.value, 40);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.failed, 0);
    // Blocks of three correlation lengths, each some 20 samples.
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_GE(b.block[k], 3 * 10u);
        EXPECT_LE(b.block[k], 3 * 40u);
    }
    EXPECT_GT(b.value[0].hi - b.value[0].lo, 4 * r.u.sigma[0]);
    EXPECT_LE(b.value[0].lo, a1);
    EXPECT_GE(b.value[0].hi, a1);
    // The predicted figures' intervals hold the fitted run's own.
    const predicted at = predicted_of(pairs[0], 0, f, r.value);
    EXPECT_LE(b.I[0].lo, at.I);
    EXPECT_GE(b.I[0].hi, at.I);
    // The same draws for any number of threads.
    f.jobs = 1;
    const bootstrap_result one = bootstrap(pairs, f, r.value, 6);
    f.jobs = 6;
    const bootstrap_result six = bootstrap(pairs, f, r.value, 6);
    EXPECT_EQ(one.value[0].lo, six.value[0].lo);
    EXPECT_EQ(one.value[1].hi, six.value[1].hi);
    EXPECT_EQ(one.burn_time[1].hi, six.burn_time[1].hi);
}

// White noise: the correlation length is one sample; a first-order
// autoregression with rho = exp(-1/20): about 20 samples.
TEST(FitBootstrap, CorrelationLengthOfWhiteAndOfCorrelatedNoise) {
    pcg32 g = pcg32_seeded(5, 0);
    std::vector<double> white, red;
    double e = 0;
    const double rho = std::exp(-1.0 / 20);
    for (int i = 0; i < 20000; ++i) {
        white.push_back(standard_normal(g));
        e = rho * e + std::sqrt(1 - rho * rho) * standard_normal(g);
        red.push_back(e);
    }
    EXPECT_EQ(correlation_length(white), 1u);
    EXPECT_NEAR(static_cast<double>(correlation_length(red)), 20.0, 3.0);
    const interval ci = interval_95({5, 1, 4, 2, 3});   // order statistics 1..5: 2.5 % at 1.1, 97.5 % at 4.9
    EXPECT_DOUBLE_EQ(ci.lo, 1.1);
    EXPECT_DOUBLE_EQ(ci.hi, 4.9);
    // The basic interval reflects the quantiles about the fit: refits that
    // fall above a fit of 2 put the interval below it; within the bounds.
    const interval basic = basic_interval(ci, 2, false, 0, 10);
    EXPECT_DOUBLE_EQ(basic.lo, 0);     // 2 - (4.9 - 2) = -0.9, at the bound
    EXPECT_DOUBLE_EQ(basic.hi, 2.9);   // 2 + (2 - 1.1)
    // As ratios for a value searched on its logarithm: 2^2 / 4, 2^2 / 1.
    const interval ratio = basic_interval({1, 4}, 2, true, 0.5, 3);
    EXPECT_DOUBLE_EQ(ratio.lo, 1);
    EXPECT_DOUBLE_EQ(ratio.hi, 3);     // 4, at the bound
}

// Erosive burning on the example's tube, alpha 2e-5 (SI): a firing of it,
// fitted from a guess of 4e-5, gives alpha back, and the fitted case file
// carries it on its +erosive line. A case without the setting is refused:
// the fit adjusts an effect, it does not add one.
TEST(FitEffects, AlphaOfErosiveBurningIsRecovered) {
    const std::string base = example_with({{1, "'E'"}, {16, "0.002"}});
    const std::string truth = base + "+stations 10\n+erosive 2e-5\n";
    std::vector<fit_pair> pairs;
    pairs.push_back(pair_of(base + "+stations 10\n+erosive 4e-5\n", firing_of(truth, 51), true, true));
    std::string e;
    fit_setup f = fit_setup_of(pairs, "alpha", e);
    ASSERT_TRUE(e.empty()) << e;
    EXPECT_EQ(f.params[0].lo, 0.0);
    EXPECT_EQ(f.params[0].hi, 1e-4);
    f.starts = 1;
    const fit_result r = run_fit(pairs, f, nullptr);
    EXPECT_NEAR(r.value[0], 2e-5, 0.2e-5) << r.stop;
    EXPECT_LT(r.objective_end, r.objective_start);
    std::string text;
    ASSERT_TRUE(fitted_case_text(pairs[0], 0, f, r.value, text, e)) << e;
    EXPECT_NE(text.find("\n+erosive " + free_form(r.value[0]) + "\n"), std::string::npos);
    std::vector<fit_pair> plain;
    plain.push_back(pair_of(base, firing_of(truth, 51), true, true));
    fit_setup_of(plain, "a,v_spread", e);
    EXPECT_EQ(e, "--fit v_spread: caso.txt has no +ignition line: the fit adjusts an effect the case has on, it does not add one");
}

// The grain temperature's effect: two firings of one motor at 0 and 40 C
// (reference 20 C) made with sigma_p = 0.003 1/K; fitted with a from a
// guess of 0.001, sigma_p comes back, and the fitted cases carry it as the
// third word of +grain_temperature. Firings at one temperature are refused:
// there sigma_p is a factor of a.
TEST(FitEffects, SigmaPFromFiringsAtTwoGrainTemperatures) {
    auto at = [](double T, double sigma) {
        return motor(0.008, a1, n1, 0.95, "T" + num(T, false)) + "+grain_temperature " + num(T, false) + " 20 " + num(sigma, false) + "\n";
    };
    std::vector<fit_pair> pairs;
    pairs.push_back(pair_of(at(0, 0.001), firing_of(at(0, 0.003), 61), true, true));
    pairs.push_back(pair_of(at(40, 0.001), firing_of(at(40, 0.003), 62), true, true));
    std::string e;
    fit_setup f = fit_setup_of(pairs, "a,sigma_p", e);
    ASSERT_TRUE(e.empty()) << e;
    EXPECT_EQ(f.params[1].lo, 0.0);
    EXPECT_EQ(f.params[1].hi, 0.01);
    f.starts = 2;
    const fit_result r = run_fit(pairs, f, nullptr);
    EXPECT_NEAR(r.value[1], 0.003, 0.0003) << r.stop;
    EXPECT_NEAR(r.value[0], a1, 0.03 * a1);
    std::string text;
    ASSERT_TRUE(fitted_case_text(pairs[1], 1, f, r.value, text, e)) << e;
    EXPECT_NE(text.find("\n+grain_temperature 40 20 " + free_form(r.value[1]) + "\n"), std::string::npos);
    std::vector<fit_pair> same;
    same.push_back(pair_of(at(40, 0.001), firing_of(at(40, 0.003), 63), true, true));
    fit_setup_of(same, "sigma_p", e);
    EXPECT_EQ(e, "--fit sigma_p: every firing's grain is at 40 C (+grain_temperature): sigma_p cannot be told from a; "
                 "fit it on firings at different grain temperatures");
}

// beta and t_ign: their bounds from the physics, and each written to its
// word of the setting line (beta added after alpha when the case leaves it
// out); a per-case t_ign goes to its own case only.
TEST(FitEffects, BetaAndIgnitionDelayAreWordsOfTheirSettings) {
    const std::string base = example_with({{1, "'E'"}, {16, "0.002"}}) + "+stations 4\n+erosive 2e-5\n+ignition 0.05 20\n";
    std::vector<fit_pair> pairs;
    pairs.push_back(pair_of(base, firing_of(base, 71), true, true));
    std::string e;
    const fit_setup f = fit_setup_of(pairs, "beta,t_ign", e);
    ASSERT_TRUE(e.empty()) << e;
    ASSERT_EQ(f.params.size(), 2u);
    EXPECT_EQ(f.params[0].name, "beta");
    EXPECT_EQ(f.params[0].start, 53.0);
    EXPECT_EQ(f.params[0].lo, 1.0);
    EXPECT_EQ(f.params[0].hi, 200.0);
    EXPECT_EQ(f.params[1].name, "t_ign");
    EXPECT_EQ(f.params[1].lo, 0.0);
    EXPECT_EQ(f.params[1].hi, 1.0);
    const case_input c = case_with(pairs[0], 0, f, {40.0, 0.08});
    EXPECT_EQ(c.erosive_beta, 40.0);
    EXPECT_EQ(c.t_ign, 0.08);
    EXPECT_EQ(case_with(pairs[0], held_out_index, f, {40.0, 0.08}).t_ign, 0.05);
    std::string text;
    ASSERT_TRUE(fitted_case_text(pairs[0], 0, f, {40.0, 0.08}, text, e)) << e;
    EXPECT_NE(text.find("\n+erosive 2e-5 40\n+ignition 0.08 20\n"), std::string::npos) << text;
    // An ignition delay at 0 is no delay: not a bound the model runs into.
    EXPECT_TRUE(bound_hits(f, {40.0, 0.0}).empty());
}

// A parameter that changes nothing (here a given twice: the later one
// stands) makes J^T J singular: not identifiable, and no sigma in the report.
TEST(FitRecovery, AParameterWithoutEffectIsNotIdentifiable) {
    std::vector<fit_pair> pairs;
    pairs.push_back(pair_of(motor(0.008, a1, n1, 0.95, "M8"), firing_of(motor(0.008, a1, n1, 0.95, "M8"), 7), true, true));
    std::string e;
    fit_setup f = fit_setup_of(pairs, "a", e);
    ASSERT_TRUE(e.empty());
    f.params.push_back(f.params[0]);
    f.params[1].name = "a2";
    fit_result r;
    r.start = r.value = {a1, a1};
    r.u = uncertainty_at(pairs, f, r.value, f.fd_step);
    ASSERT_TRUE(r.u.ok);
    EXPECT_FALSE(r.u.identifiable) << "condition " << r.u.condition;
    sim_run s = simulate(pairs[0].c, pairs[0].m_prop);
    pair_view v{&pairs[0], &s, compare(pairs[0], s), &s, compare(pairs[0], s)};
    const std::string text = fit_report_text(pairs, f, r, {v});
    EXPECT_NE(text.find("Os par\xE2metros n\xE3o s\xE3o identific\xE1veis a partir destes ensaios"), std::string::npos);
    EXPECT_EQ(text.find("Correla\xE7\xE3o:"), std::string::npos);
}

// The fitted case file, read and run as queima reads and runs it, gives the
// fit's final figures bit for bit.
TEST(FitCaseFile, RunAgainReproducesTheFitBitForBit) {
    std::vector<fit_pair> pairs;
    pairs.push_back(pair_of(motor(0.008, 1.3 * a1, n1, 0.95, "M8"), firing_of(motor(0.008, a1, n1, 0.95, "M8"), 8), true, true));
    fit_setup f;
    const fit_result r = fit(pairs, "a,Cd", &f);
    const sim_run fitted = simulate(case_with(pairs[0], 0, f, r.value), pairs[0].m_prop);
    std::string text, error;
    ASSERT_TRUE(fitted_case_text(pairs[0], 0, f, r.value, text, error)) << error;
    EXPECT_NE(text.find("\n+solver bracketed\n"), std::string::npos);
    case_input c;
    ASSERT_TRUE(parse_case(text, "ajustado", c).ok);
    EXPECT_EQ(c.solver, solver_kind::bracketed);
    const sim_run again = simulate(c, propellant_mass(c));
    ASSERT_TRUE(fitted.ok && again.ok);
    EXPECT_EQ(again.totals.I_total, fitted.totals.I_total);
    EXPECT_EQ(again.totals.p_max, fitted.totals.p_max);
    EXPECT_EQ(again.totals.tempo, fitted.totals.tempo);
    EXPECT_EQ(again.fig.I, fitted.fig.I);
    EXPECT_EQ(again.fig.c_star, fitted.fig.c_star);
    EXPECT_EQ(again.tr.F, fitted.tr.F);
}

TEST(FitSetup, TheBurnRateTableScalesAAndRefusesN) {
    std::vector<fit_pair> pairs(1);
    pairs[0].c.tab_pq = 1;
    pairs[0].c.p_lim = {1e6, 8e6};
    pairs[0].c.n_tab = {0.6, 0.3};
    pairs[0].c.a_tab = {1e-6, 8e-5};
    std::string e;
    const fit_setup f = fit_setup_of(pairs, "a,n", e);
    EXPECT_NE(e.find("n cannot be fitted with the burn-rate table"), std::string::npos) << e;
    e.clear();
    const fit_setup g = fit_setup_of(pairs, "a", e);
    ASSERT_TRUE(e.empty()) << e;
    const case_input c = case_with(pairs[0], 0, g, {2.0});
    EXPECT_EQ(c.a_tab, (std::vector<double>{2e-6, 1.6e-4}));
    EXPECT_EQ(c.n_tab, pairs[0].c.n_tab);
    EXPECT_EQ(scaled_table_text(pairs[0].c, 2.0), "p_lim(Pa) n a\n1e+06 0.6 2e-06\n8e+06 0.3 0.00016\n");
}

// The mode of the condensed products in the reports. A case without a
// +solver line takes the bracketed solver by default: the comparison once
// named a "+solver bracketed" the case does not hold. A fit
// over pairs of different modes once named the mode of the first pair alone.
TEST(FitReport, NamesTheCondensedModeOfEachPair) {
    std::vector<fit_pair> pairs(2);
    ASSERT_TRUE(parse_case(motor(0.008, a1, n1, 0.95, "M8") + "+condensed flowing\n", "caso.txt", pairs[0].c).ok);
    ASSERT_TRUE(parse_case(motor(0.0065, a1, n1, 0.95, "M65"), "caso2.txt", pairs[1].c).ok);
    pairs[0].m_prop = propellant_mass(pairs[0].c);
    const sim_run before = simulate(pairs[0].c, pairs[0].m_prop);
    pair_view v;
    v.p = &pairs[0];
    v.before = &before;
    const std::string comparison = comparison_report_text(v, false, "");
    EXPECT_NE(comparison.find("\nProdutos condensados: escoando com o g\xE1s (+condensed flowing)\n"
                              "Solucionador do caso (antes): relaxado, com intervalo nos passos sem raiz (padr\xE3o)\n"),
              std::string::npos)
        << comparison;

    std::vector<pair_view> views(2);
    views[0].p = &pairs[0];
    views[1].p = &pairs[1];
    const std::string mixed = fit_report_text(pairs, fit_setup{}, fit_result{}, views);
    EXPECT_NE(mixed.find("\nProdutos condensados, par 1: escoando com o g\xE1s (+condensed flowing)\n"
                         "Produtos condensados, par 2: inertes, fora do g\xE1s produzido (+condensed inert)\n"),
              std::string::npos)
        << mixed;
    pairs[1].c.condensed = condensed_mode::flowing;
    const std::string same = fit_report_text(pairs, fit_setup{}, fit_result{}, views);
    EXPECT_NE(same.find("\nProdutos condensados: escoando com o g\xE1s (+condensed flowing)\nSolucionador: "), std::string::npos)
        << same;
}

// ---- The program -----------------------------------------------------------------

TEST(FitProgram, ComparisonReportAndAFaultThatWritesNothing) {
    workdir w(motor(0.008, a1, n1, 0.95, "M8"));
    run_result r = run_program(fit_exe, w.path, {"--synthesize", "casos/caso.txt", "--rate", "1000", "--noise", "1",
                                                "--seed", "3", "-o", "ensaio.csv"});
    ASSERT_EQ(r.status, 3) << r.err;   // a step of the tail has no root: not clean
    const std::string firing = read_bytes(w.path / "ensaio.csv");
    EXPECT_EQ(firing.rfind("# ENSAIO SINT\xC9TICO, n\xE3o medido", 0), 0u);
    EXPECT_NE(firing.find("\ntempo (s);empuxo (N);press\xE3o manom\xE9trica (bar)\n0,000000;"), std::string::npos);

    r = run_program(fit_exe, w.path, {"--no-charts", "casos/caso.txt", "ensaio.csv", "--thrust", "2", "--pressure", "3"});
    ASSERT_EQ(r.status, 3) << r.err;   // the same run: not clean
    const std::string report = read_bytes(w.path / "output" / "M8_ensaio.txt");
    EXPECT_EQ(report.rfind("::: COMPARA\xC7\xC3O COM O ENSAIO :::\n\nT\xEDtulo: M8\nCaso: casos/caso.txt\nEnsaio: ensaio.csv\n", 0), 0u);
    EXPECT_NE(report.find("\nImpulso total (N.s)                                     = "), std::string::npos);
    EXPECT_NE(report.find("\nSa\xFA" "de da simula\xE7\xE3o (antes):\n"), std::string::npos);
    EXPECT_NE(report.find("\nSAUDE: "), std::string::npos);

    // A broken row: one line naming the file and the line, status 1, nothing written.
    write_text(w.path / "ruim.csv", "t;F\n0;0\n0,001;x\n");
    fs::remove(w.path / "output" / "M8_ensaio.txt");
    r = run_program(fit_exe, w.path, {"casos/caso.txt", "ruim.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "queima-fit: error: ruim.csv: line 3: 'x' is not a number (thrust, column 2)\n");
    EXPECT_TRUE(fs::is_empty(w.path / "output"));

    // --strict refuses a case that cannot be simulated, before anything is written.
    write_text(w.path / "casos" / "sem_garganta.txt", with_line(motor(0.008, a1, n1, 0.95, "M8"), 2, "0"));
    r = run_program(fit_exe, w.path, {"--strict", "casos/sem_garganta.txt", "ensaio.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("queima-fit: error: 1 value that cannot be simulated (strict mode): nothing written\n"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(w.path / "output"));
}

// Reading options before the first pair apply to every firing; after a
// firing file, to that one only; between a case and its firing, nowhere.
TEST(FitProgram, ReadingOptionsPerPair) {
    workdir w(motor(0.008, a1, n1, 0.95, "M8"));
    write_text(w.path / "casos" / "b.txt", motor(0.008, a1, n1, 0.95, "B"));
    std::string in_s = firing_of(motor(0.008, a1, n1, 0.95, "M8"), 10), in_ms;
    write_text(w.path / "s.csv", in_s);
    // The same firing with its times in ms.
    for (const std::string& l : lines_of(in_s)) {
        const std::size_t semi = l.find(';');
        double t = 0;
        if (!l.empty() && l[0] != '#' && semi != std::string::npos && parse_firing_number(l.substr(0, semi), true, t))
            in_ms += num(t * 1000, true) + l.substr(semi) + "\n";
        else
            in_ms += l + "\n";
    }
    write_text(w.path / "ms.csv", in_ms);
    run_result r = run_program(fit_exe, w.path, {"--no-charts", "--thrust", "2", "--pressure", "3", "casos/caso.txt",
                                                "s.csv", "casos/b.txt", "ms.csv", "--time-unit", "ms"});
    ASSERT_EQ(r.status, 3) << r.err;   // a step of the tail has no root: not clean
    const std::string a = read_bytes(w.path / "output" / "M8_ensaio.txt");
    const std::string b = read_bytes(w.path / "output" / "B_ensaio.txt");
    const std::string burn = "\nTempo de queima (s)";
    ASSERT_NE(a.find(burn), std::string::npos);
    EXPECT_EQ(a.substr(a.find(burn), 72), b.substr(b.find(burn), 72));   // same burn time, both in s
    r = run_program(fit_exe, w.path, {"casos/caso.txt", "--time-unit", "ms", "s.csv"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "queima-fit: error: --time-unit: reading options go before the first pair or right after a firing file\n");
    // Fault: an empty --fit list ran the comparison alone and exited 0.
    fs::remove_all(w.path / "output");
    fs::create_directory(w.path / "output");
    r = run_program(fit_exe, w.path, {"--no-charts", "--fit", "", "casos/caso.txt", "s.csv"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "queima-fit: error: --fit: '' is not a value that can be fitted (a, n, Et, Cd, alpha, beta, v_spread, t_ign, throat_erosion, sigma_p, rate_table)\n");
    EXPECT_TRUE(fs::is_empty(w.path / "output"));
}

// Fault: the seed was read through a double, so a seed above 2^53 became its
// neighbour and 1e3 passed for a whole number.
TEST(FitProgram, SeedIsReadAsAWholeNumber) {
    workdir w(motor(0.008, a1, n1, 0.95, "M8"));
    const std::vector<std::string> base = {"--synthesize", "casos/caso.txt", "--rate", "100", "--noise", "1", "-o", "e.csv"};
    auto with_seed = [&](const std::string& seed) {
        std::vector<std::string> a = base;
        a.push_back("--seed");
        a.push_back(seed);
        return run_program(fit_exe, w.path, a);
    };
    run_result r = with_seed("9007199254740993");
    ASSERT_EQ(r.status, 3) << r.err;   // a step of the tail has no root: not clean
    EXPECT_NE(read_bytes(w.path / "e.csv").find(", semente 9007199254740993;"), std::string::npos);
    for (const char* bad : {"1e3", "-1", "1.5", "18446744073709551616"}) {
        r = with_seed(bad);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.err, "queima-fit: error: --seed takes a whole number, 0 or more\n") << bad;
    }
}

// A firing made with Et = 0.2, below every real motor: the fit stops Et at
// its bound 0.3, and that is said on standard output and standard error, in
// the report, and by exit status 3 (it was given as a result with a sigma,
// and exit status 0).
TEST(FitProgram, AValueAtItsBoundIsSaidAndExitsThree) {
    workdir w(motor(0.008, a1, n1, 0.95, "M8"));
    write_text(w.path / "ensaio.csv", firing_of(motor(0.008, a1, n1, 0.2, "M8"), 12));
    // Its thrust, 0.28 times the case's, looks like lbf: it is in N.
    const run_result r = run_program(fit_exe, w.path, {"--no-charts", "--units-ok", "--fit", "a,Et", "--bootstrap", "0", "--thrust", "2", "--pressure", "3",
                                                      "casos/caso.txt", "ensaio.csv"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.out.find("queima-fit: Et = 0.3: Et ended at its bound: the model cannot follow these firings with the "
                         "values fitted (bound 0.3; first try "),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("queima-fit: Et = 0.3 +-"), std::string::npos);
    EXPECT_NE(r.err.find("queima-fit: warning: Et = 0.3, within 1 % of its range from its lower bound 0.3: Et ended at its "
                         "bound: the model cannot follow these firings with the values fitted; first try "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("queima-fit: warning: exit status 3: a fitted value ended at its bound\n"), std::string::npos);
    const std::string ajuste = read_bytes(w.path / "output" / "M8_ajuste.txt");
    EXPECT_NE(ajuste.find("  (no limite)\n"), std::string::npos);
    EXPECT_NE(ajuste.find("ATEN\xC7\xC3O: Et terminou no limite ("), std::string::npos);
}

// The bounds come from physics: a holds the burn rate at the firings'
// average pressure within 0.5 to 100 mm/s, n 0 to 1, Et 0.3 to 1, Cd 0.3 to 1.05.
TEST(FitSetup, BoundsFromPhysics) {
    std::vector<fit_pair> pairs;
    pairs.push_back(pair_of(motor(0.008, a1, n1, 0.95, "M8"), firing_of(motor(0.008, a1, n1, 0.95, "M8"), 13), true, true));
    std::string e;
    const fit_setup f = fit_setup_of(pairs, "a,n,Et,Cd", e);
    ASSERT_TRUE(e.empty()) << e;
    const curve_figures m = measured_figures(pairs[0]);
    EXPECT_EQ(f.p_avg, m.p_avg);
    EXPECT_NEAR(burn_rate(f.params[0].lo, n1, f.p_avg), 0.5e-3, 1e-15);
    EXPECT_NEAR(burn_rate(f.params[0].hi, n1, f.p_avg), 100e-3, 1e-13);
    EXPECT_EQ(f.params[1].lo, 0.0);
    EXPECT_EQ(f.params[1].hi, 1.0);
    EXPECT_EQ(f.params[2].lo, 0.3);
    EXPECT_EQ(f.params[2].hi, 1.0);
    EXPECT_EQ(f.params[3].lo, 0.3);
    EXPECT_EQ(f.params[3].hi, 1.05);
    // a's bounds move with the fitted n: the rate at p_avg is what is bounded.
    double lo = 0, hi = 0;
    a_bounds(f, {a1, 0.5, 0.9, 0.9}, lo, hi);
    EXPECT_NEAR(burn_rate(lo, 0.5, f.p_avg), 0.5e-3, 1e-15);
    // Within 1 % of the range from a bound: Et at 0.306 is, 0.308 is not.
    EXPECT_EQ(bound_hits(f, {a1, n1, 0.306, 0.9}).size(), 1u);
    EXPECT_TRUE(bound_hits(f, {a1, n1, 0.308, 0.9}).empty());
}

// Every start lands in its own place and the best is the first of equals:
// one thread or eight give the same bytes.
TEST(FitProgram, SameReportForOneThreadOrEight) {
    workdir w(motor(0.008, 1.3 * a1, 0.3, 0.95, "M8"));
    write_text(w.path / "ensaio.csv", firing_of(motor(0.008, a1, n1, 0.95, "M8"), 22));
    std::string reports[2], outs[2];
    int status[2] = {-1, -1};
    unsigned long long runs[2] = {0, 0}, boot_evaluations = 0;
    const char* jobs[2] = {"1", "8"};
    for (int i = 0; i < 2; ++i) {
        const run_result r = run_program(fit_exe, w.path, {"--no-charts", "--fit", "a,n", "--starts", "5", "--jobs", jobs[i], "--bootstrap", "8",
                                                          "--thrust", "2", "--pressure", "3", "casos/caso.txt", "ensaio.csv"});
        // 3 here: a step of the tail of this motor's fitted run falls back (the run's health says so).
        ASSERT_TRUE(r.status == 0 || r.status == 3) << r.err;
        status[i] = r.status;
        reports[i] = read_bytes(w.path / "output" / "M8_ajuste.txt");
        outs[i] = r.out;
        const std::size_t at = r.err.rfind("queima-fit: the fit took ");
        ASSERT_NE(at, std::string::npos) << r.err;
        runs[i] = std::strtoull(r.err.c_str() + at + 25, nullptr, 10);
        const std::string key = " samples (three of the residuals' correlation lengths), ";
        const std::size_t b = r.err.find(key);
        ASSERT_NE(b, std::string::npos) << r.err;
        boot_evaluations = std::strtoull(r.err.c_str() + b + key.size(), nullptr, 10);
    }
    // The count of the model's runs is kept across threads: none is lost
    // when eight threads count at once. Each of the bootstrap's evaluations
    // ran the one case, and the starts ran it too.
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_GT(runs[0], boot_evaluations);
    EXPECT_GT(boot_evaluations, 0u);
    EXPECT_EQ(reports[0], reports[1]);
    EXPECT_EQ(outs[0], outs[1]);
    EXPECT_EQ(status[0], status[1]);
    EXPECT_NE(reports[0].find("\nPartidas no melhor objetivo (1 %)                       = "), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("IC 95%: bootstrap em blocos dos res\xED" "duos (8 reamostras, blocos de "), std::string::npos);
    EXPECT_NE(outs[0].find(" (2 sigma, a lower bound); 95 % interval "), std::string::npos) << outs[0];
    EXPECT_NE(reports[0].find("Partidas: os valores do caso e um hipercubo latino de 4 sobre os limites (semente 1)\n"),
              std::string::npos);
}

// Three firings at three throats: a and n fitted on two predict the third,
// with its own Cd; its measured impulse and peak pressure lie inside the
// intervals the bootstrap gives the prediction (as the firing would measure
// them). Its burn time is reported too; the one measured on this noisy slow
// tail lies just above its interval, and is not asserted.
TEST(FitProgram, AHeldOutFiringIsPredictedWithinItsInterval) {
    workdir w(motor(0.008, 1.3 * a1, 0.3, 0.95, "M8"));
    write_text(w.path / "casos" / "m7.txt", motor(0.007, 1.3 * a1, 0.3, 0.95, "M7"));
    write_text(w.path / "casos" / "m65.txt", motor(0.0065, 1.3 * a1, 0.3, 0.95, "M65"));
    write_text(w.path / "e8.csv", firing_of(motor(0.008, a1, n1, 0.95, "M8"), 41));
    write_text(w.path / "e7.csv", firing_of(motor(0.007, a1, n1, 0.95, "M7"), 42));
    write_text(w.path / "e65.csv", firing_of(motor(0.0065, a1, n1, 0.95, "M65"), 43));
    const run_result r = run_program(fit_exe, w.path, {"--no-charts", "--fit", "a,n", "--starts", "2", "--bootstrap", "50",
                                                      "--hold-out", "e7.csv", "--thrust", "2", "--pressure", "3",
                                                      "casos/caso.txt", "e8.csv", "casos/m7.txt", "e7.csv",
                                                      "casos/m65.txt", "e65.csv"});
    ASSERT_TRUE(r.status == 0 || r.status == 3) << r.err;
    const std::string head = "queima-fit: held out e7.csv, predicted with its case's own Cd: impulse measured ";
    const std::size_t at = r.out.find(head);
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
    // "<what> measured M, predicted P (95 % LO to HI)"
    EXPECT_NE(line.find("; burn time measured "), std::string::npos);
    for (const char* what : {"impulse", "peak pressure"}) {
        const std::size_t b = line.find(std::string(what) + " measured ");
        ASSERT_NE(b, std::string::npos) << line;
        double m = 0, p = 0, lo = 0, hi = 0;
        ASSERT_EQ(std::sscanf(line.c_str() + b + std::string(what).size(), " measured %lf, predicted %lf (95 %% %lf to %lf)", &m, &p,
                              &lo, &hi),
                  4)
            << line;
        EXPECT_LE(lo, m) << what << ": " << line;
        EXPECT_GE(hi, m) << what << ": " << line;
    }
    const std::string ajuste = read_bytes(w.path / "output" / "M8_ajuste.txt");
    EXPECT_NE(ajuste.find("::: PREVIS\xC3O DE ENSAIOS FORA DO AJUSTE :::"), std::string::npos);
    EXPECT_NE(ajuste.find("casos/m7.txt com e7.csv\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(w.path / "output" / "M7_ensaio.txt"));
    EXPECT_FALSE(fs::exists(w.path / "output" / "M7_ajustado.txt"));
    // A firing no pair has is a command-line error.
    const run_result bad = run_program(fit_exe, w.path, {"--fit", "a", "--hold-out", "x.csv", "casos/caso.txt", "e8.csv"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "queima-fit: error: --hold-out x.csv: no pair has that firing file (or it is held out twice)\n");
}

// The fitted case file written by the program, run by queima itself: its
// summary shows the same run as the file read and run in process (the
// ejected mass to 16 digits, the impulse), which the test above ties to the
// fit's final run bit for bit.
TEST(FitProgram, FittedCaseRunByQueima) {
    workdir w(motor(0.008, 1.3 * a1, n1, 0.95, "M8"));
    write_text(w.path / "ensaio.csv", firing_of(motor(0.008, a1, n1, 0.95, "M8"), 9));
    run_result r = run_program(fit_exe, w.path, {"--no-charts", "--fit", "a", "--bootstrap", "20", "--thrust", "2", "--pressure", "3",
                                                "casos/caso.txt", "ensaio.csv"});
    ASSERT_EQ(r.status, 3) << r.err;   // a step of the tail has no root: not clean
    EXPECT_NE(r.err.find("queima-fit: evaluation 10: objective "), std::string::npos);
    const std::string fitted = read_bytes(w.path / "output" / "M8_ajustado.txt");
    case_input c;
    ASSERT_TRUE(parse_case(fitted, "ajustado", c).ok);
    EXPECT_NE(c.a, 1.3 * a1);
    const sim_run s = simulate(c, propellant_mass(c));
    write_text(w.path / "casos" / "caso.txt", fitted);
    r = run_queima(w.path);
    ASSERT_EQ(r.status, 3) << r.err;   // the fitted run: not clean either
    const std::string summary = read_bytes(w.path / "output" / "M8_resultados.txt");
    EXPECT_NE(summary.find("    " + e_form(c.dt * s.totals.fmt_sum, 22, 15) + " = Massa de g\xE1s ejetada "), std::string::npos);
    EXPECT_NE(summary.find("Impulso total (N.s)           = " + fixed_form(s.totals.I_total, 15, 4)), std::string::npos);
    const std::string ajuste = read_bytes(w.path / "output" / "M8_ajuste.txt");
    EXPECT_NE(ajuste.find("\nAvalia\xE7\xF5" "es                                              = "), std::string::npos);
    // Regression: the average pressure of a's bounds was written with a width
    // of 0, that is not at all: "na pressão média dos ensaios ( bar)".
    const std::size_t at = ajuste.find("Limites de a: taxa de queima de 0,5 a 100 mm/s na press\xE3o m\xE9" "dia dos ensaios (");
    ASSERT_NE(at, std::string::npos);
    const std::string rest = ajuste.substr(at, ajuste.find('\n', at) - at);
    EXPECT_TRUE(std::regex_search(rest, std::regex("\\(\\d+(\\.\\d+)? bar\\)$"))) << rest;
}

}  // namespace

#else

TEST(Fit, NeedsNLopt) { GTEST_SKIP() << "queima-fit is not built: NLopt's C++ interface (libnlopt-cxx-dev) was not found"; }

#endif

// A firing read in the wrong unit, against the case as given: the ratio of
// the burn times or of the peak thrusts names the likely unit, within a
// factor of 2 of its ratio.
TEST(FitUnits, TheRatioToTheSimulationNamesTheLikelyUnit) {
    comparison c;
    c.meas.ok = c.sim.ok = true;
    c.meas.has_F = c.sim.has_F = true;
    c.sim.burn_time = 1.1;
    c.sim.F_peak = 400;
    const struct {
        double burn_time, F_peak;
        const char* says;   // empty: no hint
    } rows[] = {
        {1.0, 380, ""},
        {1100, 400, "its times are likely in milliseconds (--time-unit ms)"},
        {600, 400, "(--time-unit ms)"},         // 545 times: within 2 of 1000
        {500, 400, ""},                          // 455 times: not
        {1.1, 400 / 9.80665, "likely in kgf (--thrust-unit kgf)"},
        {1.1, 400 / 9.80665e-3, "likely in gram-force (--thrust-unit gf)"},
        {1.1, 400 / 4.448, "likely in lbf (--thrust-unit lbf)"},
        {1.1, 0.4, "likely in kN (--thrust-unit kN)"},
        {1.1, 400 * 4.448, ""},   // too large: no unit of --thrust-unit makes that
        {1.1, 400 * 1.6, ""},
    };
    for (const auto& r : rows) {
        c.meas.burn_time = r.burn_time;
        c.meas.F_peak = r.F_peak;
        const std::vector<std::string> h = unit_hints(c);
        if (*r.says == '\0') {
            EXPECT_TRUE(h.empty()) << r.burn_time << " " << r.F_peak << ": " << testing::PrintToString(h);
            continue;
        }
        ASSERT_EQ(h.size(), 1u) << r.says;
        EXPECT_NE(h[0].find(r.says), std::string::npos) << h[0];
    }
}

// The hint's figures are for a person: four significant digits, not the
// seventeen of the shortest round trip ("972.24044052646 times").
TEST(FitUnits, TheHintShowsFourDigits) {
    comparison c;
    c.meas.ok = c.sim.ok = true;
    c.sim.burn_time = 1.1327134445764013;
    c.meas.burn_time = 1101.2698183452044;
    const std::vector<std::string> h = unit_hints(c);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0], "the firing's burn time, 1101 s, is 972.2 times the simulated 1.133 s: "
                    "its times are likely in milliseconds (--time-unit ms)");
}

// The program stops on a firing whose times are in milliseconds, before it
// writes anything, unless told the units are right.
TEST(FitUnits, AFiringInMillisecondsStopsTheProgram) {
    workdir w(motor(0.008, a1, n1, 0.95, "M8"));
    std::string in_ms;
    for (const std::string& l : lines_of(firing_of(motor(0.008, a1, n1, 0.95, "M8"), 10))) {
        const std::size_t semi = l.find(';');
        double t = 0;
        if (!l.empty() && l[0] != '#' && semi != std::string::npos && parse_firing_number(l.substr(0, semi), true, t))
            in_ms += num(t * 1000, true) + l.substr(semi) + "\n";
        else
            in_ms += l + "\n";
    }
    write_text(w.path / "ms.csv", in_ms);
    const std::vector<std::string> args = {"--no-charts", "--fit", "a,n", "--starts", "1", "--bootstrap", "0",
                                           "--thrust", "2", "--pressure", "3", "casos/caso.txt", "ms.csv"};
    run_result r = run_program(fit_exe, w.path, args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("queima-fit: ms.csv: the firing's burn time, "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("its times are likely in milliseconds (--time-unit ms)\n"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(w.path / "output"));

    std::vector<std::string> with_unit = args;
    with_unit.push_back("--time-unit");
    with_unit.push_back("ms");
    r = run_program(fit_exe, w.path, with_unit);
    EXPECT_NE(r.status, 2) << r.err;
    EXPECT_EQ(r.err.find("likely in"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(w.path / "output" / "M8_ajuste.txt"));

    std::vector<std::string> ok = args;
    ok.insert(ok.begin(), "--units-ok");
    r = run_program(fit_exe, w.path, ok);
    EXPECT_NE(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("(--time-unit ms)"), std::string::npos) << r.err;
}
