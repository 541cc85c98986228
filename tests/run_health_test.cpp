// Run health on small fixtures (a clean run, a blowdown that does not
// converge, mass from nothing, the step limit, a burn beyond the web, no grain
// model, gas fits beyond their range), the bracketed solver's properties, and
// the design figures of the bundled example against hand calculations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ballistics/design_figures.h"
#include "ballistics/finish_run.h"
#include "ballistics/simulation.h"
#include "input/case_reader.h"
#include "report/design_report.h"
#include "report/health.h"
#include "report/summary.h"
#include "support/test_support.h"

namespace {

struct finished {
    simulation s;
    std::vector<step_record> rows;
    std::vector<health_warning> warnings;
    double m_prop = 0;
    std::string flags;
};

finished run_case(const std::string& text) {
    case_input c;
    const read_result r = parse_case(text, "caso.txt", c);
    EXPECT_TRUE(r.ok) << r.error;
    finished f{start_simulation(c), {}, {}, 0, {}};
    EXPECT_TRUE(f.s.started.ok);
    step_event ev;
    while (next_step(f.s, ev)) {
        if (ev.has_row) f.rows.push_back(ev.row);
    }
    f.s.c.a = f.s.m.a;
    f.s.c.n = f.s.m.n;
    f.m_prop = propellant_mass(f.s.c);
    f.warnings = health_warnings(f.s.c, f.s.health, f.m_prop);
    f.flags = health_flags(f.warnings);
    return f;
}

// A run that more than one test reads (the cone to max_passos, with and
// without the bracketed solver), stepped once per process and kept.
const finished& shared_run(const std::string& text) {
    static std::map<std::string, finished> runs;
    auto it = runs.find(text);
    if (it == runs.end()) it = runs.emplace(text, run_case(text)).first;
    return it->second;
}

// The 8 mm cone that runs to max_passos with more gas ejected than loaded.
std::string cone_case(const char* ho = "100", const char* relax = "0.5") {
    return example_with({{5, "0.150"}, {6, "8"}, {9, "0.012"}, {10, "0.020"}, {20, relax}, {21, ho}});
}

// A 50 mm throat on a 25.4 mm tube of 82 g.
std::string wide_throat_case(const char* ho = "1000", const char* relax = "0.5") {
    return example_with({{2, "0.05"}, {3, "0.0254"}, {4, "0.008"}, {5, "0.1"}, {20, relax}, {21, ho}});
}

const char* const bracketed = "+solver bracketed\n";
// The fixtures' faults are the relaxed iteration's.
const char* const relaxed = "+solver relaxed\n";

}  // namespace

TEST(RunHealth, ExampleIsClean) {
    const finished f = run_case(example_case_text());
    EXPECT_EQ(f.flags, "limpa");
    EXPECT_EQ(health_lines(f.warnings), "SAUDE: limpa\n");
    // The model's own mass balance closes to well under a percent.
    EXPECT_LT(std::fabs(mass_balance_error(f.s.health)), 1e-3);
    EXPECT_LT(f.s.health.gas_ejected, f.m_prop);
}

TEST(RunHealth, FixturesRaiseTheirFlags) {
    struct fixture {
        const char* what;
        std::string text;
        const char* flags;
    };
    const fixture fixtures[] = {
        // Tube burning at both ends, exit at the throat, ho 1000 Pa: the
        // blowdown near ambient stops converging and pulses.
        {"unconverged blowdown", example_with({{6, "6"}, {17, "3000"}, {26, "0 ::"}}), "nao_convergiu|max_passos|balanco_massa"},
        {"mass from nothing", cone_case(), "nao_convergiu|max_passos|balanco_massa|massa_criada"},
        {"step limit", example_with({{17, "500"}}), "max_passos"},
        // Type 11 on a 29 mm grain: its formulas burn on past the 8.7 mm web.
        {"beyond the web", example_with({{3, "0.029"}, {4, "0.0116"}, {6, "11"}, {17, "3000"}}), "max_passos|alem_da_alma"},
        {"no grain model", example_with({{6, "12"}}), "sem_modelo"},
        // A propellant outside the catalogue: every gas property is 0.
        {"gas properties of zero", example_with({{25, "7"}, {17, "200"}}), "gas_invalido"},
    };
    for (const fixture& x : fixtures) {
        SCOPED_TRACE(x.what);
        const finished& f = shared_run(x.text + relaxed);
        const std::string flags = f.flags;
        std::stringstream wanted(x.flags);
        std::string code;
        while (std::getline(wanted, code, '|')) EXPECT_NE(flags.find(code), std::string::npos) << code << " in " << flags;
    }
}

// The health lines read back as written: code, count, first step, text.
TEST(RunHealth, LinesReadBack) {
    const finished& f = shared_run(cone_case() + relaxed);
    ASSERT_FALSE(f.warnings.empty());
    const std::string text = "::: RELATORIO :::\r\n" + health_lines(f.warnings);
    std::vector<health_warning> back;
    ASSERT_TRUE(read_health_lines(text, back));
    ASSERT_EQ(back.size(), f.warnings.size());
    for (std::size_t k = 0; k < back.size(); ++k) {
        EXPECT_EQ(back[k].code, f.warnings[k].code);
        EXPECT_EQ(back[k].count, f.warnings[k].count);
        EXPECT_EQ(back[k].first, f.warnings[k].first);
        EXPECT_EQ(back[k].text, f.warnings[k].text);
    }
    EXPECT_EQ(f.s.health.not_converged.first, f.warnings[0].first);
    std::vector<health_warning> none;
    EXPECT_TRUE(read_health_lines("SAUDE: limpa\n", none));
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(read_health_lines("no such line\n", none));
}

// With every step converging cleanly, the bracketed solver changes no row.
TEST(BracketedSolver, IdenticalRowsWhereEveryStepConverges) {
    const finished plain = run_case(example_case_text() + relaxed);
    const finished sound = run_case(example_case_text() + bracketed);
    ASSERT_EQ(plain.rows.size(), sound.rows.size());
    for (std::size_t k = 0; k < plain.rows.size(); ++k) {
        EXPECT_EQ(std::memcmp(&plain.rows[k], &sound.rows[k], sizeof(step_record)), 0) << "row " << k + 1;
    }
    EXPECT_EQ(sound.s.health.resolved.count, 0);
    EXPECT_EQ(plain.s.totals.I_total, sound.s.totals.I_total);
}

TEST(BracketedSolver, SoundOnTheDesignsThatFailed) {
    for (const auto& make : {cone_case, wide_throat_case}) {
        const finished& f = shared_run(make("100", "0.5") + bracketed);
        SCOPED_TRACE(stem_of(f.s.c.titulo) + " " + std::to_string(f.s.c.grao));
        EXPECT_EQ(f.flags, "limpa") << health_lines(f.warnings);
        EXPECT_EQ(f.s.health.not_converged.count, 0);
        EXPECT_GT(f.s.health.resolved.count, 0);
        // No mass from nothing, and a blowdown that ends by itself.
        EXPECT_LE(f.s.health.gas_ejected, f.m_prop);
        EXPECT_FALSE(f.s.health.max_passos_reached);
        EXPECT_LT(f.rows.size(), 20000u);
        EXPECT_LE(f.rows.back().Fd, 0.1);

        // The impulse hardly depends on the iteration's own settings.
        const double I = f.s.totals.I_total;
        for (const auto& [ho, relax] : {std::pair{"1000", "0.5"}, std::pair{"100", "0.2"}, std::pair{"1000", "0.2"}}) {
            const finished g = run_case(make(ho, relax) + bracketed);
            EXPECT_LT(std::fabs(g.s.totals.I_total - I), 0.01 * I) << "ho " << ho << ", relax " << relax;
        }
    }
    // The cone's impulse with the sound solver: 206 N s, against 260.6 without it.
    const finished& cone = shared_run(cone_case() + bracketed);
    EXPECT_NEAR(cone.s.totals.I_total, 206.2, 0.5);
}

// A re-solved step writes the passes of both methods and its last bracket.
TEST(BracketedSolver, ResolvedStepShowsBothPassCounts) {
    const finished& plain = shared_run(cone_case() + relaxed);
    const finished& sound = shared_run(cone_case() + bracketed);
    const int32_t j = sound.s.health.resolved.first;
    ASSERT_GT(j, 0);
    const step_record& was = plain.rows[j - 1];
    const step_record& now = sound.rows[j - 1];
    ASSERT_EQ(now.i, j);
    EXPECT_GT(now.it, was.it == 201 ? 200 : was.it);   // max_iter passes, then the bracket's
    EXPECT_LT(now.dp, 1e-3);                           // narrower than tol
    EXPECT_GE(now.dp, 0.0);
}

// Optimum expansion from the nozzle's worked values: k = 1.2, p = 5e6 Pa,
// Patm = 1e5 Pa: M = 3.03213 and Ds_opt = 0.0265455 m for Dt = 0.01 m.
TEST(DesignFigures, OptimumExpansionWorkedValue) {
    const double eps = area_ratio_to(1.2, 5e6, 1e5);
    EXPECT_NEAR(0.01 * std::sqrt(eps), 0.0265455, 5e-7);
}

// The bundled example (tube, Dt 8 mm, De 38 mm, Di 12 mm, L 200 mm, rho 1800):
// each figure from its definition, by hand or from the table's own columns.
TEST(DesignFigures, ExampleAgainstHandCalculations) {
    const finished f = run_case(example_case_text());
    const design_figures d = design_figures_of(f.s.c, f.s.totals, f.s.design, f.m_prop);
    const double At = 0.7853981633974483 * 0.008 * 0.008;

    // Port to throat: (12 / 8)^2 = 2.25. Loading: 1 - (12/38)^2 = 0.900277.
    EXPECT_NEAR(d.port_to_throat, 2.25, 1e-12);
    EXPECT_NEAR(d.loading, 1 - (12.0 / 38) * (12.0 / 38), 1e-12);
    // The propellant volume: pi/4 (De^2 - Di^2) L = 2.0420e-4 m^3.
    EXPECT_NEAR(d.propellant_volume, 0.7853981633974483 * (0.038 * 0.038 - 0.012 * 0.012) * 0.2, 1e-12);

    // Kn from the K column: first row 2 pi L (Ri + x1) / At.
    const double x1 = f.rows[0].x / 1000;
    EXPECT_NEAR(d.Kn_first, 2 * 3.141592653589793 * 0.2 * (0.006 + x1) / At, 1e-9);
    double Kn_peak = 0, t_peak = 0, G_peak = 0, p_sum = 0, fmt_sum = 0;
    for (const step_record& r : f.rows) {
        if (r.K > Kn_peak) {
            Kn_peak = r.K;
            t_peak = r.tempo;
        }
        // rho Ab r / (pi (Ri + x)^2) with the table's units: r mm/s, x mm.
        const double ri = 0.006 + r.x / 1000;
        if (r.K > 0) G_peak = std::max(G_peak, 1800 * (r.K * At) * (r.r / 1000) / (3.141592653589793 * ri * ri));
        p_sum += r.p * 1e5 * 0.001;
        fmt_sum += r.fmt / 1000 * 0.001;
    }
    EXPECT_EQ(d.Kn_peak, Kn_peak);
    EXPECT_EQ(d.t_Kn_peak, t_peak);
    EXPECT_NEAR(d.G_peak, G_peak, 1e-9 * G_peak);
    // c* = At int p dt / m_ejected; Cf = I_total / (At int p dt).
    EXPECT_NEAR(d.c_star, At * p_sum / fmt_sum, 1e-9 * d.c_star);
    EXPECT_NEAR(d.Cf_avg, f.s.totals.I_total / (At * p_sum), 1e-9 * d.Cf_avg);
    // A plausible c* for KNSu at Et = 0.95, and Cf between 1 and 2.
    EXPECT_GT(d.c_star, 850);
    EXPECT_LT(d.c_star, 1000);
    EXPECT_GT(d.Cf_avg, 1.0);
    EXPECT_LT(d.Cf_avg, 2.0);

    // Optimum expansion at the peak: the exit diameter lies beyond the throat
    // and grows with the pressure.
    EXPECT_GT(d.Ds_peak, d.Ds_avg);
    EXPECT_GT(d.Ds_avg, 0.008);

    const std::string text = design_report_text(f.s.c, f.s.totals, f.s.health, d, f.warnings);
    EXPECT_NE(text.find("= H (160 < I <= 320 N.s)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nSAUDE: limpa\n"), std::string::npos);
    // The default solver, and none of the example's steps solved again.
    EXPECT_NE(text.find("Solucionador                                            = relaxado, com intervalo nos passos sem raiz "
                        "(padr\xE3o); 0 passos resolvidos de novo\n"),
              std::string::npos)
        << text;
    case_input relaxed_case = f.s.c;
    relaxed_case.solver = solver_kind::relaxed;
    EXPECT_NE(design_report_text(relaxed_case, f.s.totals, f.s.health, d, f.warnings)
                  .find("Solucionador                                            = relaxado\n"),
              std::string::npos);
}

// The peak port mass flux beside its reference, 2 lb/(in2.s): a note above
// it, never a run-health failure.
TEST(DesignReport, MassFluxReferenceAndNote) {
    // 2 x 0.45359237 kg / (0.0254 m)^2 = 1406.14 kg/(m2.s).
    EXPECT_NEAR(mass_flux_reference, 1406.14, 0.01);
    case_input c;
    c.titulo = "m";
    run_summary s;
    run_health h;
    design_figures d;
    d.has_port = true;
    d.G_peak = 1400;
    const std::string below = design_report_text(c, s, h, d, {});
    EXPECT_NE(below.find("Fluxo de massa de refer\xEAncia, 2 lb/(in2.s) (kg/(m2.s))  =      1.4061E+03\n"), std::string::npos) << below;
    EXPECT_EQ(below.find("NOTA:"), std::string::npos);
    EXPECT_EQ(mass_flux_note(d), "");

    d.G_peak = 2182;
    d.t_G_peak = 0.012;
    const std::string above = design_report_text(c, s, h, d, {});
    EXPECT_NE(above.find("\nSAUDE: limpa\nNOTA: fluxo_de_massa: the peak port mass flux, 2182 kg/(m2.s) at 0.012 s, is above the "
                         "reference of 1406 kg/(m2.s) (2 lb/(in2.s)); erosive burning, which the model leaves out, may set in and "
                         "raise the pressure early in the burn\n"),
              std::string::npos)
        << above;
    // The note is no health line: the run stays clean for queima-eng.
    std::vector<health_warning> back;
    ASSERT_TRUE(read_health_lines(above, back));
    EXPECT_TRUE(back.empty());
}
