// Whole runs and their output files: real charts and the burn-back GIF through
// the bundled launcher, titles that must not become commands, failing disks,
// and repeatability.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "support/test_support.h"

namespace {

// A working directory made by scripts/init-workdir (launcher included), with
// the example case changed as given.
struct prepared_dir : temp_dir {
    explicit prepared_dir(const std::string& case_text) {
        const run_result r = run_program("/bin/sh", path, {fs::path(QUEIMA_SOURCE_DIR) / "scripts" / "init-workdir", "w"});
        if (r.status != 0) throw std::runtime_error("init-workdir failed: " + r.err);
        write_text(dir() / "casos" / "motor_exemplo.txt", case_text);
    }
    fs::path dir() const { return path / "w"; }
};

std::set<std::string> files_under(const fs::path& root) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) out.insert(fs::relative(e.path(), root).string());
    return out;
}

const char* const chart_suffixes[7] = {"_F", "_r", "_P", "_Kn", "_fm", "_ve", "_Cf"};

}  // namespace

TEST(WholeRun, TitleWithBlanksGetsItsSevenCharts) {
    if (!have_gnuplot()) GTEST_SKIP() << "gnuplot is not installed (apt-get install gnuplot-nox)";
    prepared_dir w(example_with({{1, "'  Motor com brancos  '"}}));
    const run_result r = run_queima(w.dir());
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* s : chart_suffixes) {
        const fs::path png = w.dir() / "output" / (std::string("Motor com brancos") + s + ".png");
        ASSERT_TRUE(fs::exists(png)) << png;
        EXPECT_GT(fs::file_size(png), 1000u) << png;
    }
}

// A title is data: quotes and shell syntax in it must not run anything, and
// every file the run makes lies in output/ or temp/.
TEST(WholeRun, HostileTitlesRunNothing) {
    for (const char* title : {"\"a'b; touch pwned\"", "'$(touch pwned)'", "'`touch pwned` x'"}) {
        prepared_dir w(example_with({{1, title}, {17, "40"}}));
        const std::set<std::string> before = files_under(w.path);
        const run_result r = run_queima(w.dir());
        ASSERT_EQ(r.status, 3) << title << ": " << r.err;
        for (const auto& f : files_under(w.path)) {
            if (before.count(f)) continue;
            EXPECT_TRUE(f.rfind("w/output/", 0) == 0 || f.rfind("w/temp/", 0) == 0) << title << " made " << f;
            EXPECT_NE(fs::path(f).filename(), "pwned") << title << " made " << f;
        }
        EXPECT_FALSE(fs::exists(w.dir() / "pwned"));
        EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
    }
}

TEST(WholeRun, ActivationFrontGrainLeavesAnAnimatedGif) {
    if (!have_gnuplot()) GTEST_SKIP() << "gnuplot is not installed (apt-get install gnuplot-nox)";
    prepared_dir w(example_with({{6, "4"}, {7, "50"}, {8, "0.5"}, {5, "0.05"}}));
    const run_result r = run_queima(w.dir());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string gif = read_text(w.dir() / "output" / "Motor exemplo KNSuprogresso.gif");
    ASSERT_EQ(gif.substr(0, 6), "GIF89a");
    // Each animation frame starts with a graphic-control extension.
    std::size_t frames = 0;
    for (std::size_t at = gif.find("\x21\xF9\x04"); at != std::string::npos; at = gif.find("\x21\xF9\x04", at + 1)) ++frames;
    EXPECT_GT(frames, 2u);
    EXPECT_TRUE(fs::exists(w.dir() / "output" / "Motor exemplo KNSuplot_gif.gnu"));
    for (const auto& e : fs::directory_iterator(w.dir() / "temp")) ADD_FAILURE() << "left behind: " << e.path();
}

// A full disk under each output file: tests/atomic_outputs_test.cpp.

TEST(WholeRun, MissingTempStopsAnActivationFrontRunWithFrames) {
    workdir w(example_with({{6, "4"}, {7, "50"}, {8, "0.5"}, {5, "0.05"}}));
    fs::remove(w.path / "temp");
    const run_result r = run_queima(w.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("./temp/00001.txt"), std::string::npos) << r.err;
    // The frame of step 50 fails before that step's row: the header and rows
    // 1 to 49 stay in the table.
    EXPECT_EQ(lines_of(read_text(w.path / "output" / "Motor exemplo KNSu.txt")).size(), 50u);
}

TEST(WholeRun, TwoRunsGiveIdenticalOutputs) {
    for (const char* type : {"2", "4", "9"}) {
        const std::string text = example_with({{6, type}, {7, "100"}, {8, "0.5"}});
        workdir a(text), b(text);
        ASSERT_EQ(run_queima(a.path).status, 0);
        ASSERT_EQ(run_queima(b.path).status, 0);
        for (const char* f : {"Motor exemplo KNSu.txt", "Motor exemplo KNSu_resultados.txt", "Motor exemplo KNSu_ve.gnu"}) {
            EXPECT_EQ(read_text(a.path / "output" / f), read_text(b.path / "output" / f)) << type << " " << f;
        }
    }
}
