// queima-sweep: the grids, the draws (against the generator's published
// outputs and the moments of the distributions), a variant against queima
// run on the case file holding its values, the independence of the table
// from the number of workers, and the arguments it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ballistics/finish_run.h"
#include "ballistics/simulation.h"
#include "input/case_reader.h"
#include "report/health.h"
#include "report/number_text.h"
#include "report/summary.h"
#include "support/test_support.h"
#include "sweep/sweep.h"
#include "sweep/sweep_report.h"

namespace {

#ifdef QUEIMA_SWEEP_EXE
// The build can name the program outright; without that macro it is looked for in the folder that
// holds queima.
const std::string sweep_exe = QUEIMA_SWEEP_EXE;
#else
const std::string sweep_exe = (fs::path(QUEIMA_EXE).parent_path() / "queima-sweep").string();
#endif

// The output files read back here all begin with this text, as in "Motor exemplo KNSu_sweep.csv"
// and "Motor exemplo KNSu_resultados.txt". The fixtures must keep producing that name, or the
// reads below find no file.
const char* const stem = "Motor exemplo KNSu";

// The example with ho = 100 Pa, whose blowdown ends on its own (README,
// "When a run looks wrong"), so that every variant here is short.
std::string fixture_case(std::initializer_list<std::pair<int, std::string>> more = {}) {
    return with_line(example_with(more), 21, "100.0");
}

// Puts a case name in front, since an argument list without one is refused, and returns the parsed
// plan for use in process. The check is an EXPECT because an ASSERT cannot stand in a function
// that returns a value; after a failure the plan is still returned.
sweep_plan plan_of(std::vector<std::string> args) {
    args.insert(args.begin(), "caso.txt");
    const plan_result r = parse_arguments(args);
    EXPECT_TRUE(r.ok) << r.error;
    return r.plan;
}

// The shortest text that reads back to the same double, as a case file takes it.
std::string shortest(double v) {
    // The longest shortest form of a double has 24 characters, such as -2.2250738585072014e-308,
    // so 32 are enough. to_chars writes no closing zero, hence the string is built from the start
    // of the buffer and r.ptr.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Reads a table cell back as a double. The whole text must be consumed, so an empty cell or
// trailing characters fail the test instead of passing as 0.
double number_of(const std::string& s) {
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    EXPECT_TRUE(r.ec == std::errc() && r.ptr == s.data() + s.size()) << "'" << s << "'";
    return v;
}

// The fields of one table line, quotes undone.
std::vector<std::string> csv_fields(const std::string& line) {
    // Starting with one empty field means that a comma only has to open the next one. "a,,b" gives
    // three fields with an empty middle, a trailing comma gives an empty last field, and an empty
    // line gives one empty field.
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one character, and ++i steps over its
            // second half. This must be tested before the lone quote below, which would otherwise
            // end the quoted part too early: "x ""y""" reads as x "y".
            if (ch == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                out.back() += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                out.back() += ch;
            }
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ',') {
            out.emplace_back();
        } else {
            out.back() += ch;
        }
    }
    return out;
}

struct csv_table {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    // Finds the column by its header text, so tests do not depend on the order of columns. An
    // unknown column records a failure and gives an empty string; a row number out of range, or a
    // row shorter than the header, throws from at().
    std::string at(std::size_t row, const std::string& column) const {
        for (std::size_t i = 0; i < header.size(); ++i)
            if (header[i] == column) return rows.at(row).at(i);
        ADD_FAILURE() << "no column " << column;
        return {};
    }
};

csv_table read_csv(const fs::path& dir) {
    const std::vector<std::string> lines = lines_of(read_text(dir / "output" / (std::string(stem) + "_sweep.csv")));
    csv_table t;
    // An empty file gives a table without header or rows. Callers assert the number of rows before
    // they index, which is where such a case shows.
    if (lines.empty()) return t;
    t.header = csv_fields(lines[0]);
    for (std::size_t i = 1; i < lines.size(); ++i) t.rows.push_back(csv_fields(lines[i]));
    return t;
}

// Runs the sweep program with `dir` as its folder and the case path relative to it. Tests that
// need another case name or none call run_program themselves.
run_result run_sweep(const fs::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "casos/caso.txt");
    return run_program(sweep_exe, dir, args);
}

// ---- Grids -----------------------------------------------------------------------------

TEST(SweepGrid, ValuesRunFromFromToToInDouble) {
    // The step 0.25 and its multiples are exact in binary, so plain equality can be asked for.
    const sweep_plan p = plan_of({"--vary", "Dt=0:1:5"});
    ASSERT_EQ(p.grids.size(), 1u);
    const double expected[] = {0, 0.25, 0.5, 0.75, 1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(grid_value(p.grids[0], i), expected[i]) << i;

    // 0.006 + 0.004 i / 8: the values a hand computation gives in double.
    const sweep_plan q = plan_of({"--vary", "Dt=0.006:0.010:9"});
    EXPECT_EQ(variant_count(q), 9);
    EXPECT_EQ(grid_value(q.grids[0], 0), 0.006);
    EXPECT_EQ(grid_value(q.grids[0], 4), 0.008);
    EXPECT_EQ(grid_value(q.grids[0], 8), 0.01);
    // Pins the order of operations: the difference is multiplied by the index first and then
    // divided by COUNT - 1 = 8. Dividing first could round to a neighbouring double and change the
    // table.
    EXPECT_EQ(grid_value(q.grids[0], 1), 0.006 + (0.01 - 0.006) * 1 / 8);
    // Doubles near 0.0075 lie about 8.7e-19 apart, so this tolerance allows a difference of one
    // step in the last place and no more.
    EXPECT_NEAR(grid_value(q.grids[0], 3), 0.0075, 1e-18);

    // A count of 1 is the first value alone.
    const sweep_plan one = plan_of({"--vary", "rho=1750:1850:1"});
    EXPECT_EQ(variant_count(one), 1);
    // With COUNT = 1 the divisor COUNT - 1 is 0 and the usual formula would give 0 / 0, so this
    // case needs its own answer.
    EXPECT_EQ(grid_value(one.grids[0], 0), 1750);
}

TEST(SweepGrid, IntegerFieldsTakeWholeSteps) {
    // A grid may also run downwards: 3000:1000:3 has the step -1000. Both ranges divide into whole
    // steps, which integer fields require; grao=1:2:3 would need 1.5 and is among the refused
    // arguments further down.
    const sweep_plan p = plan_of({"--vary", "grao=1:11:11", "--vary", "max_passos=3000:1000:3"});
    for (int i = 0; i < 11; ++i) EXPECT_EQ(grid_value(p.grids[0], i), 1 + i);
    EXPECT_EQ(grid_value(p.grids[1], 0), 3000);
    EXPECT_EQ(grid_value(p.grids[1], 1), 2000);
    EXPECT_EQ(grid_value(p.grids[1], 2), 1000);
}

TEST(SweepGrid, SeveralGridsGiveTheirProductLastFieldFastest) {
    const sweep_plan p = plan_of({"--vary", "De=0.036:0.040:2", "--vary", "Dt=0.007:0.009:3"});
    ASSERT_EQ(variant_count(p), 6);
    // The index splits as k = 3 * (De index) + (Dt index). For k = 4 that is 4 / 3 = 1 and 4 % 3 =
    // 1, so De = 0.04 and Dt = 0.008.
    const double De[] = {0.036, 0.036, 0.036, 0.04, 0.04, 0.04};
    const double Dt[] = {0.007, 0.008, 0.009, 0.007, 0.008, 0.009};
    std::vector<double> v;
    for (int k = 0; k < 6; ++k) {
        variant_values(p, k, v);
        ASSERT_EQ(v.size(), 2u);
        EXPECT_EQ(v[0], De[k]) << k;
        EXPECT_EQ(v[1], Dt[k]) << k;
    }
}

TEST(SweepGrid, EveryGridPointGetsTheRunsOfTheSamples) {
    // Three grid points with four runs give 12 variants. Integer division k / 4 gives the grid
    // point, so variant 7 is point 1 (Dt = 0.008) with its last draw. The grid values come first
    // in the vector and the sampled ones after them.
    const sweep_plan p = plan_of({"--vary", "Dt=0.007:0.009:3", "--sample", "rho=uniform:1750:1850", "--runs", "4"});
    ASSERT_EQ(variant_count(p), 12);
    std::vector<double> v, again;
    std::set<double> draws;
    for (int k = 0; k < 12; ++k) {
        variant_values(p, k, v);
        ASSERT_EQ(v.size(), 2u);
        EXPECT_EQ(v[0], grid_value(p.grids[0], k / 4)) << k;
        EXPECT_GE(v[1], 1750);
        EXPECT_LE(v[1], 1850);
        draws.insert(v[1]);
        // Filled into a second vector after other variants have been computed, so a generator
        // state carried from one call to the next would show as a difference.
        variant_values(p, k, again);
        EXPECT_EQ(again, v);   // a variant's values depend on its index alone
    }
    EXPECT_EQ(draws.size(), 12u);   // one stream per variant
}

// ---- Draws ---------------------------------------------------------------------------------

TEST(SweepDraws, Pcg32GivesThePublishedOutputs) {
    // pcg32_srandom_r(&rng, 42, 54) in the PCG reference demo.
    pcg32 r = pcg32_seeded(42, 54);
    // Whole 32-bit outputs are compared, so a slip in the seeding, the multiplier or the rotation
    // shows within these six. A changed generator would also change the sampled values that a
    // given --seed produces.
    const uint32_t expected[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330, 0x83d2f293, 0xbfa4784b, 0xcbed606e};
    for (uint32_t e : expected) EXPECT_EQ(pcg32_next(r), e);
}

struct moments {
    // lo and hi start at the opposite infinities, so the first value replaces both. The three
    // central moments hold plain sums until moments_of divides them by n.
    double n = 0, mean = 0, m2 = 0, m3 = 0, m4 = 0, lo = INFINITY, hi = -INFINITY;
};

// Takes two passes, because the deviations need the finished mean. An empty vector would give 0 /
// 0 for the mean; the callers pass at least 20000 values.
moments moments_of(const std::vector<double>& x) {
    moments m;
    m.n = static_cast<double>(x.size());
    for (double v : x) {
        m.mean += v;
        m.lo = std::min(m.lo, v);
        m.hi = std::max(m.hi, v);
    }
    m.mean /= m.n;
    for (double v : x) {
        const double d = v - m.mean;
        m.m2 += d * d;
        m.m3 += d * d * d;
        m.m4 += d * d * d * d;
    }
    // Divides by n and not n - 1. At the sample sizes used here the difference is at most one part
    // in 20000, far inside the tolerances.
    m.m2 /= m.n;
    m.m3 /= m.n;
    m.m4 /= m.n;
    return m;
}

// The seeds are fixed, so a given build sees the same draws on each run and the tests do not fail
// now and then by chance. Most tolerances below are five standard errors at this sample size; for
// the mean of a uniform that is 5 * sqrt(1/12/200000), about 0.0032.
constexpr int draws = 200000;

TEST(SweepDraws, UniformIsOnAGridOf53BitsInTheUnitInterval) {
    pcg32 r = pcg32_seeded(1, 0);
    std::vector<double> x(draws);
    for (double& v : x) {
        v = uniform01(r);
        ASSERT_GE(v, 0.0);
        ASSERT_LT(v, 1.0);
        // The factor is 2^53, and multiplying by a power of two is exact here. If the product is a
        // whole number, the draw was a multiple of 2^-53.
        const double scaled = v * 9007199254740992.0;
        ASSERT_EQ(scaled, std::floor(scaled));
    }
    const moments m = moments_of(x);
    EXPECT_NEAR(m.mean, 0.5, 5 * std::sqrt(1.0 / 12 / draws));
    // The variance of a sample variance is about (fourth moment - variance^2) / n. For the unit
    // uniform that is 1/80 - 1/144 = 1/180, the figure used here.
    EXPECT_NEAR(m.m2, 1.0 / 12, 5 * std::sqrt(1.0 / 180 / draws));
}

TEST(SweepDraws, StandardNormalHasTheMomentsOfTheNormal) {
    pcg32 r = pcg32_seeded(1, 7);
    std::vector<double> x(draws);
    int within_one = 0;
    for (double& v : x) {
        v = standard_normal(r);
        // The share of draws inside one sigma checks the shape of the middle, which the moments
        // alone do not fix.
        within_one += std::fabs(v) < 1 ? 1 : 0;
    }
    const moments m = moments_of(x);
    EXPECT_NEAR(m.mean, 0, 5 / std::sqrt(draws));
    // For normal draws the large-sample variances of the variance, skewness and kurtosis are 2/n,
    // 6/n and 24/n. Skewness and kurtosis are scaled by powers of m2 first, so a small error in
    // the spread does not count against them as well. The kurtosis band is 5 * sqrt(24/200000),
    // about 0.055.
    EXPECT_NEAR(m.m2, 1, 5 * std::sqrt(2.0 / draws));
    EXPECT_NEAR(m.m3 / std::pow(m.m2, 1.5), 0, 5 * std::sqrt(6.0 / draws));
    EXPECT_NEAR(m.m4 / (m.m2 * m.m2), 3, 5 * std::sqrt(24.0 / draws));
    // P(|z| < 1) = erf(1/sqrt 2) = 0.682689...
    const double p1 = 0.6826894921370859;
    // The count is binomial, so the standard error of the share is sqrt(p(1-p)/n), about 0.00104,
    // and the band is about 0.0052 on either side.
    EXPECT_NEAR(within_one / double(draws), p1, 5 * std::sqrt(p1 * (1 - p1) / draws));
    // About 0.023 % of a normal lies beyond 3.5 on one side, some 46 of 200000 draws, so a
    // generator that cuts its tails short of 3.5 fails here.
    EXPECT_GT(m.hi, 3.5);   // tails are reached
    EXPECT_LT(m.lo, -3.5);
}

TEST(SweepDraws, DistributionsOfTheSamplesHaveTheirMeansVariancesAndBounds) {
    struct expectation {
        const char* arg;
        double mean, variance, lo, hi;
    };
    // The low end, the mode and the high end, in the order the option takes them. The expected
    // mean is their sum divided by 3, 0.0241 / 3 = 0.008033.
    const double a = 0.0078, c = 0.008, b = 0.0083;
    // The percentage is a share of the mean: 5% of 1.0E-4 gives sigma 5.0e-6. The infinite bounds
    // let the range checks pass for the normal cases. The last case puts the mode on the low end,
    // where the rising side of the triangle has no width; its variance is 1/18.
    const expectation cases[] = {
        {"a=normal:1.0E-4:5%", 1.0e-4, 5.0e-6 * 5.0e-6, -INFINITY, INFINITY},
        {"a=normal:2:0.5", 2, 0.25, -INFINITY, INFINITY},
        {"rho=uniform:1750:1850", 1800, 100.0 * 100 / 12, 1750, 1850},
        {"Dt=triangular:0.0078:0.008:0.0083", (a + b + c) / 3, (a * a + b * b + c * c - a * b - a * c - b * c) / 18, a, b},
        {"Dt=triangular:1:1:2", 4.0 / 3, (1 + 4 + 1 - 2 - 1 - 2) / 18.0, 1, 2},
    };
    for (const expectation& e : cases) {
        const sweep_plan p = plan_of({"--sample", e.arg, "--runs", "1"});
        ASSERT_EQ(p.samples.size(), 1u);
        // The generator starts afresh for each distribution, so adding or moving a case does not
        // change the draws of the others.
        pcg32 r = pcg32_seeded(3, 0);
        std::vector<double> x(draws);
        for (double& v : x) v = draw(p.samples[0], r);
        const moments m = moments_of(x);
        EXPECT_NEAR(m.mean, e.mean, 5 * std::sqrt(e.variance / draws)) << e.arg;
        // Compared as a ratio because the variances run from 2.5e-11 to over 800, and one absolute
        // tolerance could not suit them all.
        EXPECT_NEAR(m.m2 / e.variance, 1, 0.03) << e.arg;
        EXPECT_GE(m.lo, e.lo) << e.arg;
        EXPECT_LE(m.hi, e.hi) << e.arg;
    }
}

TEST(SweepDraws, VariantStreamsSampleTheDistributionAcrossVariants) {
    // Here each variant supplies one value per field from its own stream, unlike the tests above
    // that read one long stream. Streams of neighbouring indices that resembled one another would
    // show as a wrong mean or spread over the 20000 variants.
    const sweep_plan p = plan_of({"--sample", "rho=uniform:1750:1850", "--sample", "a=normal:1.0E-4:1.0E-5",
                                  "--runs", "20000", "--seed", "11"});
    std::vector<double> rho, a, v;
    for (int64_t k = 0; k < variant_count(p); ++k) {
        variant_values(p, k, v);
        rho.push_back(v[0]);
        a.push_back(v[1]);
    }
    const moments mr = moments_of(rho), ma = moments_of(a);
    const double n = static_cast<double>(rho.size());
    EXPECT_NEAR(mr.mean, 1800, 5 * std::sqrt(10000.0 / 12 / n));
    // For the normal field below, the relative standard error of the variance is sqrt(2/20000) =
    // 0.01, so 0.05 is five of them; the uniform field has a smaller one.
    EXPECT_NEAR(mr.m2 / (10000.0 / 12), 1, 0.05);
    EXPECT_NEAR(ma.mean, 1.0e-4, 5 * 1.0e-5 / std::sqrt(n));
    EXPECT_NEAR(ma.m2 / 1.0e-10, 1, 0.05);
    // The two fields of a variant are not correlated.
    double cov = 0;
    for (std::size_t i = 0; i < rho.size(); ++i) cov += (rho[i] - mr.mean) * (a[i] - ma.mean);
    // The covariance divided by both spreads is the correlation coefficient. For independent
    // fields its standard error is about 1/sqrt(n) = 0.007, which makes the limit about 0.035.
    EXPECT_NEAR(cov / n / std::sqrt(mr.m2 * ma.m2), 0, 5 / std::sqrt(n));
}

TEST(SweepReport, NearestRankPercentiles) {
    std::vector<double> v;
    for (int i = 1; i <= 20; ++i) v.push_back(i);
    // The rank is the percentage of n rounded up and counted from 1, so the result is a value of
    // the list and not an interpolation. For n = 20, 5 % is rank 1, 50 % rank 10 and 95 % rank 19.
    // The list must be sorted in rising order.
    EXPECT_EQ(nearest_rank(v, 5), 1);
    EXPECT_EQ(nearest_rank(v, 50), 10);
    EXPECT_EQ(nearest_rank(v, 95), 19);
    EXPECT_EQ(nearest_rank(v, 100), 20);
    // Shrinking keeps the values 1 to 10 in order, so the list is still sorted.
    v.resize(10);
    EXPECT_EQ(nearest_rank(v, 95), 10);   // rank ceil(9.5) = 10
    EXPECT_EQ(nearest_rank(v, 5), 1);
    v.resize(1);
    // Half of one value is 0.5, which rounds up to rank 1; rank 0 would point before the list.
    EXPECT_EQ(nearest_rank(v, 50), 1);
}

// Fault found in review: the health table of the summary lists the codes in
// the order of the run health, but fora_da_tabela (a propellant file's range)
// was missing from that order and came after resultado_nan.
TEST(SweepReport, HealthCodesInTheOrderOfTheRunHealth) {
    sweep_plan p;
    std::vector<variant_row> rows(2);
    for (variant_row& r : rows) r.ran = r.valid = true;
    // The first row holds only the code that belongs last. A table that listed codes in the order
    // it meets them would put resultado_nan first, so the right order cannot come out by accident.
    rows[0].health = "resultado_nan";
    rows[1].health = "gas_invalido|fora_da_tabela|resultado_nan";
    const std::string text = summary_table_text(p, rows, "x");
    // The newline before and the blank after tie each search to a whole name at the start of a
    // line, so the same word inside a sentence is not taken for the table entry.
    const std::size_t bad_gas = text.find("\ngas_invalido "), outside = text.find("\nfora_da_tabela "),
                      nan_result = text.find("\nresultado_nan ");
    ASSERT_NE(outside, std::string::npos) << text;
    EXPECT_LT(bad_gas, outside) << text;
    EXPECT_LT(outside, nan_result) << text;
}

// ---- Variants against queima ----------------------------------------------------------------

// The 15-character figures of the summary report's totals block, in order.
std::vector<std::string> report_figures(const std::string& report) {
    // Collects the last 15 characters of each line with " = " from the CLASSE line on. Earlier
    // lines with an equals sign are passed over, because the report has others before the totals.
    // The length test comes before the subtraction, which would wrap round on a shorter line and
    // make substr throw.
    std::vector<std::string> out;
    bool after_class = false;
    for (const std::string& line : lines_of(report)) {
        if (line.rfind("CLASSE: ", 0) == 0) after_class = true;
        if (after_class && line.find(" = ") != std::string::npos && line.size() > 15) out.push_back(line.substr(line.size() - 15));
    }
    return out;
}

std::string class_line(const std::string& report) {
    for (const std::string& line : lines_of(report))
        if (line.rfind("CLASSE: ", 0) == 0) return line.substr(8);
    // A report without a CLASSE line gives an empty string, which then fails the comparison with
    // the expected designation.
    return {};
}

// Runs queima on `case_text` and checks row `row` of the sweep's table
// against its summary report, and the sweep's own case of that variant
// against the whole report text.
void expect_row_is_queima_run(const csv_table& t, std::size_t row, const std::string& case_text, const sweep_plan& plan,
                              const sweep_base& base) {
    // queima gets a folder of its own, so its output does not mix with that of the sweep whose
    // table is being checked.
    workdir q(case_text);
    const run_result r = run_queima(q.path);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string report = read_text(q.path / "output" / (std::string(stem) + "_resultados.txt"));
    const std::vector<std::string> f = report_figures(report);
    // The checks below go by position, so the count is asserted first: a line added to or lost
    // from the block would shift the figures against their columns.
    ASSERT_EQ(f.size(), 11u);
    auto fig = [&](const char* column) { return number_of(t.at(row, column)); };
    const double t_total = fig("t_total"), t_burn = fig("t_burn");
    EXPECT_EQ(f[0], fixed_form(t_total, 15, 4));
    // The second figure of the report is the time after burnout, which is formed here from two
    // columns of the table.
    EXPECT_EQ(f[1], fixed_form(t_total - t_burn, 15, 4));
    EXPECT_EQ(f[2], fixed_form(fig("F_avg"), 15, 4));
    EXPECT_EQ(f[3], fixed_form(fig("F_max"), 15, 4));
    EXPECT_EQ(f[4], fixed_form(fig("I_total"), 15, 4));
    EXPECT_EQ(f[5], fixed_form(fig("p_avg"), 15, 4));
    EXPECT_EQ(f[6], fixed_form(fig("p_max"), 15, 4));
    EXPECT_EQ(f[7], fixed_form(fig("Isp"), 15, 4));
    // Figures 8 and 10 are not compared with a column here. The comparison of the whole report
    // text at the end covers them.
    EXPECT_EQ(f[9], fixed_form(fig("Isp_real"), 15, 4));
    EXPECT_EQ(class_line(report), class_designation(fig("I_total"), fig("F_avg")));
    EXPECT_EQ(t.at(row, "class"), impulse_class(fig("I_total")));

    // Bit for bit: the case file read as queima reads it and run in process.
    {
        // The block has its own scope because the second simulation below uses the same names.
        // This one starts from the text of the case file; the second starts from the case that the
        // sweep builds.
        case_input c;
        const read_result rd = parse_case(case_text, "caso.txt", c);
        ASSERT_TRUE(rd.ok) << rd.error;
        simulation s = start_simulation(c);
        step_event ev;
        // The loop body is empty on purpose: the events of the steps are not needed, and
        // finish_run is called once next_step returns false.
        while (next_step(s, ev)) {
        }
        const finished_run fr = finish_run(s);
        ASSERT_EQ(fr.end, run_end::finished);
        const summary_figures& sf = fr.figures;
        // Exact equality of doubles holds only if the table is written with enough digits to read
        // back unchanged and the sweep did the same arithmetic as this run. The rounded report
        // figures above would hide a difference in the last places.
        EXPECT_EQ(fig("I_total"), fr.totals.I_total);
        EXPECT_EQ(fig("F_avg"), sf.Fd_medio);
        EXPECT_EQ(fig("F_max"), fr.totals.Fd_max);
        EXPECT_EQ(fig("p_max"), sf.p_max);
        EXPECT_EQ(fig("p_avg"), sf.p_medio);
        EXPECT_EQ(t_burn, fr.totals.t_burn_end);
        EXPECT_EQ(t_total, sf.tempo);
        EXPECT_EQ(fig("Isp"), sf.Is_med);
        EXPECT_EQ(fig("Isp_real"), sf.Is_real);
        EXPECT_EQ(fig("Kn_peak"), fr.design.Kn_peak);
        // G_peak is read only after has_port is known to be true, so this helper suits variants
        // whose grain has a port.
        ASSERT_TRUE(fr.design.has_port);
        EXPECT_EQ(fig("G_peak"), fr.design.G_peak);
        EXPECT_EQ(t.at(row, "health"), health_flags(health_warnings(fr.c, fr.health, sf.m_prop)));
    }

    // The whole report, from the sweep's case of the variant run in process.
    std::vector<double> values;
    // The variant number comes from the index column of the row, so the values are rebuilt from
    // what the table itself claims.
    variant_values(plan, static_cast<int64_t>(number_of(t.at(row, "index"))), values);
    const variant_case vc = make_variant_case(plan, base, values);
    ASSERT_TRUE(vc.ok) << vc.error;
    simulation s = start_simulation(vc.c);
    step_event ev;
    while (next_step(s, ev)) {
    }
    const finished_run fr = finish_run(s);
    // Compares the full report, which covers more than the figures: a setting carried over wrongly
    // into the sweep's case shows here if the report prints it or depends on it.
    EXPECT_EQ(summary_text(fr.c, fr.totals), report);
    EXPECT_EQ(number_of(t.at(row, "I_total")), fr.totals.I_total);
}

// Parses the case in process and fills the case member alone; the other members of the base keep
// their defaults.
sweep_base base_of(const std::string& case_text) {
    sweep_base b;
    const read_result r = parse_case(case_text, "caso.txt", b.c);
    EXPECT_TRUE(r.ok) << r.error;
    return b;
}

TEST(SweepVariant, GridAndSampledValuesGiveTheFiguresOfQueimaOnTheirCaseFile) {
    const std::string base_text = fixture_case();
    workdir w(base_text);
    // Seven throats with two draws each give 14 rows. Three workers mean that the row checked
    // below may have been computed out of turn.
    const std::vector<std::string> args = {"--vary", "Dt=0.006:0.010:7", "--sample", "a=normal:1.0E-4:5%", "--sample",
                                           "rho=triangular:1750:1800:1850", "--runs", "2", "--seed", "5", "--jobs", "3"};
    const run_result r = run_sweep(w.path, args);
    ASSERT_EQ(r.status, 0) << r.err;
    const csv_table t = read_csv(w.path);
    ASSERT_EQ(t.rows.size(), 14u);
    const sweep_plan plan = plan_of(args);
    const sweep_base base = base_of(base_text);

    // Variant 5: grid point 2 (Dt = 0.006 + 0.004 * 2 / 6), its second draw.
    const std::size_t k = 5;
    std::vector<double> values;
    variant_values(plan, k, values);
    EXPECT_EQ(values[0], 0.006 + (0.01 - 0.006) * 2 / 6);
    EXPECT_EQ(number_of(t.at(k, "Dt")), values[0]);
    EXPECT_EQ(number_of(t.at(k, "a")), values[1]);
    EXPECT_EQ(number_of(t.at(k, "rho")), values[2]);
    EXPECT_EQ(t.at(k, "health"), "limpa");
    const std::string variant_text = fixture_case({{2, shortest(values[0])}, {13, shortest(values[1])}, {12, shortest(values[2])}});
    expect_row_is_queima_run(t, k, variant_text, plan, base);
}

TEST(SweepVariant, ExpansionModeTwoTakesTheVariedExitDiameter) {
    const std::string base_text = fixture_case();   // mode 1
    workdir w(base_text);
    // The second field runs fastest, so row = 2 * mode + (Ds index): row 5 is mode 2 with 0.02,
    // and row 1 is mode 0 with 0.02.
    const std::vector<std::string> args = {"--vary", "expansion=0:2:3", "--vary", "Ds=0.016:0.02:2"};
    const run_result r = run_sweep(w.path, args);
    ASSERT_EQ(r.status, 0) << r.err;
    const csv_table t = read_csv(w.path);
    ASSERT_EQ(t.rows.size(), 6u);
    const sweep_plan plan = plan_of(args);
    const sweep_base base = base_of(base_text);
    // Row 5: mode 2, Ds = 0.02; row 1: mode 0, where Ds is not read.
    EXPECT_EQ(t.at(5, "expansion"), "2");
    expect_row_is_queima_run(t, 5, fixture_case({{26, "2 0.02"}}), plan, base);
    expect_row_is_queima_run(t, 1, fixture_case({{26, "0 ::"}}), plan, base);
}

TEST(SweepVariant, SegmentsOnAGrainThatRefusesThemMakeAnInvalidRow) {
    const std::string base_text = fixture_case({{6, "6"}});
    workdir w(base_text);
    // Segments change slowest and the gap has a single value, so rows 0 and 2 have grain 2, and
    // rows 1 and 3 have grain 6. Row 3 is the one with two segments on a grain that accepts them.
    const std::vector<std::string> args = {"--vary", "segments=1:2:2", "--vary", "grao=2:6:2", "--vary", "segment_gap=0.002:0.002:1"};
    const run_result r = run_sweep(w.path, args);
    ASSERT_EQ(r.status, 3) << r.err;   // invalid variants
    const csv_table t = read_csv(w.path);
    ASSERT_EQ(t.rows.size(), 4u);
    // One segment with a gap is still a setting the reader checks: grain 2
    // refuses it.
    for (std::size_t k : {std::size_t(0), std::size_t(2)}) {
        EXPECT_EQ(t.at(k, "grao"), "2");
        EXPECT_EQ(t.at(k, "health"), "invalido");
        EXPECT_NE(t.at(k, "note").find("grain type 2 cannot be segmented"), std::string::npos) << t.at(k, "note");
        // The figures of an invalid row are left empty, so a reader of the table cannot take them
        // for a result of zero.
        EXPECT_EQ(t.at(k, "I_total"), "");
    }
    const sweep_plan plan = plan_of(args);
    const sweep_base base = base_of(base_text);
    // The case for queima spells out by hand what the sweep set through its fields: grain 6 and a
    // +segments line with the count and the gap.
    expect_row_is_queima_run(t, 3, fixture_case({{6, "6"}}) + "+segments 2 0.002\n", plan, base);
}

TEST(SweepVariant, ADrawTheReaderWouldRefuseIsReportedInItsRow) {
    // The grain and the count of segments are ones the reader accepts, so the sign of the drawn
    // gap is the one thing that decides whether a row is refused.
    workdir w(fixture_case({{6, "6"}}) + "+segments 2 0.001\n");
    const run_result r = run_sweep(w.path, {"--sample", "segment_gap=normal:0:0.001", "--runs", "12", "--seed", "2"});
    ASSERT_EQ(r.status, 3) << r.err;   // invalid variants
    const csv_table t = read_csv(w.path);
    ASSERT_EQ(t.rows.size(), 12u);
    int invalid = 0;
    for (std::size_t k = 0; k < t.rows.size(); ++k) {
        const bool negative = number_of(t.at(k, "segment_gap")) < 0;
        // Compares the two conditions for equality, so it fails both for a negative gap that ran
        // and for a good gap that was refused.
        EXPECT_EQ(t.at(k, "health") == "invalido", negative) << k;
        invalid += negative ? 1 : 0;
    }
    // Both kinds of row must occur, or the comparison above would prove little. The mean is 0, so
    // twelve draws of one sign would have a chance of 2 / 4096; with the fixed seed the outcome
    // does not vary.
    EXPECT_GT(invalid, 0);
    EXPECT_LT(invalid, 12);
    EXPECT_NE(r.out.find("invalid"), std::string::npos);
}

// ---- The table does not depend on the workers ------------------------------------------------

TEST(SweepJobs, TheTableIsTheSameForAnyNumberOfWorkers) {
    workdir w(fixture_case());
    const std::vector<std::string> args = {"--vary", "Dt=0.007:0.009:3", "--sample", "a=normal:1.0E-4:5%", "--sample",
                                           "rho=uniform:1750:1850", "--runs", "5", "--seed", "42"};
    const fs::path csv = w.path / "output" / (std::string(stem) + "_sweep.csv");
    std::string first;
    // The plan has 3 * 5 = 15 variants: one worker does them in turn, four cannot share them
    // evenly, and fifteen allow one each.
    for (const char* jobs : {"1", "4", "15"}) {
        std::vector<std::string> a = args;
        a.push_back("--jobs");
        a.push_back(jobs);
        const run_result r = run_sweep(w.path, a);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string text = read_bytes(csv);
        // The first run supplies the reference and the later ones are compared with it byte by
        // byte, which includes the order of rows and the line ends.
        if (first.empty()) first = text;
        else EXPECT_EQ(text, first) << "--jobs " << jobs;
    }
    // Fifteen variants and the header line.
    EXPECT_EQ(lines_of(first).size(), 16u);
    // Another seed draws other values.
    std::vector<std::string> a = args;
    // The value of --seed is the last element of `args`. An option added after it there would be
    // overwritten here instead.
    a[a.size() - 1] = "43";
    ASSERT_EQ(run_sweep(w.path, a).status, 0);
    EXPECT_NE(read_bytes(csv), first);
}

// ---- Arguments -----------------------------------------------------------------------------------

TEST(SweepArguments, BadArgumentsGiveOneErrorLineAndStatusTwo) {
    // Holds the full argument list, case name included, so that lists with no case or with two can
    // be written too. `says` is a part of the expected message.
    struct bad {
        std::vector<std::string> args;
        const char* says;
    };
    const std::string c = "casos/caso.txt";
    // Some entries look right at first sight: 1e999 is beyond the range of a double, 0,010 has a
    // decimal comma, grao=1:2:3 would need the value 1.5, 3000000000 is above the largest 32-bit
    // integer 2147483647, and two grids of 10000 multiply to 100 million variants. Shard numbers
    // count from 1, so 0/4 and 5/4 both lie outside.
    const bad cases[] = {
        {{}, "no case file"},
        {{c, "other.txt"}, "more than one case file"},
        {{c, "--frobnicate"}, "unknown option"},
        {{c, "--vary"}, "needs a value"},
        {{c, "--vary", "Dx=1:2:3"}, "unknown field 'Dx'"},
        {{c, "--vary", "Dt"}, "expected FIELD=FROM:TO:COUNT"},
        {{c, "--vary", "Dt=0.006:0.010"}, "expected FIELD=FROM:TO:COUNT"},
        {{c, "--vary", "Dt=0.006:0.010:9:1"}, "expected FIELD=FROM:TO:COUNT"},
        {{c, "--vary", "Dt=0.006:0.010:0"}, "COUNT must be"},
        {{c, "--vary", "Dt=0.006:0.010:2.5"}, "COUNT must be"},
        {{c, "--vary", "Dt=x:0.010:9"}, "FROM is not a finite number"},
        {{c, "--vary", "Dt=1e999:0.010:9"}, "FROM is not a finite number"},
        {{c, "--vary", "Dt=0.006:0,010:9"}, "TO is not a finite number"},
        {{c, "--vary", "grao=1:2.5:3"}, "integer field"},
        {{c, "--vary", "grao=1:2:3"}, "must be a whole number"},
        {{c, "--vary", "max_passos=1:3000000000:2"}, "integer field"},
        {{c, "--vary", "segments=0:2:3"}, "refuses segments 0"},
        {{c, "--vary", "segment_gap=-0.001:0.001:3"}, "refuses the gap"},
        {{c, "--vary", "Dt=0:1:10000", "--vary", "De=0:1:10000"}, "too many variants"},
        {{c, "--sample", "a"}, "expected FIELD=DISTRIBUTION"},
        {{c, "--sample", "a=normal:1e-4"}, "expected normal:MEAN:SIGMA"},
        {{c, "--sample", "a=normal:1e-4:-5%"}, "sigma must not be negative"},
        {{c, "--sample", "a=normal:1e-4:-1e-6"}, "sigma must not be negative"},
        {{c, "--sample", "a=normal:1e-4:five"}, "sigma is not a finite number"},
        {{c, "--sample", "a=gauss:1:2"}, "unknown distribution 'gauss'"},
        {{c, "--sample", "rho=uniform:1850:1750"}, "LOW must not be above HIGH"},
        {{c, "--sample", "rho=uniform:1750"}, "expected uniform:LOW:HIGH"},
        {{c, "--sample", "Dt=triangular:0.008:0.0078:0.0083"}, "LOW <= MODE <= HIGH"},
        {{c, "--sample", "Dt=triangular:0.0078:0.0083"}, "expected triangular:LOW:MODE:HIGH"},
        {{c, "--sample", "grao=uniform:1:3"}, "cannot be sampled"},
        {{c, "--sample", "Qx=uniform:1:3"}, "unknown field 'Qx'"},
        {{c, "--sample", "a=normal:1e-4:5%", "--runs", "0"}, "number of runs"},
        {{c, "--sample", "a=normal:1e-4:5%", "--runs", "-3"}, "number of runs"},
        {{c, "--runs", "5"}, "no --sample"},
        {{c, "--vary", "Dt=0.006:0.010:9", "--sample", "Dt=uniform:0.007:0.008"}, "varied twice"},
        {{c, "--vary", "Dt=0.006:0.010:9", "--vary", "Dt=0.006:0.010:3"}, "varied twice"},
        {{c, "--jobs", "0"}, "worker threads"},
        {{c, "--seed", "-1"}, "seed"},
        {{c, "--p-limit", "high"}, "pressure limit"},
        {{c, "--vary", "expansion=0:2:3"}, "need the exit diameter Ds"},
        {{c, "--solver", "fast"}, "relaxed or bracketed"},
        {{c, "--condensed", "solid"}, "inert or flowing"},
        {{c, "--shard", "0/4"}, "expected K/N"},
        {{c, "--shard", "5/4"}, "expected K/N"},
        {{c, "--shard", "x"}, "expected K/N"},
        {{c, "--envelope-points", "1"}, "from 2 to 10001"},
        {{c, "--envelope-points", "20000"}, "from 2 to 10001"},
        {{c, "--envelope-until", "0"}, "above 0"},
        {{c, "--tag", "a/b"}, "must not contain '/'"},
        {{c, "--merge"}, "needs the shard files"},
    };
    workdir w(fixture_case());
    const fs::path csv = w.path / "output" / (std::string(stem) + "_sweep.csv");
    // The entries share one folder. That works because no refused run may leave a table behind; if
    // one did, the check at the end would also fail for the entries after it.
    for (const bad& b : cases) {
        std::string shown;
        for (const std::string& a : b.args) shown += a + " ";
        const run_result r = run_program(sweep_exe, w.path, b.args);
        EXPECT_EQ(r.status, 2) << shown << r.err;
        // Standard output stays empty and the message goes to standard error, so a script that
        // collects the summary never mistakes an error for one.
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_EQ(lines_of(r.err).size(), 1u) << shown << r.err;
        // rfind with position 0 looks for the text at the start alone, so this tests a prefix.
        EXPECT_EQ(r.err.rfind("queima-sweep: ", 0), 0u) << shown << r.err;
        EXPECT_NE(r.err.find(b.says), std::string::npos) << shown << r.err;
        EXPECT_FALSE(fs::exists(csv)) << shown;
    }
}

TEST(SweepArguments, CaseAndOutputDirectoryProblemsGiveStatusOne) {
    workdir w(fixture_case());
    run_result r = run_program(sweep_exe, w.path, {"casos/missing.txt", "--vary", "Dt=0.007:0.009:3"});
    // A case that cannot be read gives 1, while an argument that makes no sense gives 2, so a
    // caller can tell the two apart by the status.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("casos/missing.txt: cannot open"), std::string::npos) << r.err;

    // The file exists but holds just the first two values, so opening it succeeds and reading it
    // fails.
    write_text(w.path / "casos" / "short.txt", "'x'\n0.008\n");
    r = run_program(sweep_exe, w.path, {"casos/short.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ends before all values were read"), std::string::npos) << r.err;

    // The program does not create the output folder itself: without it the run stops with a
    // message.
    fs::remove_all(w.path / "output");
    r = run_sweep(w.path, {"--vary", "Dt=0.007:0.009:3"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("queima-sweep: error: ./output/ is not a folder of the working directory"), std::string::npos) << r.err;
}

TEST(SweepOutputs, SummaryTableAndChartScripts) {
    workdir w(fixture_case());
    const run_result r = run_sweep(w.path, {"--vary", "Dt=0.007:0.009:5", "--p-limit", "70"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Every figure has a line; the peak pressure falls with the throat, so
    // exactly the rows of the table above 70 bar are counted.
    // (Of the clean rows: one of these throats pulses to max_passos.)
    const csv_table t = read_csv(w.path);
    int above = 0, clean = 0;
    for (std::size_t k = 0; k < t.rows.size(); ++k) {
        // The share above the limit is taken over clean rows, so the unclean ones leave both the
        // count and the total.
        if (t.at(k, "health") != "limpa") continue;
        ++clean;
        above += number_of(t.at(k, "p_max")) > 70 ? 1 : 0;
    }
    EXPECT_NE(r.out.find("p_max above 70 bar: " + std::to_string(above) + " of " + std::to_string(clean) + " ("), std::string::npos)
        << r.out;
    // Goes through the program's own list of figures, so a figure added to it must have both a
    // summary line and a chart script to pass.
    for (int j = 0; j < figure_count; ++j) {
        EXPECT_NE(r.out.find(std::string("\n") + sweep_figures[j].name + " "), std::string::npos) << sweep_figures[j].name;
        EXPECT_TRUE(fs::exists(w.path / "output" / (std::string(stem) + "_sweep_" + sweep_figures[j].name + ".gnu")));
    }
    const std::string script = read_text(w.path / "output" / (std::string(stem) + "_sweep_p_max.gnu"));
    // The paths in the script are relative to the working folder, so gnuplot has to be started
    // there and not inside output. The "skip 1" checked next passes over the header line of the
    // table.
    EXPECT_NE(script.find("set out './output/Motor exemplo KNSu_sweep_p_max.png'"), std::string::npos) << script;
    EXPECT_NE(script.find("'./output/Motor exemplo KNSu_sweep.csv' skip 1 using 2:"), std::string::npos) << script;
}

// ---- Health, coverage and the solver -----------------------------------------------------------

TEST(SweepReport, WilsonIntervalOfTheExample) {
    // 12 of 2000: p = 0.006, centre (p + z^2/2n)/(1 + z^2/n) = 0.006947, half
    // width z sqrt(p(1-p)/n + z^2/4n^2)/(1 + z^2/n) = 0.003512, by hand.
    EXPECT_EQ(share_with_interval(12, 2000), "12 of 2000 (0.60 %, 95 % interval 0.34-1.05 %)");
    // None and all of 10: the interval keeps to [0, 1] and is not empty.
    EXPECT_EQ(share_with_interval(0, 10), "0 of 10 (0.00 %, 95 % interval 0.00-27.75 %)");
    // The mirror image of none of 10. For a share of 0 the upper end is z^2 / (n + z^2) = 3.84 /
    // 13.84 = 27.75 %, so for all of 10 the lower end is 100 - 27.75 = 72.25 %.
    EXPECT_EQ(share_with_interval(10, 10), "10 of 10 (100.00 %, 95 % interval 72.25-100.00 %)");
    // With no trials the share would be 0 / 0, so a dash takes the place of the percentages.
    EXPECT_EQ(share_with_interval(0, 0), "0 of 0 (-)");
}

TEST(SweepReport, ThePlanHasOneTextWhateverTheSpellingOfItsOptions) {
    // The two lists differ in the order of options, in the --name=value form, in 70 against 70.0
    // and in 1.0E-4 against 0.0001. One also gives --jobs, which does not change the results and
    // so must not change the text.
    const sweep_plan a = plan_of({"--sample", "a=normal:1.0E-4:5%", "--runs", "20", "--seed", "3", "--jobs", "2", "--p-limit", "70"});
    // In --sample=a=normal:... the option ends at the first equals sign; the second belongs to the
    // field.
    const sweep_plan b = plan_of({"--p-limit=70.0", "--seed=3", "--runs=20", "--sample=a=normal:0.0001:5%"});
    EXPECT_EQ(plan_text(a), plan_text(b));
    // The percentage is written out as the sigma it stands for: 5 % of 1e-04 is 5e-06.
    EXPECT_NE(plan_text(a).find("sample: a=normal:1e-04:5e-06\n"), std::string::npos) << plan_text(a);
    EXPECT_NE(plan_text(a).find("solver: the case's\n"), std::string::npos);
    const sweep_plan c = plan_of({"--sample", "a=normal:1.0E-4:5%", "--runs", "20", "--seed", "3", "--p-limit", "70",
                                  "--solver", "bracketed", "--tag", "run2", "--include-unhealthy"});
    EXPECT_NE(plan_text(c).find("solver: bracketed\n"), std::string::npos);
    EXPECT_NE(plan_text(c).find("tag: run2\n"), std::string::npos);
    EXPECT_NE(plan_text(c).find("statistics: every valid variant"), std::string::npos);
}

// The rows of the table whose health is "limpa", and the count of each code.
struct health_counts {
    int64_t clean = 0;
    std::map<std::string, int64_t> codes;
};
// Counts rows by their health text. A row with two codes counts once under each, so the sum over
// the codes can exceed the number of unclean rows.
health_counts health_of(const csv_table& t) {
    health_counts h;
    for (std::size_t k = 0; k < t.rows.size(); ++k) {
        const std::string flags = t.at(k, "health");
        if (flags == "limpa") {
            ++h.clean;
            continue;
        }
        std::size_t b = 0;
        for (;;) {
            const std::size_t e = flags.find('|', b);
            // Takes the text from b up to the next bar, or to the end when there is none. In
            // "gas_invalido|fora_da_tabela" the bar is at 12, so the next code starts at 13; the
            // last code has no bar after it and ends the loop.
            ++h.codes[flags.substr(b, e == std::string::npos ? std::string::npos : e - b)];
            if (e == std::string::npos) break;
            b = e + 1;
        }
    }
    return h;
}

// The line of the summary that starts with `name` and a blank.
std::string summary_line(const std::string& out, const std::string& name) {
    for (const std::string& line : lines_of(out))
        if (line.rfind(name + " ", 0) == 0) return line;
    return {};
}

std::string padded_count(const std::string& name, int64_t n) {
    std::string s = name;
    // Rebuilds the layout of the health table: the name filled up to 18 characters, then the count
    // right-aligned in 13. resize would also cut a longer name. For limpa and 37 that is 13 blanks
    // after the name, then 11 more and the number.
    s.resize(18, ' ');
    const std::string v = std::to_string(n);
    return s + std::string(13 - v.size(), ' ') + v;
}

TEST(SweepHealth, TheExampleDispersionCountsTheCleanVariantsAlone) {
    // The bundled example (ho = 1000 Pa) with its density drawn: many
    // variants pulse in their blowdown to max_passos with the relaxed solver.
    workdir w(example_case_text() + "+solver relaxed\n");
    const std::vector<std::string> args = {"--sample", "rho=uniform:1750:1850", "--runs", "50", "--seed", "1", "--p-limit", "70"};
    const run_result r = run_sweep(w.path, args);
    ASSERT_EQ(r.status, 3) << r.err;   // variants not clean
    const csv_table t = read_csv(w.path);
    ASSERT_EQ(t.rows.size(), 50u);
    const health_counts h = health_of(t);
    // The run must contain both clean and unclean variants. With one kind alone, figures taken
    // over the clean rows could not be told from figures over all of them.
    ASSERT_GT(h.clean, 0);
    ASSERT_LT(h.clean, 50);
    const int64_t unclean = 50 - h.clean;

    // The health table is the table's health column.
    EXPECT_EQ(summary_line(r.out, "limpa"), padded_count("limpa", h.clean)) << r.out;
    for (const auto& [code, n] : h.codes) EXPECT_EQ(summary_line(r.out, code), padded_count(code, n)) << r.out;
    EXPECT_NE(r.out.find("figures over the " + std::to_string(h.clean) + " clean variants; " + std::to_string(unclean)
                         + " not clean left out"),
              std::string::npos)
        << r.out;

    // Percentiles and classes from the clean rows alone.
    std::vector<double> impulse, all;
    std::map<std::string, int64_t> classes;
    int64_t above = 0, above_clean = 0;
    for (std::size_t k = 0; k < t.rows.size(); ++k) {
        const double p = number_of(t.at(k, "p_max"));
        // `all` takes the impulse before the test for health and `impulse` after it, so the two
        // lists differ by exactly the unclean rows.
        all.push_back(number_of(t.at(k, "I_total")));
        if (t.at(k, "health") != "limpa") continue;
        impulse.push_back(number_of(t.at(k, "I_total")));
        ++classes[t.at(k, "class")];
        above += p > 70 ? 1 : 0;
    }
    above_clean = above;
    // nearest_rank picks by position, so the lists must be in rising order before it is used.
    std::sort(impulse.begin(), impulse.end());
    std::sort(all.begin(), all.end());
    std::string median;
    {
        char buf[32];
        // The summary prints its figures with six significant digits, so the median is formatted
        // in the same way before it is searched for.
        const auto e = std::to_chars(buf, buf + sizeof buf, nearest_rank(impulse, 50), std::chars_format::general, 6);
        median = std::string(buf, e.ptr);
    }
    const std::string line = summary_line(r.out, "I_total");
    EXPECT_NE(line.find(" " + median + " "), std::string::npos) << line << " median " << median;
    // The largest impulse in the table belongs to an unclean row. This shows that leaving those
    // rows out does change the statistics in this example.
    EXPECT_LT(impulse.back(), all.back());   // the failed variants' false impulses are not in it
    for (const auto& [cls, n] : classes) {
        const std::string cl = summary_line(r.out, cls);
        EXPECT_NE(cl.find(" " + std::to_string(n) + " "), std::string::npos) << cl;
    }
    EXPECT_NE(r.out.find("p_max above 70 bar: " + share_with_interval(above, h.clean) + "\n"), std::string::npos) << r.out;
    // The second share is the cautious bound: each unclean variant is treated as above the limit,
    // and the total is all 50 instead of the clean ones.
    EXPECT_NE(r.out.find("with the " + std::to_string(unclean) + " unclean counted as above: "
                         + share_with_interval(above_clean + unclean, 50) + "\n"),
              std::string::npos)
        << r.out;

    // The closing line of standard error, and the summary file.
    EXPECT_NE(r.err.find("queima-sweep: " + std::to_string(unclean) + " of 50 valid variants are not clean with the relaxed solver; "
                         "--solver bracketed"),
              std::string::npos)
        << r.err;
    const std::string resumo = read_text(w.path / "output" / (std::string(stem) + "_sweep_resumo.txt"));
    // The summary file begins with exactly what was printed on standard output. After it come a
    // blank line and the text of the plan, checked next.
    EXPECT_EQ(resumo.substr(0, r.out.size()), r.out);
    std::vector<std::string> full = args;
    full.insert(full.begin(), "casos/caso.txt");
    // The plan is parsed again here from the same arguments, with the case name in front as
    // run_sweep puts it.
    EXPECT_EQ(resumo.substr(r.out.size()), "\n" + plan_text(parse_arguments(full).plan));
    EXPECT_EQ(resumo.find("--runs"), std::string::npos);   // the plan, not the command line

    // With the bracketed solver every variant is clean, and there is no hint.
    std::vector<std::string> b = args;
    // The case itself asks for the relaxed solver, so this run also shows that the option on the
    // command line wins over the case.
    b.push_back("--solver");
    b.push_back("bracketed");
    const run_result rb = run_sweep(w.path, b);
    ASSERT_EQ(rb.status, 0) << rb.err;
    // The second run writes its table over the first in the same folder, so read_csv now gives the
    // new rows.
    EXPECT_EQ(health_of(read_csv(w.path)).clean, 50);
    EXPECT_NE(rb.out.find("figures over the 50 clean variants\n"), std::string::npos) << rb.out;
    EXPECT_EQ(rb.err.find("--solver bracketed"), std::string::npos) << rb.err;
}

TEST(SweepHealth, IncludeUnhealthyAndNoCleanVariant) {
    // The README's throat grid: from 8.5 mm on the relaxed solver leaves
    // the example's variants unclean.
    workdir w(example_case_text());
    // The step is 0.0005, so the throats are 6.0, 6.5 and so on to 10.0 mm, and 8.5 mm is the
    // sixth. The grid therefore covers both clean and unclean variants.
    run_result r = run_sweep(w.path, {"--vary", "Dt=0.006:0.010:9", "--include-unhealthy", "--solver", "relaxed"});
    ASSERT_EQ(r.status, 3) << r.err;   // variants not clean
    const csv_table t = read_csv(w.path);
    const int64_t clean = health_of(t).clean;
    ASSERT_GT(clean, 0);
    ASSERT_LT(clean, 9);
    EXPECT_NE(r.out.find("figures over all 9 valid variants, " + std::to_string(9 - clean) + " of them not clean (--include-unhealthy)"),
              std::string::npos)
        << r.out;
    double hi = 0;
    // The maximum is taken over all rows, since --include-unhealthy puts the unclean ones into the
    // statistics too.
    for (std::size_t k = 0; k < t.rows.size(); ++k) hi = std::max(hi, number_of(t.at(k, "I_total")));
    // The table holds more digits than the summary prints, so just the first five characters of
    // the maximum are looked for.
    EXPECT_NE(summary_line(r.out, "I_total").find(" " + shortest(hi).substr(0, 5)), std::string::npos) << r.out;
    // The charts draw the unclean rows as marks of their own.
    const std::string script = read_text(w.path / "output" / (std::string(stem) + "_sweep_I_total.gnu"));
    EXPECT_NE(script.find("not clean (counted: --include-unhealthy)"), std::string::npos) << script;
    EXPECT_NE(script.find("set xlabel 'Dt (m)'"), std::string::npos) << script;

    // No clean variant: said plainly, the figures over the valid ones.
    r = run_sweep(w.path, {"--vary", "Dt=0.0085:0.01:4", "--solver", "relaxed"});
    ASSERT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("queima-sweep: exit status 3: 4 not clean of 4 variants"), std::string::npos) << r.err;
    ASSERT_EQ(health_of(read_csv(w.path)).clean, 0);
    EXPECT_NE(r.out.find("NO VARIANT IS CLEAN: the figures below cover all 4 valid variants, none of them clean"), std::string::npos)
        << r.out;
    EXPECT_NE(summary_line(r.out, "NOT CLEAN"), "") << r.out;
    EXPECT_NE(summary_line(r.out, "I_total").find("  0  total impulse"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("with the relaxed solver"), std::string::npos) << r.err;

    // Without --solver the variants take the bracketed solver, the default:
    // no hint about the relaxed one.
    r = run_sweep(w.path, {"--vary", "Dt=0.0085:0.01:4", "--condensed", "flowing", "--no-envelope"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("relaxed solver"), std::string::npos) << r.err;
}

TEST(SweepHealth, TheSolverOptionOverridesTheCaseAndTheCaseSettingIsKeptWithoutIt) {
    const sweep_base base = base_of(example_case_text() + "+solver bracketed\n");
    std::vector<double> values;
    // A grid of one value is a short way to get a plan with a single variant; what matters here is
    // the settings carried into its case, not the throat.
    const sweep_plan none = plan_of({"--vary", "Dt=0.009:0.009:1"});
    variant_values(none, 0, values);
    EXPECT_EQ(make_variant_case(none, base, values).c.solver, solver_kind::bracketed);
    const sweep_plan relaxed = plan_of({"--vary", "Dt=0.009:0.009:1", "--solver", "relaxed"});
    EXPECT_EQ(make_variant_case(relaxed, base, values).c.solver, solver_kind::relaxed);
    const sweep_plan flowing = plan_of({"--vary", "Dt=0.009:0.009:1", "--condensed", "flowing"});
    EXPECT_EQ(make_variant_case(flowing, base, values).c.condensed, condensed_mode::flowing);
    // Without --condensed the variant keeps the value of the base case, which here is inert
    // because the case text sets nothing else.
    EXPECT_EQ(make_variant_case(none, base, values).c.condensed, condensed_mode::inert);
}

// Fault pinned: --condensed flowing set the mode alone, so a case that chose
// no solver kept the relaxed iteration, which fails in a flowing blowdown.
// (The bracketed solver is now every case's default.)
TEST(SweepHealth, FlowingTakesTheBracketedSolverUnlessTheCaseOrTheSweepChoseOne) {
    std::vector<double> values;
    const sweep_plan flowing = plan_of({"--vary", "Dt=0.009:0.009:1", "--condensed", "flowing"});
    variant_values(flowing, 0, values);
    // The order of precedence, from the weakest: the default, then a +solver line in the case,
    // then --solver of the sweep. The three checks go through them in that order.
    EXPECT_EQ(make_variant_case(flowing, base_of(example_case_text()), values).c.solver, solver_kind::bracketed);
    EXPECT_EQ(make_variant_case(flowing, base_of(example_case_text() + "+solver relaxed\n"), values).c.solver,
              solver_kind::relaxed);
    const sweep_plan both = plan_of({"--vary", "Dt=0.009:0.009:1", "--condensed", "flowing", "--solver", "relaxed"});
    EXPECT_EQ(make_variant_case(both, base_of(example_case_text()), values).c.solver, solver_kind::relaxed);
}

TEST(SweepHealth, StrictModeRefusesTheVariantsThatCannotBeSimulated) {
    workdir w(fixture_case());
    // Strict mode can be asked for by the option or by a +strict line in the case. The loop runs
    // the same sweep both ways and expects the same rows.
    for (const bool setting : {false, true}) {
        if (setting) write_text(w.path / "casos" / "caso.txt", fixture_case() + "+strict\n");
        // The step is 0.003, which gives -0.001, 0.002, 0.005 and 0.008. The first alone is not
        // positive, and the last is an ordinary throat that must still run.
        std::vector<std::string> args = {"--vary", "Dt=-0.001:0.008:4", "--no-envelope"};
        if (!setting) args.push_back("--strict");
        const run_result r = run_sweep(w.path, args);
        ASSERT_EQ(r.status, 3) << r.err;   // refused variants
        const csv_table t = read_csv(w.path);
        ASSERT_EQ(t.rows.size(), 4u);
        EXPECT_EQ(t.at(0, "health"), "invalido");
        EXPECT_EQ(t.at(0, "note"), "strict mode refuses this variant: Dt = -0.001 is not positive: the throat has no area");
        EXPECT_NE(t.at(3, "health"), "invalido");
    }
    // Without it the same variant runs, as queima runs such a case.
    write_text(w.path / "casos" / "caso.txt", fixture_case());
    // The case is written again without +strict first, since the second pass of the loop left that
    // line in the file.
    ASSERT_EQ(run_sweep(w.path, {"--vary", "Dt=-0.001:0.008:4", "--no-envelope"}).status, 0);
    EXPECT_NE(read_csv(w.path).at(0, "health"), "invalido");
}

}  // namespace

// The values of the physics settings as fields: T_I over a range (the case
// carries +grain_temperature), half_angle turning +divergence on, T_I of a
// case without the setting refused, and a variant the reader would refuse
// (divergence in expansion mode 0).
TEST(SweepVariant, ThePhysicsSettingsVary) {
    const sweep_base warm = base_of(example_case_text() + "+grain_temperature 20 20 0.002\n+solver bracketed\n");
    const sweep_plan temps = plan_of({"--vary", "T_I=-20:50:8"});
    std::vector<double> values;
    // Starts far above any burn time here, so the first temperature passes. After that each warmer
    // grain must burn out sooner than the one before it.
    double t_burn_prev = 1e9;
    for (int64_t k = 0; k < 8; ++k) {
        variant_values(temps, k, values);
        const variant_case vc = make_variant_case(temps, warm, values);
        ASSERT_TRUE(vc.ok) << vc.error;
        EXPECT_TRUE(vc.c.grain_temperature);
        // The range of 70 over 7 steps gives exactly 10, so the temperatures are whole numbers and
        // can be compared with equality.
        EXPECT_EQ(vc.c.T_grain, -20 + 10 * static_cast<double>(k));
        simulation s = start_simulation(vc.c);
        step_event ev;
        while (next_step(s, ev)) {
        }
        EXPECT_LT(s.totals.t_burn_end, t_burn_prev) << "T_I " << vc.c.T_grain;
        t_burn_prev = s.totals.t_burn_end;
    }

    const sweep_base plain = base_of(example_case_text());
    // The values are those of the first temperature again. The plan is the same as above and only
    // the base differs, so the refusal comes from the missing setting.
    variant_values(temps, 0, values);
    const variant_case no_setting = make_variant_case(temps, plain, values);
    EXPECT_FALSE(no_setting.ok);
    EXPECT_EQ(no_setting.error, "T_I is a value of +grain_temperature, which the case does not have; give the setting in the case");

    const sweep_plan angles = plan_of({"--vary", "half_angle=0:15:4"});
    // The last of 0, 5, 10 and 15 degrees. The base case has no +divergence line, so the flag
    // checked below was turned on by the varied value.
    variant_values(angles, 3, values);
    const variant_case cone = make_variant_case(angles, plain, values);
    ASSERT_TRUE(cone.ok) << cone.error;
    EXPECT_TRUE(cone.c.divergence);
    EXPECT_EQ(cone.c.half_angle, 15);
    const sweep_base throat_only = base_of(example_with({{26, "0"}}));
    const variant_case refused = make_variant_case(angles, throat_only, values);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error.rfind("the reader refuses this variant: '+divergence': expansion mode 0", 0), 0u) << refused.error;

    // Regression: alpha varied on a lone grain of one station turned erosive
    // burning on with no flow to erode: refused as the reader refuses it.
    const sweep_plan alphas = plan_of({"--vary", "alpha=0:1e-5:3"});
    // The third value is 1e-5. It has to be above 0 here, since it is what switches erosive
    // burning on.
    variant_values(alphas, 2, values);
    const variant_case lone = make_variant_case(alphas, plain, values);
    EXPECT_FALSE(lone.ok);
    EXPECT_EQ(lone.error.rfind("the reader refuses this variant: '+erosive': a grain of one station", 0), 0u) << lone.error;
    // The same values on a grain cut into ten stations are accepted, which shows that the refusal
    // above is due to the single station and not to alpha itself.
    const variant_case cut = make_variant_case(alphas, base_of(example_case_text() + "+stations 10\n"), values);
    ASSERT_TRUE(cut.ok) << cut.error;
    EXPECT_TRUE(cut.c.erosive);
    EXPECT_EQ(cut.c.erosive_alpha, 1e-5);
}

// A varied value that a variant does not use gives N copies of one run and
// statistics over them: refused before running, naming the value and why,
// decided for each variant's own grain type and tab_pq.
TEST(SweepArguments, AValueAVariantDoesNotUseIsRefused) {
    const struct {
        const char* what;
        std::string case_text;
        std::vector<std::string> args;
        const char* says;   // empty: the sweep runs
    } cases[] = {
        {"a with tab_pq = 1", fixture_case({{24, "1"}}), {"--vary", "a=1e-4:2e-4:3"},
         "a is varied, but the variants with tab_pq = 1 do not use it: their burn rate comes from the rows of tabela_pq.txt"},
        {"n drawn with tab_pq = 1", fixture_case({{24, "1"}}), {"--sample", "n=normal:0.32:2%", "--runs", "5"},
         "n is varied, but the variants with tab_pq = 1 do not use it"},
        {"a, tab_pq varied to 1", fixture_case(), {"--vary", "tab_pq=0:1:2", "--vary", "a=1e-4:2e-4:3"},
         "a is varied, but the variants with tab_pq = 1 do not use it"},
        {"Di of a cone", fixture_case({{6, "8"}}), {"--vary", "Di=0.008:0.012:3"},
         "Di is varied, but the variants of grain type 8 do not use it"},
        {"Di, grain type varied to 8", fixture_case(), {"--vary", "grao=2:8:2", "--vary", "Di=0.008:0.012:3"},
         "Di is varied, but the variants of grain type 8 do not use it"},
        {"D1 of a tube", fixture_case(), {"--vary", "D1=0.01:0.02:2"}, "D1 is varied, but the variants of grain type 2 do not use it"},
        {"Di of a tube runs", fixture_case(), {"--vary", "Di=0.008:0.012:3", "--no-envelope"}, ""},
        {"a with tab_pq = 0 runs", fixture_case(), {"--vary", "a=1e-4:1.2e-4:2", "--no-envelope"}, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        workdir w(k.case_text);
        // The table is written for every entry, also for those that do not use it, so a missing
        // file cannot be what stops a run.
        write_text(w.path / "tabela_pq.txt", "p_lim n a\n1.0E7 0.32 1.0E-4\n");
        std::vector<std::string> args = {"casos/caso.txt"};
        args.insert(args.end(), k.args.begin(), k.args.end());
        const run_result r = run_program(sweep_exe, w.path, args);
        if (*k.says == '\0') {
            // Here it matters that the arguments were accepted. A status of 3 for an unclean
            // variant would be no objection, so the test excludes 2 alone and looks for the table.
            EXPECT_NE(r.status, 2) << r.err;
            EXPECT_TRUE(fs::exists(w.path / "output" / (std::string(stem) + "_sweep.csv"))) << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.err.rfind("queima-sweep: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(k.says), std::string::npos) << r.err;
        // Nothing at all may have been written, neither table nor chart script, because the
        // refusal comes before the first variant is run.
        EXPECT_TRUE(fs::is_empty(w.path / "output")) << r.err;
    }
}

// Regression: a sweep of a case whose density holds a decimal comma
// ('1800,5' read as 1800) exited 0, where queima's run of the same case gives
// 3: every variant keeps that value as read. A comma on the varied line is
// replaced by each variant's own value and leaves the sweep clean.
TEST(SweepProgram, AValueStrictRefusesInEveryVariantGivesThree) {
    {
        workdir w(example_with({{12, "1800,5"}}));
        const run_result r = run_sweep(w.path, {"--vary", "a=1e-4:1.1e-4:2"});
        EXPECT_EQ(r.status, 3) << r.err;
        // The number counts the values in the case, not the variants: two variants keep the
        // density as read, and the message still says 1.
        EXPECT_NE(r.err.find("queima-sweep: warning: exit status 3: the case holds 1 value that --strict refuses and that every variant keeps as read"),
                  std::string::npos)
            << r.err;
    }
    {
        workdir w(example_with({{2, "0,008"}}));
        const run_result r = run_sweep(w.path, {"--vary", "Dt=0.0079:0.0081:2"});
        EXPECT_EQ(r.status, 0) << r.err;
    }
}
