// queima-sweep's envelopes over time and its shards: the gridded curve of a
// run by hand, the median envelope of a very narrow sampling against the
// example's own curves, shards run as separate processes and merged against
// one run of the whole sweep, the shards a merge refuses, the tag and the
// manifest of old files, the value warnings.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "support/test_support.h"
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#endif
#include "sweep/shards.h"
#include "sweep/sweep.h"
#include "sweep/sweep_report.h"

namespace {

const std::string sweep_exe = QUEIMA_SWEEP_EXE;
const std::string stem = "Motor exemplo KNSu";

run_result run_sweep(const fs::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "casos/caso.txt");
    return run_program(sweep_exe, dir, args);
}

fs::path out(const fs::path& dir, const std::string& suffix) { return dir / "output" / (stem + suffix); }

double number_of(const std::string& s) {
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    EXPECT_TRUE(r.ec == std::errc() && r.ptr == s.data() + s.size()) << "'" << s << "'";
    return v;
}

std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> f(1);
    for (const char ch : line) {
        if (ch == sep) f.emplace_back();
        else f.back() += ch;
    }
    return f;
}

// ---- The gridded curve -------------------------------------------------------------------

TEST(SweepEnvelope, ACurveOnTheGridByHand) {
    envelope_grid e;
    e.on = true;
    e.until = 1;
    e.points = 5;   // 0, 0.25, 0.5, 0.75, 1
    gridded_curve c;
    curve_start(c, e, 101325);
    curve_row(c, 0.1, 2, 10);
    curve_row(c, 0.6, 4, 20);
    curve_end(c);
    // Before the first row Patm and no thrust; then linear; after the last
    // row Patm and 0 again.
    const double p[] = {1.01325, 2 + 2 * (0.15 / 0.5), 2 + 2 * (0.4 / 0.5), 1.01325, 1.01325};
    const double F[] = {0, 10 + 10 * (0.15 / 0.5), 10 + 10 * (0.4 / 0.5), 0, 0};
    for (int g = 0; g < 5; ++g) {
        EXPECT_DOUBLE_EQ(c.p[g], p[g]) << g;
        EXPECT_DOUBLE_EQ(c.F[g], F[g]) << g;
    }
    EXPECT_FALSE(c.cut);

    // A row on a grid time gives its own values; rows beyond the end cut the run.
    curve_start(c, e, 101325);
    curve_row(c, 0.25, 3, 30);
    curve_row(c, 1.2, 5, 50);
    curve_end(c);
    EXPECT_EQ(c.p[1], 3);
    EXPECT_EQ(c.F[1], 30);
    EXPECT_TRUE(c.cut);
}

// The results table of queima: time, thrust and pressure of every row.
struct table_rows {
    std::vector<double> t, F, p;
};
table_rows read_results_table(const std::string& text) {
    table_rows r;
    bool header = true;
    for (const std::string& line : lines_of(text)) {
        if (header) {
            header = false;
            continue;
        }
        std::vector<std::string> f;
        std::string cur;
        for (const char ch : line) {
            if (ch == ' ') {
                if (!cur.empty()) f.push_back(cur);
                cur.clear();
            } else {
                cur += ch;
            }
        }
        if (!cur.empty()) f.push_back(cur);
        if (f.size() < 5) continue;
        r.t.push_back(std::stod(f[1]));
        r.F.push_back(std::stod(f[2]));
        r.p.push_back(std::stod(f[4]));
    }
    return r;
}

double interpolated(const table_rows& r, const std::vector<double>& v, double t, double outside) {
    if (t < r.t.front() || t > r.t.back()) return outside;
    const std::size_t i = static_cast<std::size_t>(std::lower_bound(r.t.begin(), r.t.end(), t) - r.t.begin());
    if (r.t[i] == t) return v[i];
    return v[i - 1] + (v[i] - v[i - 1]) * (t - r.t[i - 1]) / (r.t[i] - r.t[i - 1]);
}

TEST(SweepEnvelope, TheMedianOfAVeryNarrowSamplingIsTheExamplesOwnCurve) {
    workdir w(example_case_text());
    ASSERT_EQ(run_queima(w.path).status, 0);
    const table_rows q = read_results_table(read_text(w.path / "output" / (stem + ".txt")));
    ASSERT_GT(q.t.size(), 1000u);
    const double p_peak = *std::max_element(q.p.begin(), q.p.end()), F_peak = *std::max_element(q.F.begin(), q.F.end());

    const run_result r = run_sweep(w.path, {"--sample", "a=normal:1.0E-4:0.0001%", "--runs", "21", "--seed", "4"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = lines_of(read_text(out(w.path, "_sweep_envelope.csv")));
    ASSERT_EQ(lines.size(), 502u);
    EXPECT_EQ(lines[0], "point,t,variants,p_min,p_5,p_50,p_95,p_max,F_min,F_5,F_50,F_95,F_max");
    // The grid ends at 1.5 times the example's total time, its last row.
    EXPECT_DOUBLE_EQ(number_of(split(lines[501], ',')[1]), 1.5 * q.t.back());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = split(lines[i], ',');
        ASSERT_EQ(f.size(), 13u);
        EXPECT_EQ(f[2], "21");
        const double t = number_of(f[1]);
        EXPECT_NEAR(number_of(f[5]), interpolated(q, q.p, t, 1.01325), 1e-4 * p_peak) << "t = " << t;
        EXPECT_NEAR(number_of(f[10]), interpolated(q, q.F, t, 0), 1e-4 * F_peak) << "t = " << t;
        EXPECT_LE(number_of(f[3]), number_of(f[5]));
        EXPECT_LE(number_of(f[5]), number_of(f[7]));
    }
    EXPECT_NE(r.out.find("envelopes: 501 points from 0 to "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("0 runs go beyond"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(out(w.path, "_sweep_envelope_pressao.gnu")));
    EXPECT_TRUE(fs::exists(out(w.path, "_sweep_envelope_empuxo.gnu")));
    EXPECT_FALSE(fs::exists(out(w.path, "_sweep_curvas.tmp")));

    // A shorter grid cuts every run and says so.
    const run_result c = run_sweep(w.path, {"--sample", "a=normal:1.0E-4:0.0001%", "--runs", "21", "--envelope-until", "0.5",
                                            "--envelope-points", "11"});
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_NE(c.out.find("envelopes: 11 points from 0 to 0.5 s over 21 clean variants; 21 runs go beyond 0.5 s and are cut there"),
              std::string::npos)
        << c.out;
    EXPECT_EQ(lines_of(read_text(out(w.path, "_sweep_envelope.csv"))).size(), 12u);
}

TEST(SweepEnvelope, AGridGetsOneCurvePerValueAndTooManyGridPointsNone) {
    workdir w(with_line(example_case_text(), 21, "100.0"));
    run_result r = run_sweep(w.path, {"--vary", "Dt=0.007:0.009:3", "--envelope-points", "101"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = lines_of(read_text(out(w.path, "_sweep_envelope.csv")));
    ASSERT_EQ(lines.size(), 1u + 3 * 101);
    EXPECT_EQ(lines[0], "point,Dt,t,variants,p_min,p_5,p_50,p_95,p_max,F_min,F_5,F_50,F_95,F_max");
    EXPECT_EQ(split(lines[102], ',')[0], "1");
    EXPECT_EQ(split(lines[102], ',')[1], "0.008");
    const std::string script = read_text(out(w.path, "_sweep_envelope_pressao.gnu"));
    EXPECT_NE(script.find("title 'Dt = 0.008'"), std::string::npos) << script;

    r = run_sweep(w.path, {"--vary", "Dt=0.007:0.009:3", "--sample", "a=normal:1.0E-4:5%", "--runs", "3", "--vary", "rho=1750:1850:4"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("no envelopes: 12 grid points, at most 10"), std::string::npos) << r.out;
    // The envelopes of the sweep before are stale now and gone.
    EXPECT_FALSE(fs::exists(out(w.path, "_sweep_envelope.csv")));
}

// The fault: a run whose rows hold no numbers (resultado_nan, here from a
// negative temperature efficiency) went into the sort of every time, whose
// order NaN breaks: a 95 % of NaN beside a finite max. Counted under
// --include-unhealthy, such values are left out at their time.
TEST(SweepEnvelope, RowsThatAreNotNumbersAreLeftOutOfTheEnvelopes) {
    workdir w(example_case_text());
    const run_result r = run_sweep(w.path, {"--sample", "Et=uniform:-1:0.95", "--runs", "20", "--vary", "max_passos=500:500:1",
                                            "--envelope-until", "1", "--envelope-points", "11", "--include-unhealthy"});
    ASSERT_EQ(r.status, 3) << r.err;   // variants not clean
    EXPECT_NE(read_text(out(w.path, "_sweep.csv")).find("resultado_nan"), std::string::npos);
    const std::vector<std::string> lines = lines_of(read_text(out(w.path, "_sweep_envelope.csv")));
    ASSERT_EQ(lines.size(), 12u);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = split(lines[i], ',');
        ASSERT_EQ(f.size(), 14u) << lines[i];
        EXPECT_EQ(f[3], "20");
        for (std::size_t c : {4u, 9u}) {
            ASSERT_FALSE(f[c].empty()) << lines[i];
            for (std::size_t k = c; k < c + 5; ++k) {
                EXPECT_NE(f[k], "NaN") << lines[i];
                if (k > c) {
                    EXPECT_LE(number_of(f[k - 1]), number_of(f[k])) << lines[i];
                }
            }
        }
    }
}

// ---- Shards ------------------------------------------------------------------------------------

TEST(SweepShards, FourShardsMergeIntoTheBytesOfOneRun) {
    workdir w(with_line(example_case_text(), 21, "100.0"));
    const std::vector<std::string> args = {"--sample", "a=normal:1.0E-4:5%", "--sample", "rho=uniform:1750:1850", "--runs", "30",
                                           "--seed", "7", "--p-limit", "75", "--envelope-points", "201"};
    const run_result one = run_sweep(w.path, args);
    ASSERT_EQ(one.status, 0) << one.err;
    const char* const files[] = {"_sweep.csv", "_sweep_resumo.txt", "_sweep_envelope.csv", "_sweep_I_total.gnu", "_sweep_p_max.gnu",
                                 "_sweep_envelope_pressao.gnu", "_sweep_envelope_empuxo.gnu"};
    std::vector<std::string> single;
    for (const char* f : files) single.push_back(read_bytes(out(w.path, f)));
    for (const char* f : files) fs::remove(out(w.path, f));

    std::vector<std::string> merge = args;
    merge.push_back("--merge");
    for (int k = 1; k <= 4; ++k) {
        std::vector<std::string> a = args;
        a.push_back("--shard");
        a.push_back(std::to_string(k) + "/4");
        a.push_back("--jobs");
        a.push_back(std::to_string(k));
        const run_result r = run_sweep(w.path, a);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string name = "_sweep_shard-" + std::to_string(k) + "-of-4";
        EXPECT_TRUE(fs::exists(out(w.path, name + ".txt")));
        EXPECT_TRUE(fs::exists(out(w.path, name + "_curvas.bin")));
        EXPECT_FALSE(fs::exists(out(w.path, "_sweep.csv")));   // a shard writes its own files alone
        merge.push_back("output/" + stem + name + ".csv");
    }
    std::reverse(merge.end() - 4, merge.end());   // any order
    const run_result m = run_sweep(w.path, merge);
    ASSERT_EQ(m.status, 0) << m.err;
    EXPECT_EQ(m.out, one.out);
    for (std::size_t i = 0; i < single.size(); ++i) EXPECT_EQ(read_bytes(out(w.path, files[i])), single[i]) << files[i];

    // What a merge refuses, naming the file, with status 2.
    const std::string s1 = "output/" + stem + "_sweep_shard-1-of-4.csv", s2 = "output/" + stem + "_sweep_shard-2-of-4.csv",
                      s3 = "output/" + stem + "_sweep_shard-3-of-4.csv", s4 = "output/" + stem + "_sweep_shard-4-of-4.csv";
    auto merged = [&](std::vector<std::string> a, std::vector<std::string> shards) {
        a.push_back("--merge");
        for (const std::string& s : shards) a.push_back(s);
        return run_sweep(w.path, a);
    };
    auto refused = [&](const run_result& r, const std::string& file, const std::string& says) {
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
        EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    };
    refused(merged(args, {s1, s2, s3}), "shard 4 of 4", "is missing");
    refused(merged(args, {s1, s2, s3, s3}), s3, "given twice");
    std::vector<std::string> other = args;
    other[7] = "8";   // another seed
    refused(merged(other, {s1, s2, s3, s4}), s1, "another case or other options");
    refused(merged(args, {s1, s2, s3, "casos/caso.txt"}), "casos/caso.txt", "shard is named by its table");

    const fs::path rec3 = out(w.path, "_sweep_shard-3-of-4.txt");
    const std::string good = read_bytes(rec3);
    std::string bad = good;
    bad.replace(bad.find("state: complete"), 15, "state: interrupted");
    write_text(rec3, bad);
    refused(merged(args, {s1, s2, s3, s4}), s3, "interrupted shard");
    bad = good;
    const std::string own = own_math_build() ? "own math: yes" : "own math: no";
    bad.replace(bad.find(own), own.size(), own_math_build() ? "own math: no" : "own math: yes");
    write_text(rec3, bad);
    refused(merged(args, {s1, s2, s3, s4}), s3, "a shard of a build");
    write_text(rec3, good);
    std::string table = read_bytes(w.path / s3);
    write_text(w.path / s3, table.substr(0, table.size() - 10));
    refused(merged(args, {s1, s2, s3, s4}), s3, "not the one its record describes");
    write_text(w.path / s3, table);
    // The fault: the curve files carried only their byte count, so that a
    // corruption that kept their size merged without an error.
    const fs::path curves3 = out(w.path, "_sweep_shard-3-of-4_curvas.bin");
    const std::string curves = read_bytes(curves3);
    std::string flipped = curves;
    flipped[flipped.size() / 2] ^= 0x40;
    write_text(curves3, flipped);
    refused(merged(args, {s1, s2, s3, s4}), "_sweep_shard-3-of-4_curvas.bin", "not the ones its record describes");
    write_text(curves3, curves);
    fs::remove(rec3);
    refused(merged(args, {s1, s2, s3, s4}), s3, "no shard record");
}

// The fault: the plan names the case by its path alone, so that shards of a
// case edited before the merge (here its discharge coefficient, with no
// envelopes to tell by their grid) were merged as if they were of the case
// as it is now. The record holds a fingerprint of the inputs.
TEST(SweepShards, AMergeRefusesTheShardsOfACaseEditedSince) {
    workdir w(with_line(example_case_text(), 21, "100.0"));
    const std::vector<std::string> args = {"--sample", "a=normal:1.0E-4:5%", "--runs", "6", "--no-envelope"};
    std::vector<std::string> merge = args;
    merge.push_back("--merge-count");
    merge.push_back("2");
    for (const char* k : {"1/2", "2/2"}) {
        std::vector<std::string> a = args;
        a.push_back("--shard");
        a.push_back(k);
        const run_result r = run_sweep(w.path, a);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    ASSERT_EQ(run_sweep(w.path, merge).status, 0);
    const fs::path case_file = w.path / "casos" / "caso.txt";
    write_text(case_file, with_line(read_text(case_file), 22, "0.90"));
    const run_result m = run_sweep(w.path, merge);
    EXPECT_EQ(m.status, 2) << m.out;
    EXPECT_EQ(lines_of(m.err).size(), 1u) << m.err;
    EXPECT_NE(m.err.find(stem + "_sweep_shard-1-of-2.csv: a shard of another case"), std::string::npos) << m.err;
}

// ---- Tag, manifest and warnings ----------------------------------------------------------------

TEST(SweepFiles, TheManifestLetsTheNextSweepDeleteOnlyItsStaleFiles) {
    workdir w(with_line(example_case_text(), 21, "100.0"));
    run_result r = run_sweep(w.path, {"--vary", "Dt=0.007:0.009:3", "--no-envelope"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::exists(out(w.path, "_sweep_F_avg.gnu")));
    const std::vector<std::string> listed = lines_of(read_text(out(w.path, "_sweep_arquivos.txt")));
    EXPECT_NE(std::find(listed.begin(), listed.end(), "./output/" + stem + "_sweep_F_avg.png"), listed.end());
    // Files of the user's and a manifest line naming another file stay.
    write_text(out(w.path, "_sweep_notas.txt"), "mine\n");
    write_text(w.path / "output" / "outro.txt", "mine\n");
    write_text(out(w.path, "_sweep_arquivos.txt"), read_text(out(w.path, "_sweep_arquivos.txt")) + "./output/outro.txt\n");

    // A tagged sweep keeps apart.
    r = run_sweep(w.path, {"--sample", "a=normal:1.0E-4:5%", "--runs", "5", "--tag", "dispersao", "--no-envelope"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(out(w.path, "_dispersao_sweep.csv")));
    EXPECT_TRUE(fs::exists(out(w.path, "_dispersao_sweep_resumo.txt")));
    EXPECT_TRUE(fs::exists(out(w.path, "_dispersao_sweep_arquivos.txt")));
    EXPECT_TRUE(fs::exists(out(w.path, "_sweep_F_avg.gnu")));
    const std::string hist = read_text(out(w.path, "_dispersao_sweep_I_total.gnu"));
    EXPECT_NE(hist.find("'./output/Motor exemplo KNSu_dispersao_sweep.csv'"), std::string::npos) << hist;

    // A shard deletes nothing.
    r = run_sweep(w.path, {"--sample", "a=normal:1.0E-4:5%", "--runs", "5", "--shard", "1/2", "--no-envelope"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(out(w.path, "_sweep_F_avg.gnu")));

    // The next sweep of the same stem deletes the grid's charts.
    r = run_sweep(w.path, {"--sample", "a=normal:1.0E-4:5%", "--runs", "5", "--no-envelope"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(out(w.path, "_sweep_F_avg.gnu")));
    EXPECT_FALSE(fs::exists(out(w.path, "_sweep_F_avg.png")));
    EXPECT_TRUE(fs::exists(out(w.path, "_sweep_I_total.gnu")));
    EXPECT_TRUE(fs::exists(out(w.path, "_sweep_notas.txt")));
    EXPECT_TRUE(fs::exists(w.path / "output" / "outro.txt"));
    EXPECT_TRUE(fs::exists(out(w.path, "_dispersao_sweep.csv")));
    EXPECT_TRUE(fs::exists(out(w.path, "_sweep_shard-1-of-2.csv")));
}

TEST(SweepFiles, DoubtfulValuesAreWarnedOncePerFieldBeforeAnyRun) {
    workdir w(with_line(example_case_text(), 21, "100.0"));
    const run_result r = run_sweep(w.path, {"--vary", "Dt=6:8:3", "--no-envelope", "--vary", "max_passos=50:50:1"});
    ASSERT_EQ(r.status, 3) << r.err;   // variants not clean
    EXPECT_NE(r.err.find("queima-sweep: warning: 3 of 3 variants (Dt 6 to 8), for example: Dt = 6 m is longer than 2 m"),
              std::string::npos)
        << r.err;
    std::size_t count = 0;
    for (const std::string& line : lines_of(r.err)) count += line.find("longer than 2 m") != std::string::npos ? 1 : 0;
    EXPECT_EQ(count, 1u) << r.err;

    // A drawn density: the range of the draws that raise the warning.
    const run_result d = run_sweep(w.path, {"--sample", "rho=uniform:300:700", "--runs", "40", "--no-envelope", "--vary",
                                            "max_passos=50:50:1"});
    ASSERT_EQ(d.status, 3) << d.err;   // max_passos: not clean
    const std::size_t at = d.err.find("queima-sweep: warning: ");
    ASSERT_NE(at, std::string::npos) << d.err;
    const std::string line = d.err.substr(at, d.err.find('\n', at) - at);
    EXPECT_NE(line.find("(rho 3"), std::string::npos) << line;
    EXPECT_NE(line.find(" to 4"), std::string::npos) << line;
    EXPECT_NE(line.find("lies outside 500 to 5000"), std::string::npos) << line;
}

#ifndef _WIN32
// Starts the sweep in `dir`, sends it Ctrl-C's signal (or `signal`) after
// `seconds`, and returns its exit status (-1 when the signal ended it); its
// standard error goes to dir/err.txt.
int interrupted_sweep(const fs::path& dir, std::vector<std::string> args, double seconds, int signal = SIGINT) {
    args.insert(args.begin(), "casos/caso.txt");
    args.insert(args.begin(), sweep_exe);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        execv(sweep_exe.c_str(), argv.data());
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SweepFiles, AnInterruptedSweepOrShardDeletesNothingAndIsNotMerged) {
    workdir w(example_case_text());   // ho = 1000 Pa: many variants pulse to max_passos, the sweep takes a while
    run_result r = run_sweep(w.path, {"--vary", "Dt=0.007:0.009:3", "--no-envelope", "--vary", "ho=100:100:1"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::exists(out(w.path, "_sweep_F_avg.gnu")));

    const std::vector<std::string> args = {"--sample", "rho=uniform:1750:1850", "--runs", "3000", "--jobs", "2"};
    ASSERT_EQ(interrupted_sweep(w.path, args, 1.5), 130);
    EXPECT_NE(read_text(w.path / "err.txt").find("queima-sweep: error: interrupted: "), std::string::npos) << read_text(w.path / "err.txt");
    EXPECT_TRUE(fs::exists(out(w.path, "_sweep_F_avg.gnu")));
    EXPECT_FALSE(fs::exists(out(w.path, "_sweep_curvas.tmp")));
    EXPECT_FALSE(fs::exists(out(w.path, "_sweep_envelope.csv")));
    const std::vector<std::string> listed = lines_of(read_text(out(w.path, "_sweep_arquivos.txt")));
    EXPECT_NE(std::find(listed.begin(), listed.end(), "./output/" + stem + "_sweep_F_avg.gnu"), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), "./output/" + stem + "_sweep.csv"), listed.end());

    std::vector<std::string> shard = args;
    shard.push_back("--shard");
    shard.push_back("1/2");
    ASSERT_EQ(interrupted_sweep(w.path, shard, 1.5), 130);
    EXPECT_NE(read_text(out(w.path, "_sweep_shard-1-of-2.txt")).find("\nstate: interrupted\n"), std::string::npos);
    std::vector<std::string> merge = args;
    merge.push_back("--merge");
    merge.push_back("output/" + stem + "_sweep_shard-1-of-2.csv");
    r = run_sweep(w.path, merge);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("interrupted shard"), std::string::npos) << r.err;
}

// The fault: a sweep whose gridded curves could not be written (a full
// disk; here a file size limit of 64 kB) left its curve file behind. It goes
// now, with one error line and status 1, and nothing of the sweep is written.
TEST(SweepFiles, CurvesThatCannotBeWrittenLeaveNoCurveFile) {
    workdir w(with_line(example_case_text(), 21, "100.0"));
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(w.path.c_str()) != 0) _exit(127);
        const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        signal(SIGXFSZ, SIG_IGN);   // a write past the limit fails with EFBIG
        const rlimit limit{65536, 65536};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::vector<std::string> args = {sweep_exe, "casos/caso.txt", "--sample", "a=normal:1.0E-4:5%", "--runs", "20"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(sweep_exe.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string err = read_text(w.path / "err.txt");
    EXPECT_NE(err.find("_sweep_curvas.tmp: cannot write the gridded curves"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(out(w.path, "_sweep_curvas.tmp")));
    EXPECT_FALSE(fs::exists(out(w.path, "_sweep.csv")));
}

// The fault: a shard run again kept the record of its earlier run while it
// rewrote its curves in place, so that, killed, its earlier record and table
// passed a merge's checks with half-written curves. The record goes first now.
TEST(SweepFiles, AShardRunAgainAndKilledLeavesNoRecordOfItsEarlierRun) {
    // The relaxed iteration's variants pulse in their blowdown to max_passos:
    // a run slow enough to be killed in the middle.
    workdir w(example_case_text() + "+solver relaxed\n");
    const std::vector<std::string> args = {"--sample", "rho=uniform:1750:1850", "--runs", "60", "--shard", "1/2"};
    std::vector<std::string> quick = args;
    quick.push_back("--jobs");
    quick.push_back("6");
    run_result r = run_sweep(w.path, quick);
    ASSERT_EQ(r.status, 3) << r.err;   // variants not clean
    const fs::path record = out(w.path, "_sweep_shard-1-of-2.txt");
    ASSERT_NE(read_text(record).find("\nstate: complete\n"), std::string::npos);

    std::vector<std::string> slow = args;
    slow.push_back("--jobs");
    slow.push_back("1");
    ASSERT_EQ(interrupted_sweep(w.path, slow, 0.7, SIGKILL), -1);
    EXPECT_FALSE(fs::exists(record));
    std::vector<std::string> merge = {"--sample", "rho=uniform:1750:1850", "--runs", "60", "--merge",
                                      "output/" + stem + "_sweep_shard-1-of-2.csv"};
    r = run_sweep(w.path, merge);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no shard record"), std::string::npos) << r.err;
}
#endif

}  // namespace
