// The physics settings beyond the one-zone model that act on the whole motor:
// the grain temperature (+grain_temperature), the divergence of a conical
// nozzle (+divergence) and the erosion of the throat (+throat_erosion). For
// each: the setting as read, its limit that must give the base run, a step
// or a factor computed by hand, its physical trend, and its design-report
// lines.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ballistics/design_figures.h"
#include "ballistics/finish_run.h"
#include "ballistics/simulation.h"
#include "input/case_reader.h"
#include "physics/nozzle.h"
#include "physics/propellant.h"
#include "report/design_report.h"
#include "report/health.h"
#include "report/summary.h"
#include "support/test_support.h"
#include "support/whole_run.h"

namespace {

bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// Every column of every row, the same bits.
void expect_same_rows(const whole_run& a, const whole_run& b) {
    ASSERT_EQ(a.rows.size(), b.rows.size());
    for (std::size_t k = 0; k < a.rows.size(); ++k) {
        const step_record &x = a.rows[k], &y = b.rows[k];
        const double fx[] = {x.tempo, x.Fd, x.r, x.p, x.K, x.fmt, x.x, x.Cf, x.Is, x.dp, x.a, x.n, x.Fp, x.FQML, x.Ve_p, x.Ve_QML, x.Ve_total};
        const double fy[] = {y.tempo, y.Fd, y.r, y.p, y.K, y.fmt, y.x, y.Cf, y.Is, y.dp, y.a, y.n, y.Fp, y.FQML, y.Ve_p, y.Ve_QML, y.Ve_total};
        for (std::size_t f = 0; f < std::size(fx); ++f) ASSERT_TRUE(same_bits(fx[f], fy[f])) << "row " << k + 1 << " column " << f;
        ASSERT_EQ(x.it, y.it) << "row " << k + 1;
    }
}

const std::string sound = "+solver bracketed\n";

// The pressure of the rows at 80 % of the burn (the late burn).
double late_pressure(const whole_run& w) {
    std::size_t last_burn = 0;
    for (std::size_t k = 0; k < w.rows.size(); ++k)
        if (!w.blowdown[k]) last_burn = k;
    return w.rows[last_burn * 8 / 10].p;
}

}  // namespace

TEST(PhysicsSettings, AsRead) {
    const std::string text = example_case_text();
    const case_input c = case_of(text + "+grain_temperature -20 20 0.002\n+divergence 15 :: cone\n+throat_erosion 2e-5 5e6\n");
    EXPECT_TRUE(c.grain_temperature);
    EXPECT_EQ(c.T_grain, -20);
    EXPECT_EQ(c.T_ref, 20);
    EXPECT_EQ(c.sigma_p, 0.002);
    EXPECT_TRUE(c.divergence);
    EXPECT_EQ(c.half_angle, 15);
    EXPECT_TRUE(c.throat_erosion);
    EXPECT_EQ(c.erosion_rate, 2e-5);
    EXPECT_EQ(c.erosion_p_ref, 5e6);
    const case_input plain = case_of(text + "+throat_erosion 1e-5\n");
    EXPECT_EQ(plain.erosion_p_ref, 0);
    const case_input none = case_of(text);
    EXPECT_FALSE(none.grain_temperature || none.divergence || none.throat_erosion || none.ignition || none.erosive);
    EXPECT_EQ(none.stations, 1);

    const struct {
        std::string text, error;
    } bad[] = {
        {text + "+grain_temperature 20 20\n",
         "caso.txt: line 27: '+grain_temperature' takes the grain's temperature and the reference temperature (both in "
         "degrees C) and the temperature sensitivity sigma_p (1/K), as +grain_temperature -20 20 0.002"},
        {text + "+grain_temperature -300 20 0.002\n",
         "caso.txt: line 27: '+grain_temperature': the temperatures must be numbers of degrees C above -273.15"},
        {text + "+divergence 90\n",
         "caso.txt: line 27: '+divergence': the half-angle must be a number of degrees, 0 or more and below 90"},
        {text + "+divergence quinze\n",
         "caso.txt: line 27: '+divergence' takes the half-angle of the conical divergent in degrees, as +divergence 15"},
        {example_with({{26, "0"}}) + "+divergence 15\n",
         "caso.txt: line 27: '+divergence': expansion mode 0 ends the nozzle at the throat, which has no divergent; use "
         "mode 1 or 2"},
        {text + "+throat_erosion -1e-5\n", "caso.txt: line 27: '+throat_erosion': the rate must be a number of m/s, 0 or more"},
        {text + "+throat_erosion 1e-5 0\n",
         "caso.txt: line 27: '+throat_erosion': the reference pressure must be a number of Pa above 0"},
        {text + "+divergence 15\n+divergence 12\n", "caso.txt: line 28: '+divergence' is given twice (first on line 27)"},
    };
    for (const auto& k : bad) {
        case_input c2;
        const read_result r = parse_case(k.text, "caso.txt", c2);
        EXPECT_FALSE(r.ok) << k.error;
        EXPECT_EQ(r.error, k.error);
    }
}

// T_I = T_REF: exp(0) = 1 and every a times 1 keeps its bits, with the
// case's pair and with a burn-rate table.
TEST(GrainTemperature, AtTheReferenceTemperatureTheBaseRunToTheBit) {
    expect_same_rows(run_of(example_case_text() + "+grain_temperature 20 20 0.002\n"), run_of(example_case_text()));
    expect_same_rows(run_of(example_case_text() + "+grain_temperature -5 -5 0.004\n" + sound),
                     run_of(example_case_text() + sound));
}

// r = a exp(sigma_p (T_I - T_REF)) p^n: the pair in use is the case's a
// times exp(0.002 * 30) = 1.061836546545360 (by hand: e^0.06), also in each
// row of a table, whose a it multiplies.
TEST(GrainTemperature, TheFactorMultipliesEveryA) {
    const whole_run w = run_of(example_case_text() + "+grain_temperature 50 20 0.002\n" + sound);
    ASSERT_FALSE(w.rows.empty());
    EXPECT_NEAR(w.rows[0].a / 1.0e-4, 1.061836546545360, 1e-15);
    EXPECT_NEAR(temperature_factor(w.s.c), 1.061836546545360, 1e-15);

    case_input c = case_of(with_line(example_case_text(), 24, "1") + "+grain_temperature 50 20 0.002\n" + sound);
    c.p_lim = {2e6, 1e10};
    c.n_tab = {0.30, 0.32};
    c.a_tab = {1.2e-4, 1.0e-4};
    double a = 0, n = 0;
    burn_rate_constants(c, 1e6, a, n);
    EXPECT_NEAR(a / 1.2e-4, 1.061836546545360, 1e-15);
    EXPECT_EQ(n, 0.30);
    burn_rate_constants(c, 5e6, a, n);
    EXPECT_NEAR(a / 1.0e-4, 1.061836546545360, 1e-15);
}

// A hotter grain burns faster: a shorter burn and a higher peak pressure; a
// colder one the other way (the README's -20, 20 and 50 degrees C).
TEST(GrainTemperature, AHotterGrainBurnsFaster) {
    const whole_run cold = run_of(example_case_text() + "+grain_temperature -20 20 0.002\n" + sound);
    const whole_run base = run_of(example_case_text() + "+grain_temperature 20 20 0.002\n" + sound);
    const whole_run hot = run_of(example_case_text() + "+grain_temperature 50 20 0.002\n" + sound);
    EXPECT_LT(hot.s.totals.t_burn_end, base.s.totals.t_burn_end);
    EXPECT_LT(base.s.totals.t_burn_end, cold.s.totals.t_burn_end);
    EXPECT_GT(hot.s.totals.p_max, base.s.totals.p_max);
    EXPECT_GT(base.s.totals.p_max, cold.s.totals.p_max);
    for (const whole_run* w : {&cold, &base, &hot})
        EXPECT_EQ(health_flags(health_warnings(w->s.c, w->s.health, propellant_mass(w->s.c))), "limpa");
}

// cos 15 degrees = 0.96592582628906829 (sqrt(6) + sqrt(2))/4, so lambda =
// 0.98296291314453415; the 1.7 % of the momentum thrust.
TEST(Divergence, TheFactorByHand) {
    EXPECT_NEAR(cos_degrees(15), (std::sqrt(6.0) + std::sqrt(2.0)) / 4, 3e-16);
    EXPECT_NEAR(cos_degrees(60), 0.5, 3e-16);
    EXPECT_EQ(cos_degrees(0), 1.0);
    EXPECT_NEAR(cos_degrees(89.9), std::cos(89.9 * 3.141592653589793 / 180), 3e-16);
    EXPECT_NEAR(divergence_factor(15), 0.98296291314453415, 3e-16);
    EXPECT_EQ(divergence_factor(0), 1.0);
}

// Half-angle 0: the base thrust, bit for bit. 15 degrees: each row's
// momentum thrust is lambda times the ideal one at the same pressure, its
// pressure thrust and velocities the ideal ones; Cf and Is follow the thrust.
TEST(Divergence, OnlyTheMomentumThrustIsCorrected) {
    expect_same_rows(run_of(example_case_text() + "+divergence 0\n"), run_of(example_case_text()));
    const std::string mode2 = example_with({{26, "2 0.02"}});
    expect_same_rows(run_of(mode2 + "+divergence 0\n"), run_of(mode2));

    const whole_run ideal = run_of(mode2), cone = run_of(mode2 + "+divergence 15\n");
    // The pressure does not depend on the thrust: the same rows but for it.
    ASSERT_EQ(ideal.rows.size(), cone.rows.size());
    const double lambda = 0.98296291314453415;
    int supersonic = 0;
    for (std::size_t k = 0; k < ideal.rows.size(); ++k) {
        const step_record &a = ideal.rows[k], &b = cone.rows[k];
        ASSERT_TRUE(same_bits(a.p, b.p)) << k;
        EXPECT_TRUE(same_bits(a.Fp, b.Fp)) << k;
        EXPECT_TRUE(same_bits(a.Ve_QML, b.Ve_QML)) << k;
        EXPECT_TRUE(same_bits(a.Ve_total, b.Ve_total)) << k;
        if (a.Fp != 0) {
            ++supersonic;
            EXPECT_NEAR(b.FQML, lambda * a.FQML, 1e-12 * a.FQML) << k;
            EXPECT_NEAR(b.Fd, a.Fp + lambda * a.FQML, 1e-12 * a.Fd) << k;
            EXPECT_NEAR(b.Cf / a.Cf, b.Fd / a.Fd, 1e-12) << k;
            EXPECT_NEAR(b.Is / a.Is, b.Fd / a.Fd, 1e-12) << k;
        }
    }
    EXPECT_GT(supersonic, 100);
    EXPECT_LT(cone.s.totals.I_total, ideal.s.totals.I_total);
    EXPECT_GT(cone.s.totals.I_total, lambda * ideal.s.totals.I_total);
}

// Rate 0: the constant throat, bit for bit (with and without a reference).
TEST(ThroatErosion, AtRateZeroTheConstantThroat) {
    expect_same_rows(run_of(example_case_text() + "+throat_erosion 0\n"), run_of(example_case_text()));
    expect_same_rows(run_of(example_case_text() + "+throat_erosion 0 5e6\n" + sound), run_of(example_case_text() + sound));
}

// One step by hand: the first step starts at Patm = 101325 Pa; with 2e-5 m/s
// at P_REF 5e6 Pa the wall recedes by 2e-5 * (101325/5e6) * 1e-3 =
// 4.053e-10 m, the diameter by twice that: 0.008 + 8.106e-10 m. The step's
// row has K = Ab/At with that throat.
TEST(ThroatErosion, OneStepByHand) {
    case_input c = case_of(example_case_text() + "+throat_erosion 2e-5 5e6\n" + sound);
    nozzle nz;
    nz.Dt = 0.008;
    erode_throat(nz, c, 101325);
    EXPECT_NEAR(nz.Dt, 0.008 + 8.106e-10, 1e-18);
    EXPECT_NEAR(nz.At, 0.7853981633974483 * (0.008 + 8.106e-10) * (0.008 + 8.106e-10), 1e-20);
    erode_throat(nz, c, 5e6);   // at P_REF: 2 * 2e-5 * 1e-3 = 4e-8 m more
    EXPECT_NEAR(nz.Dt, 0.008 + 8.106e-10 + 4e-8, 1e-18);

    // Without P_REF the rate holds at any pressure.
    case_input k = case_of(example_case_text() + "+throat_erosion 2e-5\n" + sound);
    nozzle n2;
    n2.Dt = 0.008;
    erode_throat(n2, k, 1e7);
    EXPECT_NEAR(n2.Dt, 0.008 + 4e-8, 1e-18);

    simulation s = start_simulation(c);
    step_event ev;
    ASSERT_TRUE(next_step(s, ev));
    ASSERT_TRUE(ev.has_row);
    const double At1 = 0.7853981633974483 * (0.008 + 8.106e-10) * (0.008 + 8.106e-10);
    EXPECT_NEAR(ev.row.K, s.m.Ab / At1, 1e-9 * ev.row.K);
    EXPECT_NEAR(ev.row.Cf, ev.row.Fd / (At1 * s.m.p), 1e-9 * ev.row.Cf);
}

// A growing throat lowers the late pressure and the final Kn; the design
// report gives the initial and final throat and the final Kn.
TEST(ThroatErosion, TheLatePressureFalls) {
    const whole_run base = run_of(example_case_text() + sound);
    const whole_run eroded = run_of(example_case_text() + "+throat_erosion 1e-4\n" + sound);
    EXPECT_LT(late_pressure(eroded), 0.97 * late_pressure(base));
    const simulation& s = eroded.s;
    EXPECT_EQ(health_flags(health_warnings(s.c, s.health, propellant_mass(s.c))), "limpa");
    // The final throat by hand: 2 * 5e-5 m/s over every step of the run.
    const double steps = static_cast<double>(eroded.rows.size());
    EXPECT_NEAR(s.design.Dt_final, 0.008 + 2 * 1e-4 * 1e-3 * steps, 1e-12);
    const design_figures f = design_figures_of(s.c, s.totals, s.design, propellant_mass(s.c));
    EXPECT_LT(f.Kn_last, base.s.design.Kn_last);
    const std::string report = design_report_text(s.c, s.totals, s.health, f, {});
    EXPECT_NE(report.find("Di\xE2metro da garganta inicial (m)                        =      8.0000E-03\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Di\xE2metro da garganta final (m)"), std::string::npos);
    EXPECT_NE(report.find("Kn no \xFAltimo passo da queima (adim.)"), std::string::npos);
}

// The design report names each setting in use, and none without them.
TEST(PhysicsSettings, DesignReportLines) {
    const whole_run w = run_of(example_case_text() + "+grain_temperature 50 20 0.002\n+divergence 15\n" + sound);
    const simulation& s = w.s;
    const design_figures f = design_figures_of(s.c, s.totals, s.design, propellant_mass(s.c));
    const std::string report = design_report_text(s.c, s.totals, s.health, f, {});
    EXPECT_NE(report.find("F\xEDsica al\xE9m do modelo de uma zona:\n"
                          "Temperatura do gr\xE3o (\xB0" "C)                                =      5.0000E+01\n"
                          "Temperatura de refer\xEAncia (\xB0" "C)                          =      2.0000E+01\n"
                          "Sensibilidade da taxa de queima sigma_p (1/K)           =      2.0000E-03\n"
                          "Fator da taxa exp(sigma_p (T_I - T_REF)) (adim.)        =      1.0618E+00\n"
                          "Semi-\xE2ngulo do divergente (graus)                       =      1.5000E+01\n"
                          "Fator de diverg\xEAncia (1 + cos alfa)/2 (adim.)           =      9.8296E-01\n\n"),
              std::string::npos)
        << report;
    const whole_run plain = run_of(example_case_text());
    const design_figures g = design_figures_of(plain.s.c, plain.s.totals, plain.s.design, propellant_mass(plain.s.c));
    EXPECT_EQ(design_report_text(plain.s.c, plain.s.totals, plain.s.health, g, {}).find("F\xEDsica"), std::string::npos);
}
