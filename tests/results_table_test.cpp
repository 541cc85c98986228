// The results table: the header line and the row layout byte for byte, and
// the file with its failures (no output directory, a full disk).
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "report/results_table.h"

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif
#include "support/test_support.h"

namespace {

// The header as a line of 272 blanks with each text laid over it from its
// first column on.
std::string expected_header() {
    const struct {
        const char* text;
        std::size_t column;
    } texts[] = {
        {"#", 1},          {"i", 8},           {"tempo (s)", 15}, {"Fd (N)", 30},  {"r (mm/s)", 45},
        {"p (bar)", 60},   {"K (adim.)", 75},  {"fmt (kg/s)", 90}, {"x (mm)", 105}, {"Cf (adim.)", 120},
        {"Is (s)", 135},   {"dp (Pa)", 150},   {"it", 165},        {"a", 175},      {"n", 190},
        {"Fp", 205},       {"FQML", 220},      {"Ve_p", 235},      {"Ve_QML", 250}, {"Ve_total", 265},
    };
    std::string h(272, ' ');
    for (const auto& t : texts) h.replace(t.column - 1, std::string(t.text).size(), t.text);
    return h;
}

step_record sample_record() {
    step_record s;
    s.i = 12;
    s.tempo = 0.012;
    s.Fd = 123.456;     // 1.2345|6 rounds up
    s.r = 5.4321;
    s.p = 35.5;
    s.K = 250.0;
    s.fmt = 45.6789;
    s.x = 0.065;
    s.Cf = 1.3;
    s.Is = 120.5;
    s.dp = 1.5e120;     // three exponent digits
    s.it = 7;
    s.a = 1.0e-4;
    s.n = 0.32;
    s.Fp = -2.5;        // negative: four leading blanks
    s.FQML = 125.956;
    s.Ve_p = -55.5;
    s.Ve_QML = 0.0;
    s.Ve_total = std::numeric_limits<double>::quiet_NaN();
    return s;
}

const std::string sample_row =
    "      12"
    "     1.2000E-02"
    "     1.2346E+02"
    "     5.4321E+00"
    "     3.5500E+01"
    "     2.5000E+02"
    "     4.5679E+01"
    "     6.5000E-02"
    "     1.3000E+00"
    "     1.2050E+02"
    "     1.5000+120"
    "       7"
    "     1.0000E-04"
    "     3.2000E-01"
    "    -2.5000E+00"
    "     1.2596E+02"
    "    -5.5500E+01"
    "     0.0000E+00"
    "            NaN";

}  // namespace

TEST(ResultsTable, HeaderIsExact) {
    EXPECT_EQ(results_header().size(), 272u);
    EXPECT_EQ(results_header(), expected_header());
}

TEST(ResultsTable, RowIsExact) {
    std::string line;
    append_row(line, sample_record());
    EXPECT_EQ(line.size(), 271u);
    EXPECT_EQ(line, sample_row);
}

TEST(ResultsTable, HugeStepNumberFillsItsFieldWithAsterisks) {
    step_record s = sample_record();
    s.i = 100000000;
    std::string line;
    append_row(line, s);
    EXPECT_EQ(line, "********" + sample_row.substr(8));
}

TEST(ResultsTable, FileHoldsHeaderAndRows) {
    workdir w;
    in_dir cd(w.path);
    results_table t;
    ASSERT_TRUE(open_results_table(t, "motor A"));
    step_record s = sample_record();
    ASSERT_TRUE(write_row(t, s));
    s.i = 13;
    ASSERT_TRUE(write_row(t, s));
    ASSERT_TRUE(close_results_table(t));
    EXPECT_EQ(read_text(w.path / "output" / "motor A.txt"),
              expected_header() + "\n" + sample_row + "\n" + "      13" + sample_row.substr(8) + "\n");
}

TEST(ResultsTable, NoStepLeavesTheHeaderAlone) {
    workdir w;
    in_dir cd(w.path);
    results_table t;
    ASSERT_TRUE(open_results_table(t, ""));
    ASSERT_TRUE(close_results_table(t));
    EXPECT_EQ(read_text(w.path / "output" / ".txt"), expected_header() + "\n");
}

TEST(ResultsTable, RowsBeyondTheBufferAllReachTheFile) {
    // 6000 rows of 272 bytes pass the 1 MiB buffer more than once.
    workdir w;
    in_dir cd(w.path);
    results_table t;
    ASSERT_TRUE(open_results_table(t, "long"));
    step_record s = sample_record();
    for (int32_t i = 1; i <= 6000; ++i) {
        s.i = i;
        ASSERT_TRUE(write_row(t, s));
    }
    ASSERT_TRUE(close_results_table(t));
    const std::vector<std::string> lines = lines_of(read_text(w.path / "output" / "long.txt"));
    ASSERT_EQ(lines.size(), 6001u);
    EXPECT_EQ(lines[1], "       1" + sample_row.substr(8));
    EXPECT_EQ(lines[3855], "    3855" + sample_row.substr(8));
    EXPECT_EQ(lines[6000], "    6000" + sample_row.substr(8));
}

TEST(ResultsTable, MissingOutputDirectoryNamesTheFile) {
    temp_dir d;
    in_dir cd(d.path);
    results_table t;
    EXPECT_FALSE(open_results_table(t, "x"));
    EXPECT_EQ(t.out.error, "./output/x.txt: cannot create: No such file or directory");
    // A close after the failure keeps the first message.
    EXPECT_FALSE(close_results_table(t));
    EXPECT_EQ(t.out.error, "./output/x.txt: cannot create: No such file or directory");
}

#ifndef _WIN32
TEST(ResultsTable, FullDiskIsReportedAndStaysReported) {
    // A file may not grow past 64 KiB: a write past it fails (EFBIG) as on a full disk.
    workdir w;
    in_dir cd(w.path);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const rlimit small{65536, old.rlim_max};
    const std::string message = "./output/x.txt: cannot write: File too large; the rows written so far are in ./output/x.txt.parcial";

    // A few rows stay in the buffer: the failure shows when it is written out
    // at the close. Enough rows to fill the buffer: a row reports the failure
    // during the run, and every later row and the close report it too.
    for (const int32_t rows : {300, 6000}) {
        SCOPED_TRACE(rows);
        write_text(w.path / "output" / "x.txt", "the previous table\n");
        setrlimit(RLIMIT_FSIZE, &small);
        results_table t;
        ASSERT_TRUE(open_results_table(t, "x"));
        int32_t failed_at = 0;
        for (int32_t i = 1; i <= rows && failed_at == 0; ++i) {
            if (!write_row(t, sample_record())) failed_at = i;
        }
        if (rows == 6000) {
            ASSERT_NE(failed_at, 0);
            EXPECT_FALSE(write_row(t, sample_record()));
        } else {
            EXPECT_EQ(failed_at, 0);
        }
        EXPECT_FALSE(close_results_table(t));
        setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_EQ(t.out.error, message);
        EXPECT_EQ(read_text(w.path / "output" / "x.txt"), "the previous table\n");
        // The rows so far: the header and whole rows up to the limit, then a cut one.
        const std::string partial = read_text(w.path / "output" / "x.txt.parcial");
        EXPECT_EQ(partial.size(), 65536u);
        EXPECT_EQ(partial.substr(0, results_header().size() + 1), results_header() + "\n");
    }
}
#endif
