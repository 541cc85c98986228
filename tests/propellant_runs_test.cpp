// The shipped propellant files (propellants/*.txt, made with NASA CEA by
// scripts/propellant-from-cea; CEA is not run here): their rows, the
// reproduction of the built-in KNSu 65/35 fits by the KNSU file, and whole
// runs of queima and queima-sweep with +propellant.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "ballistics/code_path.h"
#include "ballistics/simulation.h"
#include "input/case_reader.h"
#include "input/propellant_file.h"
#include "physics/propellant.h"
#include "support/same_bits.h"
#include "support/test_support.h"

namespace {

const fs::path shipped = fs::path(QUEIMA_SOURCE_DIR) / "propellants";
const char* const stems[] = {"KNSU_65_35", "KNSB_65_35", "KNDX_65_35", "KNER_65_35"};
const char* const names[] = {"KNSU 65/35", "KNSB 65/35", "KNDX 65/35", "KNER 65/35"};
const char* const result_stem = "Motor exemplo KNSu";

const std::string sweep_exe = QUEIMA_SWEEP_EXE;

propellant_table shipped_table(const std::string& stem) {
    propellant_table t;
    const std::string file = stem + ".txt";
    const read_result r = parse_propellant(read_text(shipped / file), file, t);
    EXPECT_TRUE(r.ok) << r.error;
    return t;
}

// A working directory with the case and the shipped propellant files in propellants/.
struct propellant_workdir : workdir {
    explicit propellant_workdir(const std::string& case_text) : workdir(case_text) {
        fs::create_directories(path / "propellants");
        for (const char* s : stems) fs::copy_file(shipped / (std::string(s) + ".txt"), path / "propellants" / (std::string(s) + ".txt"));
    }
};

// The number after "= " on the summary-report line that starts with `label`.
double summary_value(const std::string& report, const std::string& label) {
    for (const std::string& line : lines_of(report)) {
        const std::size_t at = line.find(label);
        if (at == std::string::npos) continue;
        const std::size_t eq = line.find("= ", at);
        std::size_t b = eq + 2;
        while (b < line.size() && line[b] == ' ') ++b;
        double v = 0;
        std::from_chars(line.data() + b, line.data() + line.size(), v);
        return v;
    }
    ADD_FAILURE() << "no line " << label;
    return 0;
}

std::string summary_of(const workdir& w) { return read_text(w.path / "output" / (std::string(result_stem) + "_resultados.txt")); }
std::string design_of(const workdir& w) { return read_text(w.path / "output" / (std::string(result_stem) + "_projeto.txt")); }

// The warnings and errors of queima: its own lines on standard error (the
// working directory has no plotter, whose launcher's notes are left out) but
// the result line that closes every completed run.
std::string queima_lines(const std::string& err) {
    std::string out;
    for (const std::string& line : lines_of(err))
        if (line.rfind("queima", 0) == 0 && line.rfind("queima: result: ", 0) != 0) out += line + "\n";
    return out;
}

const char* const impulse_label = "Impulso total (N.s)";
const char* const peak_label = "Press\xE3o m\xE1xima (bar)";

}  // namespace

TEST(ShippedPropellants, RowsFrom1e4To2e7PaAtLeastFourADecadeWithTheirProvenance) {
    for (std::size_t i = 0; i < std::size(stems); ++i) {
        SCOPED_TRACE(stems[i]);
        const propellant_table t = shipped_table(stems[i]);
        EXPECT_EQ(t.nome, names[i]);
        ASSERT_FALSE(t.p.empty());
        EXPECT_EQ(t.p.front(), 1e4);
        EXPECT_EQ(t.p.back(), 2e7);
        for (int d = 4; d < 7; ++d) {
            int rows = 0;
            for (const double p : t.p) rows += (p >= std::pow(10.0, d) && p < std::pow(10.0, d + 1)) ? 1 : 0;
            EXPECT_GE(rows, 4) << "decade 1e" << d;
        }
        const std::string text = read_text(shipped / (std::string(stems[i]) + ".txt"));
        for (const char* word : {"scripts/propellant-from-cea", "rocketcea", "chamber equilibrium", "KNO3", "dHf = "})
            EXPECT_NE(text.find(word), std::string::npos) << word;
    }
}

// The KNSU 65/35 file reproduces prop 0's fits within 1 % in every property
// from 1e5 to 1e7 Pa, at its rows and between them. (k is prop 0's by the
// file's convention, so it agrees to the rounding of its six decimals.)
TEST(ShippedPropellants, KnsuFileReproducesTheFitsOfProp0) {
    propellant_table t = shipped_table("KNSU_65_35");
    index_propellant_table(t);
    double worst[4] = {0, 0, 0, 0};
    for (int i = 0; i <= 400; ++i) {
        const double p = std::pow(10.0, 5 + i / 200.0);
        const gas_state file = table_gas_at(t, p, 1.0);
        const gas_state fit = gas_at(0, p, 1.0);
        const double dev[4] = {file.k / fit.k - 1, file.Rg / fit.Rg - 1, file.T0 / fit.T0 - 1, file.Xc / fit.Xc - 1};
        for (int j = 0; j < 4; ++j) {
            EXPECT_LT(std::fabs(dev[j]), 0.01) << "property " << j << " at " << p << " Pa";
            worst[j] = std::fmax(worst[j], std::fabs(dev[j]));
        }
    }
    // Measured: k 0.0003 %, Rg 0.07 %, T0 0.11 %, Xc 0.3 % (README, "Propellants").
    EXPECT_LT(worst[0], 1e-5);
    EXPECT_LT(worst[1], 0.002);
    EXPECT_LT(worst[2], 0.002);
    EXPECT_LT(worst[3], 0.005);
    // The values the README quotes for 10 bar: CEA's 1634.6 K, 203.52 J/(kg K), 0.378.
    const gas_state g = table_gas_at(t, 1e6, 1.0);
    EXPECT_NEAR(g.T0, 1634.6, 0.05);
    EXPECT_NEAR(g.Rg, 203.52, 0.005);
    EXPECT_NEAR(g.Xc, 0.378, 0.0005);
}

TEST(ShippedPropellants, ExampleWithTheKnsuFileGivesTheExamplesImpulseAndPeakPressure) {
    workdir plain(example_case_text());
    run_result r = run_queima(plain.path);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string base = summary_of(plain);
    EXPECT_EQ(base.find("propellant file"), std::string::npos);

    propellant_workdir w(example_case_text() + "+propellant propellants/KNSU_65_35.txt\n");
    r = run_queima(w.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(queima_lines(r.err), "");
    const std::string report = summary_of(w);
    const double I0 = summary_value(base, impulse_label), I = summary_value(report, impulse_label);
    const double p0 = summary_value(base, peak_label), p = summary_value(report, peak_label);
    EXPECT_NEAR(I, I0, 0.02 * I0);
    EXPECT_NEAR(p, p0, 0.02 * p0);
    EXPECT_NEAR(I0, 315.85, 0.01);

    // The line after the prop echo names the file and its propellant.
    const std::vector<std::string> lines = lines_of(report);
    std::size_t at = 0;
    while (at < lines.size() && lines[at].find(" :: prop: 0=KNSu 65/35") == std::string::npos) ++at;
    ASSERT_LT(at + 1, lines.size());
    EXPECT_EQ(lines[at], "         0 :: prop: 0=KNSu 65/35, 1=Polvora Bandeirante (150/50/20), 2=KNSu 60/40, 3=KNSu 70/30");
    EXPECT_EQ(lines[at + 1], "'propellants/KNSU_65_35.txt' :: propellant file: KNSU 65/35");

    // The design report names it and gives its c* at the peak pressure,
    // close to the run's own At * integral(p dt) / ejected gas.
    const std::string design = design_of(w);
    EXPECT_NE(design.find("Arquivo de propelente                                   = propellants/KNSU_65_35.txt (KNSU 65/35)\n"),
              std::string::npos)
        << design;
    const double c_star_table = summary_value(design, "c* do propelente na press\xE3o m\xE1xima (m/s)");
    const double c_star_run = summary_value(design, "Velocidade caracter\xEDstica c* (m/s)");
    EXPECT_NEAR(c_star_table, c_star_run, 0.06 * c_star_run);
    EXPECT_EQ(design_of(plain).find("propelente na press"), std::string::npos);
}

// The relaxed iteration of the example's blowdown (ho = 1000 Pa) does not
// settle near ambient with KNSB's gas (the pulsing blowdown of "When a run
// looks wrong"); by default (the bracketed solver), or with the relaxed one
// and a smaller ho, the run is clean.
TEST(ShippedPropellants, ExampleWithKnsbIsACleanRun) {
    const std::string with_knsb = "+propellant propellants/KNSB_65_35.txt\n";
    for (const std::string& text : {example_case_text() + with_knsb,
                                    with_line(example_case_text(), 21, "100.0") + "+solver relaxed\n" + with_knsb}) {
        propellant_workdir w(text);
        const run_result r = run_queima(w.path);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(queima_lines(r.err), "");
        const std::string design = design_of(w);
        EXPECT_NE(design.find("SAUDE: limpa\n"), std::string::npos) << design;
        const double I = summary_value(summary_of(w), impulse_label);
        EXPECT_NEAR(I, 300.34, 0.05);   // measured; KNSu 65/35 gives 315.85 N s
        EXPECT_NE(summary_of(w).find("'propellants/KNSB_65_35.txt' :: propellant file: KNSB 65/35\n"), std::string::npos);
    }

    // The relaxed iteration alone pulses in the blowdown until max_passos
    // (20 s, 344 N s): the run says so.
    propellant_workdir relaxed(example_case_text() + "+solver relaxed\n" + with_knsb);
    const run_result r = run_queima(relaxed.path);
    EXPECT_NE(r.err.find(" solver=relaxed health=nao_convergiu|max_passos|balanco_massa "), std::string::npos) << r.err;
}

TEST(ShippedPropellants, EveryShippedFileRunsTheExample) {
    for (const char* stem : stems) {
        SCOPED_TRACE(stem);
        // By default: the bracketed solver.
        propellant_workdir w(example_case_text() + "+propellant propellants/" + stem + ".txt\n");
        const run_result r = run_queima(w.path);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(queima_lines(r.err), "");
        const double I = summary_value(summary_of(w), impulse_label);
        EXPECT_GT(I, 280);
        EXPECT_LT(I, 340);
    }
}

TEST(ShippedPropellants, ABadPropellantFileStopsTheRunBeforeAnyOutput) {
    propellant_workdir w(example_case_text() + "+propellant propellants/KNSB_65_35.txt\n");
    write_text(w.path / "propellants" / "KNSB_65_35.txt", "nome = X\n1E5 1.05 200 1500 0.4\n1E6 1.05 200 1500\n");
    const run_result r = run_queima(w.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(queima_lines(r.err), "queima: error: propellants/KNSB_65_35.txt: line 3: column Xc is missing; a row is p_Pa k Rg T0 Xc\n");
    EXPECT_TRUE(fs::is_empty(w.path / "output"));
}

TEST(ShippedPropellants, SweepOfACaseWithAPropellantFileRunsItsVariantsWithTheFile) {
    propellant_workdir w(example_case_text() + "+propellant propellants/KNSU_65_35.txt\n");
    run_result r = run_queima(w.path);
    ASSERT_EQ(r.status, 0) << r.err;
    const double I_queima = summary_value(summary_of(w), impulse_label);

    r = run_program(sweep_exe, w.path, {"casos/caso.txt", "--vary", "Dt=0.008:0.009:2"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> csv = lines_of(read_text(w.path / "output" / (std::string(result_stem) + "_sweep.csv")));
    ASSERT_EQ(csv.size(), 3u);
    EXPECT_EQ(csv[0].rfind("index,Dt,I_total,", 0), 0u) << csv[0];
    // Variant 0 is the case itself: the impulse of queima's run to the digits
    // the summary report shows.
    const std::size_t b = csv[1].find(',', csv[1].find(',') + 1) + 1;
    double I_sweep = 0;
    std::from_chars(csv[1].data() + b, csv[1].data() + csv[1].size(), I_sweep);
    EXPECT_NEAR(I_sweep, I_queima, 5e-5);
    EXPECT_NE(csv[1].find(",limpa,"), std::string::npos) << csv[1];

    // Without the file the sweep stops with the reader's line.
    fs::remove(w.path / "propellants" / "KNSU_65_35.txt");
    r = run_program(sweep_exe, w.path, {"casos/caso.txt", "--vary", "Dt=0.008:0.009:2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("propellants/KNSU_65_35.txt: cannot open: "), std::string::npos) << r.err;
}

// Fault found in review: with the composition file in the folder the tables
// go to, the script wrote the table over that file and the composition was
// lost; two compositions of one name wrote the same table. Both are refused
// before CEA runs, and nothing is written.
TEST(PropellantScript, NeverWritesATableOverItsCompositionFile) {
#ifdef _WIN32
    GTEST_SKIP() << "the script runs on Linux, with Debian's /usr/bin/python3";
#endif
    const std::string python = "/usr/bin/python3";
    if (!fs::exists(python)) GTEST_SKIP() << "no /usr/bin/python3";
    temp_dir w;
    if (run_program(python, w.path, {"-c", "import rocketcea"}).status != 0)
        GTEST_SKIP() << "no rocketcea (apt-get install rocketcea)";
    const std::string script = (fs::path(QUEIMA_SOURCE_DIR) / "scripts" / "propellant-from-cea").string();
    const std::string composition = "nome = KNSB 60/40\n"
                                    "reactant = KNO3 | K 1 N 1 O 3 | 60 | -494.63 | NBS tables\n"
                                    "reactant = SORBITOL | C 6 H 14 O 6 | 40 | -1353.7 | NIST Chemistry WebBook\n";
    write_text(w.path / "KNSB_60_40.txt", composition);
    run_result r = run_program(python, w.path, {script, ".", "KNSB_60_40.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "propellant-from-cea: KNSB_60_40.txt: the table would replace this composition file; "
                     "write the tables into another folder\n");
    EXPECT_EQ(read_text(w.path / "KNSB_60_40.txt"), composition);

    fs::create_directories(w.path / "a");
    fs::create_directories(w.path / "b");
    write_text(w.path / "a" / "X.txt", composition);
    write_text(w.path / "b" / "X.txt", composition);
    r = run_program(python, w.path, {script, "tabelas", "a/X.txt", "b/X.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "propellant-from-cea: a/X.txt and b/X.txt would both write tabelas/X.txt\n");
    EXPECT_FALSE(fs::exists(w.path / "tabelas"));
}

#if QUEIMA_HAS_AVX2_PATH
// Both compiled forms of the pressure iteration give the same rows with a
// tabulated propellant, the relaxed solver included (whose blowdown pulses
// with KNSB, KNDX and KNER: many non-converged steps, the hardest case).
TEST(ShippedPropellants, BothCompiledFormsRunTheSameRows) {
    if (best_code_path() != code_path::avx2) GTEST_SKIP() << "no AVX2 here";
    case_input base;
    ASSERT_TRUE(parse_case(example_case_text(), "motor_exemplo.txt", base).ok);
    base.solver = solver_kind::relaxed;
    base.max_passos = 3000;
    for (const char* stem : stems) {
        for (const int32_t grao : {2, 8}) {
            case_input c = base;
            c.grao = grao;
            c.propellant = shipped_table(stem);
            c.propellant.file = std::string("propellants/") + stem + ".txt";
            std::vector<step_record> rows[2];
            for (const code_path path : {code_path::baseline, code_path::avx2}) {
                simulation s = start_simulation(c);
                ASSERT_TRUE(s.started.ok);
                s.ctx.path = path;
                step_event ev;
                while (next_step(s, ev))
                    if (ev.has_row) rows[path == code_path::avx2].push_back(ev.row);
            }
            ASSERT_EQ(rows[0].size(), rows[1].size()) << stem << ", grain " << grao;
            ASSERT_GT(rows[0].size(), 100u);
            for (std::size_t k = 0; k < rows[0].size(); ++k) {
                const step_record& a = rows[0][k];
                const step_record& b = rows[1][k];
                const double fa[] = {a.Fd, a.r, a.p, a.fmt, a.x, a.Cf, a.Is, a.dp, a.Fp, a.FQML, a.Ve_total};
                const double fb[] = {b.Fd, b.r, b.p, b.fmt, b.x, b.Cf, b.Is, b.dp, b.Fp, b.FQML, b.Ve_total};
                for (std::size_t f = 0; f < std::size(fa); ++f)
                    ASSERT_TRUE(same_bits(fa[f], fb[f])) << stem << ", grain " << grao << ", row " << k << ", field " << f;
                ASSERT_EQ(a.it, b.it);
            }
        }
    }
}
#endif
