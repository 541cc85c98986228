// The condensed products carried through the nozzle (+condensed flowing):
// the setting as read, the residual of one step against a hand calculation
// with the whole burned mass, the mass conservation of whole runs of every
// grain type, the limits in which both modes must give the same bits, the
// run health's limit on the ejected mass, and the outputs of the real program.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ballistics/finish_run.h"
#include "ballistics/pressure.h"
#include "ballistics/simulation.h"
#include "ballistics/step_common.h"
#include "input/case_reader.h"
#include "input/propellant_file.h"
#include "physics/propellant.h"
#include "report/health.h"
#include "report/summary.h"
#include "support/test_support.h"

namespace {

bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

const char* const flowing = "+condensed flowing\n";

// One whole run in process, with the mass terms that the run health does not
// keep: the whole burned mass rho Ab r and the gas that fills the volume the
// surface frees, r p Ab/(Rg Tc), both at the accepted pressures, times dt.
struct run_masses {
    simulation s;
    std::string flags;
    double m_prop = 0;
    double burned = 0;
    double filling = 0;
    int64_t rows = 0;
};

run_masses run_of(const std::string& text) {
    case_input c;
    const read_result r = parse_case(text, "caso.txt", c);
    EXPECT_TRUE(r.ok) << r.error;
    run_masses out{start_simulation(c), {}, 0, 0, 0, 0};
    simulation& s = out.s;
    EXPECT_TRUE(s.started.ok);
    step_event ev;
    while (next_step(s, ev)) {
        if (!ev.has_row) continue;
        ++out.rows;
        if (ev.blowdown) continue;
        const motor_state& m = s.m;
        const double rP = m.a * std::pow(m.p, m.n);
        out.burned += s.c.rho * m.Ab * rP * s.c.dt;
        out.filling += rP * m.p * m.Ab / (m.gas.Rg * m.gas.Tc) * s.c.dt;
    }
    out.m_prop = propellant_mass(s.c);
    out.flags = health_flags(health_warnings(s.c, s.health, out.m_prop));
    return out;
}

}  // namespace

TEST(Condensed, SettingAsRead) {
    const std::string text = example_case_text();
    const struct {
        const char* name;
        std::string text;
        condensed_mode mode;
        solver_kind solver;
    } good[] = {
        {"no setting: the bracketed solver", text, condensed_mode::inert, solver_kind::bracketed},
        {"inert", text + "+condensed inert\n", condensed_mode::inert, solver_kind::bracketed},
        {"inert, relaxed chosen", text + "+condensed inert\n+solver relaxed\n", condensed_mode::inert, solver_kind::relaxed},
        {"flowing takes the bracketed solver", text + flowing, condensed_mode::flowing, solver_kind::bracketed},
        {"flowing, relaxed chosen", text + "+solver relaxed\n+condensed flowing :: ideal\n", condensed_mode::flowing,
         solver_kind::relaxed},
        {"flowing, bracketed chosen", text + "+condensed flowing\n+solver bracketed\n", condensed_mode::flowing,
         solver_kind::bracketed},
        {"inert, bracketed chosen", text + "+condensed inert\n+solver bracketed\n", condensed_mode::inert,
         solver_kind::bracketed},
    };
    for (const auto& k : good) {
        case_input c;
        const read_result r = parse_case(k.text, "caso.txt", c);
        ASSERT_TRUE(r.ok) << k.name << ": " << r.error;
        EXPECT_EQ(c.condensed, k.mode) << k.name;
        EXPECT_EQ(c.solver, k.solver) << k.name;
    }

    const struct {
        const char* name;
        std::string text;
        std::string error;
    } bad[] = {
        {"no value", text + "+condensed\n", "caso.txt: line 27: '+condensed' takes one word: inert or flowing"},
        {"unknown word", text + "+condensed Flowing\n", "caso.txt: line 27: '+condensed' takes one word: inert or flowing"},
        {"two words", text + "+condensed flowing inert\n",
         "caso.txt: line 27: '+condensed' takes one word: inert or flowing"},
        {"given twice", text + "+condensed inert\n+solver relaxed\n+condensed flowing\n",
         "caso.txt: line 29: '+condensed' is given twice (first on line 27)"},
    };
    for (const auto& k : bad) {
        case_input c;
        const read_result r = parse_case(k.text, "caso.txt", c);
        EXPECT_FALSE(r.ok) << k.name;
        EXPECT_EQ(r.error, k.error) << k.name;
    }
}

// Another tool may switch a case's mode (a sweep's override): a case that
// did not choose its solver keeps the bracketed one in either mode, a chosen
// solver stays.
TEST(Condensed, SwitchingTheModeKeepsAChosenSolver) {
    case_input c;
    ASSERT_TRUE(parse_case(example_case_text(), "caso.txt", c).ok);
    set_condensed(c, condensed_mode::flowing);
    EXPECT_EQ(c.solver, solver_kind::bracketed);
    set_condensed(c, condensed_mode::inert);
    EXPECT_EQ(c.solver, solver_kind::bracketed);
    case_input d;
    ASSERT_TRUE(parse_case(example_case_text() + "+solver relaxed\n", "caso.txt", d).ok);
    set_condensed(d, condensed_mode::flowing);
    EXPECT_EQ(d.solver, solver_kind::relaxed);
}

// One burn step at a fixed state, KNSu 65/35 at 10 bar with Et = 1, whose
// properties are the checking values of the fits: k 1.05111, Rg 203.606,
// T0 1635.48, Xc 0.377961. By hand (rho 1800, Ab 0.01 m^2, a 1e-4, n 0.32,
// P 1e6 Pa from p 9e5 Pa, Vc 1e-4 from 0.99e-4 m^3, dt 1e-3 s, Cd 0.95,
// Dt 8 mm, choked):
//   r = a P^n = 8.317638e-3 m/s, rho Ab r = 0.1497175 kg/s,
//   r P Ab/(Rg Tc) = 2.497838e-4 kg/s, outflow 0.05113298 kg/s,
//   (P Vc - p Vc_prev)/(Rg Tc) = 3.273337e-5 kg,
//   flowing: G = (0.1497175 - 0.05113298) dt - 3.273337e-5 = 6.585115e-5 kg
//            (the storage term holds the filling of the freed volume),
//   inert:   G = ((1 - Xc) rho Ab r - 2.497838e-4 - 0.05113298) dt - 3.273337e-5
//            = 9.013975e-6 kg (the filling term counted besides it).
TEST(Condensed, ResidualOfOneStepByHand) {
    nozzle nz;
    nz.Cd = 0.95;
    nz.Dt = 0.008;
    nz.At = 0.7853981633974483 * nz.Dt * nz.Dt;
    nz.Patm = 101325;
    residual_inputs in;
    in.prop = 0;
    in.Et = 1;
    in.rho = 1800;
    in.Ab = 0.01;
    in.a = 1e-4;
    in.n = 0.32;
    in.Vc = 1e-4;
    in.Vc_prev = 0.99e-4;
    in.p = 9e5;
    in.dt = 1e-3;
    in.nz = &nz;
    // The checking values carry six digits: about 3e-6 of each term.
    const double tol = 2e-9;
    in.condensed = condensed_mode::flowing;
    EXPECT_NEAR(mass_residual(in, 1e6, true), 6.585115e-05, tol);
    in.condensed = condensed_mode::inert;
    EXPECT_NEAR(mass_residual(in, 1e6, true), 9.013975e-06, tol);

    // The two production terms themselves: the whole burned mass, and its
    // gas share.
    const double Pn = std::pow(1e6, 0.32);
    EXPECT_NEAR(produced_flowing(1800, 0.01, 1e-4, Pn), 0.1497175, 1e-7);
    EXPECT_NEAR(produced_inert(0.377961, 1800, 0.01, 1e-4, Pn), (1 - 0.377961) * 0.1497175, 1e-7);
}

// With the bracketed solver, the mass that leaves through the nozzle by the
// end of the blowdown plus the change of the mass held in the chamber equals
// the whole burned mass to 0.1 %; with the grain burned away that is the
// loaded propellant, to the web that the last step burns beyond it. The run
// health's balance closes to 0.1 % and the run is clean.
TEST(Condensed, FlowingRunsConserveTheBurnedMass) {
    const struct {
        const char* name;
        std::string text;
        // The burned mass is the loaded propellant. Not for type 9, whose
        // surface formula burns about 1 % more than its loaded propellant:
        // the mixture that leaves is then more than was loaded, which the
        // run health flags as created mass (its balance still closes).
        bool burns_away;
        const char* flags = "limpa";
    } cases[] = {
        {"the example (type 2)", example_case_text(), true},
        {"end burner (1), 3 mm throat", example_with({{6, "1"}, {2, "0.003"}}), true},
        {"tube, all faces (3)", example_with({{6, "3"}}), true},
        {"activation front (4)", example_with({{6, "4"}, {8, "0.2"}}), false},
        {"cylinder, outside and ends (5)", example_with({{6, "5"}}), true},
        {"tube, both ends (6)", example_with({{6, "6"}}), true},
        {"tube, one end (7)", example_with({{6, "7"}}), true},
        {"cone (8)", example_with({{6, "8"}}), true},
        {"cone, ends (9), 12 to 13 mm over 0.3 m", example_with({{6, "9"}, {9, "0.012"}, {10, "0.013"}, {5, "0.3"}}), false,
         "massa_criada"},
        {"cone and cylinder (10)", example_with({{6, "10"}}), true},
        {"core and flat faces (11), 12 mm long", example_with({{6, "11"}, {5, "0.012"}, {2, "0.004"}}), false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const run_masses r = run_of(k.text + flowing);
        const run_health& h = r.s.health;
        EXPECT_EQ(r.flags, k.flags);
        EXPECT_LT(std::fabs(mass_balance_error(h)), 1e-3);
        const double out = h.gas_ejected + (h.gas_held_end - h.gas_held_start);
        EXPECT_NEAR(out / r.burned, 1.0, 1e-3) << out << " of " << r.burned << " kg";
        // The last step burns a little past the web (up to 0.3 % of the mass).
        if (k.burns_away) {
            EXPECT_NEAR(r.burned / r.m_prop, 1.0, 5e-3) << r.burned << " of " << r.m_prop << " kg";
        }
        if (r.m_prop > 0 && std::string(k.flags) == "limpa") {
            EXPECT_LT(h.gas_ejected, r.m_prop * (1 + 1e-3) + h.last_step_burned);
        }
    }
}

// The bundled example in both modes with the bracketed solver (values of this
// program's own runs, kept to show that nothing changed): flowing gives the
// quasi-steady figures of the whole products, inert the model's own. The
// flowing figures rose (from 589.976 N s and 154.889 bar) when its balance
// stopped counting the filling of the freed volume twice.
TEST(Condensed, ExampleInBothModes) {
    const run_masses inert = run_of(example_case_text() + "+solver bracketed\n");
    const run_masses flow = run_of(example_case_text() + flowing);
    EXPECT_EQ(inert.flags, "limpa");
    EXPECT_EQ(flow.flags, "limpa");
    EXPECT_NEAR(inert.s.totals.I_total, 315.849, 1e-3);
    EXPECT_NEAR(inert.s.totals.p_max / 1e5, 70.1556, 1e-4);
    EXPECT_NEAR(flow.s.totals.I_total, 601.010, 1e-3);
    EXPECT_NEAR(flow.s.totals.p_max / 1e5, 160.706, 1e-3);
    // Specific impulse over the loaded propellant: KNSu's ideal ~164 s.
    EXPECT_NEAR(flow.s.totals.I_total / flow.m_prop / 9.80665, 166.734, 1e-3);
    // The relaxed iteration alone cannot follow the flowing blowdown.
    const run_masses relaxed = run_of(example_case_text() + "+solver relaxed\n" + flowing);
    EXPECT_NE(relaxed.flags.find("nao_convergiu"), std::string::npos) << relaxed.flags;
    EXPECT_NE(relaxed.flags.find("max_passos"), std::string::npos) << relaxed.flags;
}

// Where the condensed share is 0 the two production terms are the same
// operations on the same values; the outflow and the exit plane do not
// depend on the mode at all.
TEST(Condensed, SameBitsWhereTheModesMeet) {
    std::mt19937_64 rng(22);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < 10000; ++i) {
        const double rho = 1000 + 1000 * u(rng), Ab = 1e-4 + 0.1 * u(rng), a = 1e-6 + 1e-4 * u(rng),
                     Pn = 1 + 1e3 * u(rng);
        ASSERT_TRUE(same_bits(produced_by(condensed_mode::inert, 0.0, rho, Ab, a, Pn),
                              produced_by(condensed_mode::flowing, 0.0, rho, Ab, a, Pn)))
            << i;
    }

    case_input c;
    ASSERT_TRUE(parse_case(example_case_text(), "caso.txt", c).ok);
    case_input cf = c;
    set_condensed(cf, condensed_mode::flowing);
    simulation si = start_simulation(c), sf = start_simulation(cf);
    si.ctx.c = &si.c;
    sf.ctx.c = &sf.c;
    for (const double P : {101325.0, 1.5e5, 1e6, 7e6, 1.5e7}) {
        residual_inputs ii = residual_of(si.ctx, si.m, P, true), iff = residual_of(sf.ctx, sf.m, P, true);
        EXPECT_EQ(iff.condensed, condensed_mode::flowing);
        const gas_state g = gas_at(c.prop, P, c.Et);
        for (const bool guard : {false, true})
            EXPECT_TRUE(same_bits(outflow(ii, P, g.k, g.Rg, g.Tc, guard), outflow(iff, P, g.k, g.Rg, g.Tc, guard))) << P;
        si.m.p = P;
        sf.m.p = P;
        ASSERT_EQ(exit_plane_at(si.ctx, si.m), exit_plane_at(sf.ctx, sf.m));
        const exit_state &a = si.m.e, &b = sf.m.e;
        EXPECT_TRUE(same_bits(a.M, b.M) && same_bits(a.fmt, b.fmt) && same_bits(a.Ve, b.Ve) && same_bits(a.Fp, b.Fp)
                    && same_bits(a.Fd, b.Fd) && same_bits(a.Ve_total, b.Ve_total))
            << P;
    }
}

// A propellant without condensed products (a table with Xc = 0): the two
// production terms are then the same bits, and the two residuals differ by
// exactly the filling term that only inert counts, a P^(n+1) Ab/(Rg Tc) dt,
// here computed by hand with the table's Rg and T0 at each accepted pressure
// of a whole run, with either solver and either mode driving the run.
TEST(Condensed, WithoutCondensedProductsTheModesDifferByTheFillingTerm) {
    const std::string table = "nome = gas alone\n"
                              "# p_Pa     k       Rg      T0      Xc\n"
                              "1.0E4     1.25    300.0   1500.0  0\n"
                              "1.0E5     1.24    305.0   1550.0  0\n"
                              "1.0E6     1.22    310.0   1600.0  0\n"
                              "1.0E7     1.21    312.0   1640.0  0\n"
                              "1.0E8     1.20    313.0   1660.0  0\n";
    // Rg and T0 of the table by hand: linear in log10 p between its rows.
    const double Lr[] = {4, 5, 6, 7, 8}, Rr[] = {300, 305, 310, 312, 313}, Tr[] = {1500, 1550, 1600, 1640, 1660};
    auto by_hand = [&](const double* col, double P) {
        const double L = std::log10(P);
        int k = 0;
        while (k < 3 && L > Lr[k + 1]) ++k;
        return col[k] + (col[k + 1] - col[k]) * (L - Lr[k]) / (Lr[k + 1] - Lr[k]);
    };
    for (const char* solver : {"+solver relaxed\n", "+solver bracketed\n"}) {
        for (const char* mode : {"+condensed inert\n", "+condensed flowing\n"}) {
            SCOPED_TRACE(std::string(solver) + mode);
            case_input c;
            ASSERT_TRUE(parse_case(example_case_text() + "+propellant sem_condensados.txt\n" + solver + mode, "caso.txt", c).ok);
            ASSERT_TRUE(parse_propellant(table, "sem_condensados.txt", c.propellant).ok);
            simulation s = start_simulation(c);
            ASSERT_TRUE(s.started.ok);
            step_event ev;
            int rows = 0;
            double p_start = s.m.p;
            while (next_step(s, ev)) {
                if (!ev.has_row || ev.blowdown) {
                    p_start = s.m.p;
                    continue;
                }
                ++rows;
                s.ctx.c = &s.c;
                residual_inputs in = residual_of(s.ctx, s.m, p_start, true);
                const double P = s.m.p;
                in.condensed = condensed_mode::inert;
                const double G_inert = mass_residual(in, P, true);
                in.condensed = condensed_mode::flowing;
                const double G_flowing = mass_residual(in, P, true);
                const double RgTc = by_hand(Rr, P) * (by_hand(Tr, P) * c.Et);
                const double filling = s.m.a * std::pow(P, s.m.n + 1) * s.m.Ab / RgTc * c.dt;
                // The hand Rg and T0 carry rounding of the logarithm: 1e-12 of the term.
                ASSERT_NEAR(G_flowing - G_inert, filling, 1e-9 * filling + 1e-16) << "row " << rows;
                ASSERT_GT(filling, 0.0);
                p_start = P;
            }
            EXPECT_GT(rows, 100);
        }
    }
}

// The same through the program and a propellant file: with Xc = 0 the
// flowing run ejects (through the nozzle, over the burn and the blowdown)
// the whole burned mass, and the inert run the burned mass less the filling
// term summed over its burn rows. Both are computed by hand from the written
// results table: the burned mass rho Ab r dt and the filling r p Ab/(Rg Tc) dt
// over the burn rows, with Ab = K At and the balance's rate r = a p^n at the
// row's pressure (the rate column is that of the previous pressure), and the
// ejected mass, the sum of the mass-flow column times dt.
TEST(Condensed, WithoutCondensedProductsTheProgramWritesTheFillingTermInertOnly) {
    const std::string table = "nome = gas alone\n1.0E4 1.25 300.0 1500.0 0\n1.0E6 1.22 310.0 1600.0 0\n"
                              "1.0E8 1.20 313.0 1660.0 0\n";
    auto RgTc_by_hand = [](double P) {
        const double L = std::log10(P);
        const double f = L <= 6 ? (L - 4) / 2 : (L - 6) / 2;
        const double Rg = L <= 6 ? 300 + 10 * f : 310 + 3 * f;
        const double T0 = L <= 6 ? 1500 + 100 * f : 1600 + 60 * f;
        return Rg * (T0 * 0.95);
    };
    case_input c;
    ASSERT_TRUE(parse_case(example_case_text(), "caso.txt", c).ok);
    const double At = 0.7853981633974483 * c.Dt * c.Dt;
    struct masses {
        double burned = 0, filling = 0, ejected = 0;
    } got[2];
    int mode = 0;
    for (const char* setting : {"+condensed inert\n+solver bracketed\n", flowing}) {
        workdir w(example_case_text() + "+propellant casos/gas.txt\n" + setting);
        write_text(w.path / "casos/gas.txt", table);
        const run_result r = run_queima(w.path);
        ASSERT_TRUE(r.status == 0 || r.status == 3) << r.err;   // outputs written; the health is tested elsewhere
        masses& m = got[mode++];
        for (const std::string& line : lines_of(read_text(w.path / "output/Motor exemplo KNSu.txt"))) {
            std::istringstream in(line);
            double i = 0, t = 0, Fd = 0, rate = 0, p = 0, K = 0, fmt = 0, x = 0;
            if (!(in >> i >> t >> Fd >> rate >> p >> K >> fmt >> x)) continue;
            m.ejected += fmt / 1000 * c.dt;
            if (K <= 0) continue;
            const double rP = c.a * std::pow(p * 1e5, c.n);
            m.burned += c.rho * (K * At) * rP * c.dt;
            m.filling += rP * (p * 1e5) * (K * At) / RgTc_by_hand(p * 1e5) * c.dt;
        }
    }
    const masses &inert = got[0], &flow = got[1];
    ASSERT_GT(inert.filling, 1e-3 * inert.burned);
    // Rounding of the table's five digits and the gas held at the start and
    // the end (about 1e-4 kg) stay below a tenth of the filling term.
    EXPECT_NEAR(flow.ejected, flow.burned, 0.1 * inert.filling);
    EXPECT_NEAR(inert.ejected, inert.burned - inert.filling, 0.1 * inert.filling);
    EXPECT_GT(std::fabs(flow.burned - flow.ejected - inert.filling), 0.5 * inert.filling);
}

// The ejected mass may come up to the loaded mass in flowing mode; only more
// than a thousandth above it is created mass. Inert runs keep their limit.
TEST(Condensed, CreatedMassLimitFollowsTheMode) {
    case_input c;
    ASSERT_TRUE(parse_case(example_case_text(), "caso.txt", c).ok);
    case_input cf = c;
    set_condensed(cf, condensed_mode::flowing);
    auto flags = [](const case_input& k, double ejected) {
        run_health h;
        h.gas_produced = ejected;
        h.gas_ejected = ejected;
        return health_flags(health_warnings(k, h, 1.0));
    };
    EXPECT_EQ(flags(c, 0.9995), "limpa");
    EXPECT_EQ(flags(c, 1.0005), "massa_criada");
    EXPECT_EQ(flags(cf, 1.0005), "limpa");
    EXPECT_EQ(flags(cf, 1.002), "massa_criada");
    run_health h;
    h.gas_produced = 2;
    h.gas_ejected = 2;
    const std::vector<health_warning> w = health_warnings(cf, h, 1.0);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].text.rfind("more mass ejected (2 kg) than propellant loaded (1 kg)", 0), 0u) << w[0].text;
}

// The real program: a case that names the default writes every byte a case
// without the setting writes; flowing adds its design-report line, and its
// summary carries the mixture's figures.
TEST(Condensed, ProgramOutputs) {
    workdir plain(example_case_text()), named(example_case_text() + "+condensed inert\n"),
        flow(example_case_text() + flowing);
    for (const workdir* w : {&plain, &named, &flow}) ASSERT_EQ(run_queima(w->path).status, 0);
    for (const char* f : {"Motor exemplo KNSu.txt", "Motor exemplo KNSu_resultados.txt", "Motor exemplo KNSu_projeto.txt"})
        EXPECT_EQ(read_bytes(plain.path / "output" / f), read_bytes(named.path / "output" / f)) << f;

    const std::string design = read_text(flow.path / "output/Motor exemplo KNSu_projeto.txt");
    EXPECT_NE(design.find("Produtos condensados                                    = escoam com o g\xE1s, em equil\xED"
                          "brio "
                          "(+condensed flowing); c* e Cf da mistura\n"),
              std::string::npos);
    EXPECT_NE(design.find("Solucionador                                            = relaxado, com intervalo nos passos "
                          "sem raiz (padr\xE3o); 1 passos resolvidos de novo\n"),
              std::string::npos);
    EXPECT_EQ(read_text(plain.path / "output/Motor exemplo KNSu_projeto.txt").find("Produtos condensados"), std::string::npos);
    // The summary's figures (their last digits follow the build's pow and
    // log10): the ejected mass is the mixture's.
    const std::string summary = read_text(flow.path / "output/Motor exemplo KNSu_resultados.txt");
    auto value_before = [&](const std::string& label) {
        const std::size_t at = summary.find(label);
        if (at == std::string::npos) return std::nan("");
        const std::size_t b = summary.rfind('\n', at) + 1;
        return std::stod(summary.substr(b, at - b));
    };
    auto value_after = [&](const std::string& label) {
        const std::size_t at = summary.find(label);
        if (at == std::string::npos) return std::nan("");
        return std::stod(summary.substr(at + label.size()));
    };
    EXPECT_NEAR(value_before(" = Massa de g\xE1s ejetada \n"), 0.368178, 1e-6);
    EXPECT_NEAR(value_after("     Impulso total (N.s)           = "), 601.010, 1e-3);
}
