// The burn-back animation of the activation-front grain: the grain outline,
// the GIF script, the three cases of grain type and frame interval, and a
// real GIF drawn by the system gnuplot.
#include <gtest/gtest.h>

#include <cstdlib>

#include "input/case_reader.h"
#include "grain/activation.h"
#include "grain/geometry.h"
#include "report/animation.h"
#include "support/test_support.h"

namespace {

grain_geometry small_grain(int32_t n_quadro) {
    grain_geometry g;
    g.grao = 4;
    g.freq = 1;
    g.L = 0.2;
    g.Re = 0.03;
    g.Ri = 0.01;
    g.n_quadro = n_quadro;
    return g;
}

const std::string frame_pair_tail =
    "' using 1:2 title 'Frente de chama' \\\n"
    " , './temp/grao.txt' using 1:2 title 'Gr\xE3o-propelente' lw 2 \n";

}  // namespace

TEST(Animation, ScriptOfASmallCaseIsExact) {
    // xrange: -0.001 and 0.2 + 0.001 = 0.201; yrange: 0.03 + 0.001 = 0.031;
    // each in 13 columns with 4 decimals.
    const std::string expected =
        " set terminal gif animate delay 10 size 1280, 720\n"
        " set out './output/motorAprogresso.gif'\n"
        " set style data lines\n"
        " set grid\n"
        " set xlabel 'x (m)'\n"
        " set ylabel 'r (m)'\n"
        "set xrange [      -0.0010:       0.2010]\n"
        "set yrange [      -0.0010:       0.0310]\n"
        " plot './temp/00001.txt" + frame_pair_tail +
        " plot './temp/00002.txt" + frame_pair_tail;
    EXPECT_EQ(animation_script_text("motorA", small_grain(2)), expected);
}

TEST(Animation, NoFrameGivesTheEightHeadLinesAlone) {
    const std::vector<std::string> lines = lines_of(animation_script_text("m", small_grain(0)));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[7], "set yrange [      -0.0010:       0.0310]");
}

TEST(Animation, ApostropheOfTheStemIsDoubledInTheGifName) {
    const std::string s = animation_script_text("Joe's", small_grain(0));
    EXPECT_NE(s.find(" set out './output/Joe''sprogresso.gif'\n"), std::string::npos) << s;
}

TEST(Animation, FramesPast99999AreListedUnderTheNameOf99999) {
    const std::string s = animation_script_text("m", small_grain(100001));
    const std::string last4 = " plot './temp/99998.txt" + frame_pair_tail + " plot './temp/99999.txt" +
                              frame_pair_tail + " plot './temp/99999.txt" + frame_pair_tail +
                              " plot './temp/99999.txt" + frame_pair_tail;
    ASSERT_GT(s.size(), last4.size());
    EXPECT_EQ(s.substr(s.size() - last4.size()), last4);
    EXPECT_EQ(lines_of(s).size(), 8u + 2u * 100001u);
}

TEST(Animation, GrainOutlineIsTheClosedRectangle) {
    const std::vector<std::string> lines = lines_of(grain_outline_text(small_grain(0)));
    ASSERT_EQ(lines.size(), 5u);
    const double expected[5][2] = {{0, 0.01}, {0.2, 0.01}, {0.2, 0.03}, {0, 0.03}, {0, 0.01}};
    for (int i = 0; i < 5; ++i) {
        // Two numbers separated by one blank that read back exactly.
        const std::size_t blank = lines[i].find(' ');
        ASSERT_NE(blank, std::string::npos) << lines[i];
        EXPECT_EQ(std::strtod(lines[i].substr(0, blank).c_str(), nullptr), expected[i][0]) << lines[i];
        EXPECT_EQ(std::strtod(lines[i].substr(blank + 1).c_str(), nullptr), expected[i][1]) << lines[i];
    }
}

// The three cases of grain type and frame interval. A stand-in plotter logs
// its argument and keeps a copy of ./temp/grao.txt as it sees it.
TEST(Animation, GrainTypeAndFrameIntervalDecideWhatRuns) {
    struct row {
        int32_t grao, freq, n_quadro;
        bool script_and_run, deletion;
    };
    const row rows[] = {
        {4, 3, 2, true, true},     // type 4, freq >= 1: all four steps
        {4, 50, 0, true, true},    // freq beyond the burn: no frame, still drawn and deleted
        {4, 0, 0, false, true},    // freq 0: deletion only
        {4, -2, 0, false, true},   // negative freq as 0
        {3, 3, 0, false, false},   // other types: nothing at all
        {11, 1, 0, false, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE("grao " + std::to_string(r.grao) + " freq " + std::to_string(r.freq));
        workdir w;
        write_exe(w.path / "gnuplot" / "gnuplot",
                  "#!/bin/sh\n"
                  "printf '%s\\n' \"$1\" >> calls.txt\n"
                  "cp ./temp/grao.txt grao_seen.txt\n");
        write_text(w.path / "temp" / "00001.txt", "0 0.01\n");
        write_text(w.path / "temp" / "00002.txt", "0 0.02\n");
        write_text(w.path / "temp" / "keep.dat", "x\n");
        in_dir here(w.path);

        case_input c;
        c.titulo = "  motor A" + std::string(119, ' ');
        grain_geometry g = small_grain(r.n_quadro);
        g.grao = r.grao;
        g.freq = r.freq;
        std::vector<std::string> not_drawn;
        const write_result res = write_animation(c, g, not_drawn);
        ASSERT_TRUE(res.ok) << res.error;

        const std::string script = "./output/motor Aplot_gif.gnu";
        if (r.script_and_run) {
            EXPECT_EQ(read_text(script), animation_script_text("motor A", g));
            EXPECT_EQ(read_text("calls.txt"), script + "\n");
            EXPECT_EQ(read_text("grao_seen.txt"), grain_outline_text(g));
        } else {
            EXPECT_FALSE(fs::exists(script));
            EXPECT_FALSE(fs::exists("calls.txt"));
        }
        EXPECT_EQ(fs::exists("temp/00001.txt"), !r.deletion);
        EXPECT_EQ(fs::exists("temp/00002.txt"), !r.deletion);
        EXPECT_FALSE(fs::exists("temp/grao.txt"));
        EXPECT_TRUE(fs::exists("temp/keep.dat"));
    }
}

TEST(Animation, UnwritableOutlineStopsWithTheFileNamed) {
    temp_dir t;   // no temp/ and no output/
    in_dir here(t.path);
    case_input c;
    c.titulo = "m";
    std::vector<std::string> not_drawn;
    const write_result r = write_animation(c, small_grain(1), not_drawn);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("./temp/grao.txt"), std::string::npos) << r.error;
}

// Real gnuplot through the installed launcher: three frames give an animated
// GIF with more than one image.
TEST(Animation, RealGnuplotDrawsAnAnimatedGif) {
    if (std::system("command -v gnuplot >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gnuplot is not on PATH (sudo apt-get install gnuplot-nox)";
    temp_dir t;
    const fs::path dir = t.path / "w";
    const run_result init = run_program("/bin/sh", t.path,
                                        {std::string(QUEIMA_SOURCE_DIR) + "/scripts/init-workdir", dir.string()});
    ASSERT_EQ(init.status, 0) << init.err;
    // Port outlines of a front that has lit 1, 2 and 3 of three cells.
    write_text(dir / "temp" / "00001.txt", "0 0.012\n0.1 0.01\n0.2 0.01\n0.2 0.01\n");
    write_text(dir / "temp" / "00002.txt", "0 0.016\n0.1 0.012\n0.2 0.01\n0.2 0.01\n");
    write_text(dir / "temp" / "00003.txt", "0 0.02\n0.1 0.016\n0.2 0.012\n0.2 0.012\n");
    in_dir here(dir);

    case_input c;
    c.titulo = "motor A's";
    std::vector<std::string> not_drawn;
    const write_result r = write_animation(c, small_grain(3), not_drawn);
    ASSERT_TRUE(r.ok) << r.error;

    const std::string gif = read_text("output/motor A'sprogresso.gif");
    ASSERT_EQ(gif.substr(0, 3), "GIF");
    // Image descriptors (0x2C) following a graphic control extension
    // (21 F9 04 ... 00): one per animation frame.
    std::size_t images = 0;
    for (std::size_t p = gif.find("\x21\xF9\x04"); p != std::string::npos; p = gif.find("\x21\xF9\x04", p + 1))
        if (p + 8 < gif.size() && gif[p + 7] == '\0' && gif[p + 8] == '\x2C') ++images;
    EXPECT_GE(images, 2u);
    EXPECT_FALSE(fs::exists("temp/00001.txt"));
    EXPECT_FALSE(fs::exists("temp/grao.txt"));
}
