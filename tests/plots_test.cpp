// The seven chart scripts: their exact texts, their order of writing and
// running, and real charts drawn through the launcher and the system gnuplot.
#include <gtest/gtest.h>

#include <chrono>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "input/case_reader.h"
#include "report/console.h"
#include "report/plots.h"
#include "support/test_support.h"

namespace {

const char* const suffixes[7] = {"_F", "_r", "_P", "_Kn", "_fm", "_ve", "_Cf"};

}  // namespace

TEST(PlotScripts, ThrustScriptOfMotorAWithExpansion0IsTheTenLineExample) {
    const std::string expected =
        " set term png nocrop enhanced size 1280, 720\n"
        " set out './output/motorA_F.png'\n"
        " set style data lines\n"
        " set grid\n"
        " set xlabel 't (s)'\n"
        " set ylabel 'F (N)'\n"
        " set time\n"
        "plot './output/motorA.txt' using 2:3 title 'TOTAL' with lines linetype -1 linewidth 2 \\\n"
        ", './output/motorA.txt' using 2:15 title 'Fp' with lines linetype 1 linewidth 2 \\\n"
        ", './output/motorA.txt' using 2:16 title 'FQML' with lines linetype 2 linewidth 2 \n";
    EXPECT_EQ(plot_script_text(0, "motorA", 0), expected);
    EXPECT_EQ(plot_script_path(0, "motorA"), "./output/motorA_F.gnu");
}

TEST(PlotScripts, EveryChartHasItsNameLabelImageAndColumn) {
    struct row { const char* label; const char* single_plot; };
    // Labels as ISO-8859-1 single bytes: a-tilde E3, c-cedilla E7.
    const row rows[7] = {
        {"set ylabel 'F (N)'", "plot './output/m.txt' using 2:3 notitle with lines linetype -1 linewidth 2\n"},
        {"set ylabel 'r (mm/s)'", "plot './output/m.txt' using 2:4 notitle with lines linetype -1 linewidth 2\n"},
        {"set ylabel 'Press\xE3o (bar)'", "plot './output/m.txt' using 2:5 notitle with lines linetype -1 linewidth 2\n"},
        {"set ylabel 'Kn (adim)'", "plot './output/m.txt' using 2:6 notitle with lines linetype -1 linewidth 2\n"},
        {"set ylabel 'Fluxo de Massa (g/s)'", "plot './output/m.txt' using 2:7 notitle with lines linetype -1 linewidth 2\n"},
        {"set ylabel 'Velocidade de Eje\xE7\xE3o (m/s)'", "plot './output/m.txt' using 2:19 notitle with lines linetype -1 linewidth 2\n"},
        {"set ylabel 'Coeficiente de empuxo (adim)'", "plot './output/m.txt' using 2:9 notitle with lines linetype -1 linewidth 2\n"},
    };
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        const std::string s = suffixes[k];
        EXPECT_EQ(plot_script_path(k, "m"), "./output/m" + s + ".gnu");
        const std::string expected = " set term png nocrop enhanced size 1280, 720\n"
                                     " set out './output/m" + s + ".png'\n"
                                     " set style data lines\n"
                                     " set grid\n"
                                     " set xlabel 't (s)'\n"
                                     " " + std::string(rows[k].label) + "\n"
                                     " set time\n" + rows[k].single_plot;
        // Expansion 1 (exit at the throat) draws one curve on every chart.
        EXPECT_EQ(plot_script_text(k, "m", 1), expected);
    }
}

TEST(PlotScripts, ExpansionOtherThan1GivesThreeCurvesOnThrustAndVelocityOnly) {
    const std::string velocity3 =
        "plot './output/m.txt' using 2:19 title 'TOTAL' with lines linetype -1 linewidth 2 \\\n"
        ", './output/m.txt' using 2:17 title 'Vep' with lines linetype 1 linewidth 2 \\\n"
        ", './output/m.txt' using 2:18 title 'VeQML' with lines linetype 2 linewidth 2 \n";
    for (const int32_t expansion : {0, 2, 3, -1}) {
        SCOPED_TRACE(expansion);
        const std::string ve = plot_script_text(5, "m", expansion);
        EXPECT_EQ(ve.substr(ve.size() - velocity3.size()), velocity3);
        EXPECT_EQ(lines_of(plot_script_text(0, "m", expansion)).size(), 10u);
        EXPECT_EQ(lines_of(ve).size(), 10u);
        // The other charts do not depend on the expansion mode.
        for (int k : {1, 2, 3, 4, 6}) EXPECT_EQ(plot_script_text(k, "m", expansion), plot_script_text(k, "m", 1));
    }
    // One curve: no trailing blank after "linewidth 2".
    const std::string ve1 = plot_script_text(5, "m", 1);
    EXPECT_EQ(lines_of(ve1).size(), 8u);
    EXPECT_EQ(ve1.substr(ve1.size() - 24), "linetype -1 linewidth 2\n");
}

TEST(PlotScripts, StemWithInnerBlanksIsCopiedUnchanged) {
    const std::string stem = "motor  de teste";
    EXPECT_EQ(plot_script_path(2, stem), "./output/motor  de teste_P.gnu");
    const std::string s = plot_script_text(2, stem, 1);
    EXPECT_NE(s.find(" set out './output/motor  de teste_P.png'\n"), std::string::npos);
    EXPECT_NE(s.find("plot './output/motor  de teste.txt' using 2:5 "), std::string::npos);
}

TEST(PlotScripts, AllBlankTitleNamesScriptsBySuffixAlone) {
    const std::string stem = stem_of(std::string(128, ' '));
    ASSERT_EQ(stem, "");
    EXPECT_EQ(plot_script_path(0, stem), "./output/_F.gnu");
    const std::string s = plot_script_text(0, stem, 1);
    EXPECT_NE(s.find(" set out './output/_F.png'\n"), std::string::npos);
    EXPECT_NE(s.find("plot './output/.txt' using 2:3 "), std::string::npos);
}

// Fault pinned: an apostrophe of the title ending gnuplot's quoted string, so
// the rest of the title would be read as gnuplot commands.
TEST(PlotScripts, ApostropheOfTheStemIsDoubledInsideTheScriptOnly) {
    const std::string stem = "Joe's '; system 'touch x";
    EXPECT_EQ(plot_script_path(0, stem), "./output/Joe's '; system 'touch x_F.gnu");
    const std::string s = plot_script_text(0, stem, 1);
    EXPECT_NE(s.find(" set out './output/Joe''s ''; system ''touch x_F.png'\n"), std::string::npos);
    EXPECT_NE(s.find("plot './output/Joe''s ''; system ''touch x.txt' using 2:3 "), std::string::npos);
    EXPECT_EQ(gnuplot_quoted("''"), "''''");
    EXPECT_EQ(gnuplot_quoted("abc"), "abc");
}

// Fault pinned: scripts written all first and drawn afterwards, or a script
// still unwritten while the plotter reads it. A stand-in plotter records, at
// each call, its argument and the scripts that exist at that moment.
TEST(PlotScripts, EachScriptIsWrittenThenRunBeforeTheNextIsCreated) {
    workdir w;
    write_exe(w.path / "gnuplot" / "gnuplot",
              "#!/bin/sh\n"
              "{ printf 'call %s:' \"$1\"\n"
              "  for s in _F _r _P _Kn _fm _ve _Cf; do\n"
              "    if [ -e \"./output/m$s.gnu\" ]; then printf ' %s' \"$s\"; fi\n"
              "  done; echo; } >> log.txt\n"
              "exit 3\n");
    in_dir here(w.path);
    std::vector<std::string> not_drawn;
    const write_result r = write_plot_scripts("m", 0, not_drawn);
    ASSERT_TRUE(r.ok) << r.error;
    // The stand-in ends with status 3: each chart is named as not drawn.
    ASSERT_EQ(not_drawn.size(), 7u);
    EXPECT_EQ(not_drawn[0], "./output/m_F.png (the plotter ended with status 3)");

    std::string expected, existing;
    for (int k = 0; k < 7; ++k) {
        existing += ' ';
        existing += suffixes[k];
        expected += "call " + plot_script_path(k, "m") + ":" + existing + "\n";
    }
    EXPECT_EQ(read_text("log.txt"), expected);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(read_text(plot_script_path(k, "m")), plot_script_text(k, "m", 0));
}

TEST(PlotScripts, MissingPlotterIsReportedAndTheScriptsAreStillWritten) {
    workdir w;   // no gnuplot/ directory
    in_dir here(w.path);
    testing::internal::CaptureStderr();
    std::vector<std::string> not_drawn;
    const write_result r = write_plot_scripts("m", 1, not_drawn);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(not_drawn.empty());   // a missing plotter is no failed chart
    for (int k = 0; k < 7; ++k) EXPECT_TRUE(fs::is_regular_file(plot_script_path(k, "m")));
    // One "not found" line for the seven charts.
    EXPECT_EQ(err, "./gnuplot/gnuplot: not found; charts are not drawn\n");
}

TEST(PlotScripts, MissingOutputDirectoryStopsAtTheFirstScriptNamingIt) {
    temp_dir t;   // no output/
    write_exe(t.path / "gnuplot" / "gnuplot", "#!/bin/sh\necho ran >> ran.txt\n");
    in_dir here(t.path);
    std::vector<std::string> not_drawn;
    const write_result r = write_plot_scripts("m", 0, not_drawn);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("./output/m_F.gnu"), std::string::npos) << r.error;
    EXPECT_FALSE(fs::exists("ran.txt"));   // nothing was run after the failure
}

// The whole chain as a user has it: init-workdir installs the launcher, which
// feeds the scripts to the system's gnuplot. A title with blanks, an
// apostrophe and shell syntax must still give all seven charts and run nothing.
TEST(PlotScripts, RealGnuplotDrawsSevenPngCharts) {
    if (!have_gnuplot()) GTEST_SKIP() << "gnuplot is not on PATH (sudo apt-get install gnuplot-nox)";
    temp_dir t;
    const fs::path dir = t.path / "work dir";
    const run_result init = run_program("/bin/sh", t.path,
                                        {std::string(QUEIMA_SOURCE_DIR) + "/scripts/init-workdir", dir.string()});
    ASSERT_EQ(init.status, 0) << init.err;

    // Results rows of 19 fields (8-wide integers, 15-wide E 15.4), 271 chars.
    std::string table = "#       i      tempo (s)\n";
    for (int i = 1; i <= 5; ++i) {
        const double t_s = 0.01 * i;
        const double v[17] = {t_s, 10.0 * i, 5.0 + i, 2.0 * i, 10.0 + i, 30.0 * i, 0.1 * i, 1.2 + 0.01 * i, 100.0 + i,
                              -3.0 + i, 0.0, 1e-5, 0.3, -1.0 + i, 9.0 * i, -50.0 + i, 900.0 + i};
        char buf[32];
        std::snprintf(buf, sizeof buf, "%8d", i);
        std::string row = buf;
        for (int k = 0; k < 10; ++k) {
            std::snprintf(buf, sizeof buf, "%15.4E", v[k]);
            row += buf;
        }
        std::snprintf(buf, sizeof buf, "%8d", 3);
        row += buf;
        for (int k = 10; k < 17; ++k) {
            std::snprintf(buf, sizeof buf, "%15.4E", v[k]);
            row += buf;
        }
        ASSERT_EQ(row.size(), 271u);
        table += row + "\n";
    }
    const std::string stem = "Joe's motor; $(touch pwned) `touch pwned2`";
    write_text(dir / "output" / (stem + ".txt"), table);

    in_dir here(dir);
    std::vector<std::string> not_drawn;
    const write_result r = write_plot_scripts(stem, 0, not_drawn);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(not_drawn.empty()) << not_drawn[0];
    for (const char* s : suffixes) {
        const fs::path png = fs::path("output") / (stem + s + ".png");
        ASSERT_TRUE(fs::exists(png)) << png;
        const std::string bytes = read_text(png);
        EXPECT_GT(bytes.size(), 1000u) << png;
        EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1A\n") << png;
    }
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists("pwned2"));
    EXPECT_FALSE(fs::exists("output/pwned"));
}

TEST(PlotScripts, HeaderOnlyTableLetsTheRunGoOn) {
    if (!have_gnuplot()) GTEST_SKIP() << "gnuplot is not on PATH (sudo apt-get install gnuplot-nox)";
    temp_dir t;
    const run_result init = run_program("/bin/sh", t.path,
                                        {std::string(QUEIMA_SOURCE_DIR) + "/scripts/init-workdir", "w"});
    ASSERT_EQ(init.status, 0) << init.err;
    write_text(t.path / "w" / "output" / "m.txt", "#       i      tempo (s)\n");
    in_dir here(t.path / "w");
    // gnuplot finds no data and complains on the console; each chart is still
    // attempted and the scripts are all there.
    testing::internal::CaptureStderr();
    std::vector<std::string> not_drawn;
    const write_result r = write_plot_scripts("m", 2, not_drawn);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.ok) << r.error;
    for (int k = 0; k < 7; ++k) EXPECT_TRUE(fs::is_regular_file(plot_script_path(k, "m")));
}

// The fault: the plotter's exit status was not looked at and a PNG that was
// not written went unreported. A stand-in that draws only some charts, one
// that ends well but writes nothing, and a launcher with no gnuplot behind it.
TEST(PlotScripts, AChartThePlotterDidNotDrawIsNamed) {
    struct {
        const char* what;
        const char* plotter;
        std::vector<std::string> expected;
    } cases[] = {
        {"fails on the pressure chart",
         "#!/bin/sh\ncase \"$1\" in *_P.gnu) exit 1;; esac\nout=$(sed -n \"s/^ set out '\\(.*\\)'$/\\1/p\" \"$1\")\necho png > \"$out\"\n",
         {"./output/m_P.png (the plotter ended with status 1)"}},
        {"ends well, writes nothing", "#!/bin/sh\nexit 0\n",
         {"./output/m_F.png (the plotter ended without writing it)", "./output/m_r.png (the plotter ended without writing it)",
          "./output/m_P.png (the plotter ended without writing it)", "./output/m_Kn.png (the plotter ended without writing it)",
          "./output/m_fm.png (the plotter ended without writing it)", "./output/m_ve.png (the plotter ended without writing it)",
          "./output/m_Cf.png (the plotter ended without writing it)"}},
        {"a launcher without gnuplot", "#!/bin/sh\nexit 127\n", {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        workdir w;
        write_exe(w.path / "gnuplot" / "gnuplot", k.plotter);
        // Charts of an earlier run: an old image does not count as drawn.
        write_text(w.path / "output" / "m_F.png", "old");
        fs::last_write_time(w.path / "output" / "m_F.png", fs::file_time_type::clock::now() - std::chrono::hours(1));
        in_dir here(w.path);
        std::vector<std::string> not_drawn;
        const write_result r = write_plot_scripts("m", 1, not_drawn);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(not_drawn, k.expected);
    }
}

TEST(PlotScripts, AChartNotDrawnEndsTheRunWithStatusThreeAndTheRestStands) {
    workdir w(example_case_text());
    write_exe(w.path / "gnuplot" / "gnuplot", "#!/bin/sh\nexit 1\n");
    const run_result r = run_queima(w.path);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("queima: warning: chart not drawn: ./output/Motor exemplo KNSu_F.png (the plotter ended with status 1)"),
              std::string::npos) << r.err;
    EXPECT_NE(r.err.find("queima: warning: 7 charts not drawn: exit status 3"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(w.path / "output" / "Motor exemplo KNSu_resultados.txt"));
    EXPECT_NE(lines_of(r.err).back().find("queima: result: "), std::string::npos) << r.err;
}
