// Same bytes whatever the C library picks at run time. glibc chooses the code
// of its mathematical functions by the CPU features it finds (its pow and log
// take fused multiply-add where AVX2 and FMA are there), and those paths
// differ in their last bits, which the pressure iteration and the 16-digit
// summary lines show. Built with its own functions (QUEIMA_OWN_MATH,
// physics/exact_math.h) the program does not depend on them, so a run with
// the features masked through GLIBC_TUNABLES must write exactly what a run
// without the mask writes. A build with the C library's functions skips these
// tests: its last bits follow the library's choice.
// (The -march=x86-64-v3 build is compared with the baseline build by
// `make stability`, which needs a second build.)
#include <gtest/gtest.h>

#include "physics/exact_math.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// Every file under output/ (and temp/), by its path, with its bytes.
std::map<std::string, std::string> outputs_of(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const char* sub : {"output", "temp"}) {
        if (!fs::is_directory(dir / sub)) continue;
        for (const auto& e : fs::recursive_directory_iterator(dir / sub)) {
            if (e.is_regular_file()) out[fs::relative(e.path(), dir).generic_string()] = read_bytes(e.path());
        }
    }
    return out;
}

struct run_outputs {
    run_result r;
    std::map<std::string, std::string> files;
};

// One run of the case in a fresh working directory; `tunables` is the value
// of GLIBC_TUNABLES for the child (empty: unset).
run_outputs run_case(const std::string& case_text, const std::string& tunables, const std::string& pq_table) {
    workdir w(case_text);
    if (!pq_table.empty()) write_text(w.path / "tabela_pq.txt", pq_table);
    fs::copy(fs::path(QUEIMA_SOURCE_DIR) / "propellants", w.path / "propellants");
#if !defined(_WIN32)
    if (tunables.empty()) unsetenv("GLIBC_TUNABLES");
    else setenv("GLIBC_TUNABLES", tunables.c_str(), 1);
#endif
    run_outputs o;
    o.r = run_queima(w.path);
#if !defined(_WIN32)
    unsetenv("GLIBC_TUNABLES");
#else
    (void)tunables;   // no C library picks its functions by CPU there
#endif
    o.files = outputs_of(w.path);
    return o;
}

struct stability_case {
    const char* name;
    std::string text;
    std::string pq_table;
};

std::vector<stability_case> cases() {
    const fs::path golden = fs::path(QUEIMA_SOURCE_DIR) / "tests" / "golden";
    const std::string table = "p_lim(Pa)   n      a\n1.0E6       0.62   1.05E-6\n3.0E6       0.35   4.06E-5\n"
                              "8.0E6       0.30   8.07E-5\n";
    return {
        {"example (tube, optimum expansion)", example_case_text(), ""},
        {"truncated cone, known exit diameter", read_text(golden / "cone9" / "caso.txt"), ""},
        {"activation front, exit at the throat, frames", example_with({{6, "4"}, {7, "50"}, {8, "0.05"}, {17, "1500"},
                                                                       {26, "0"}}), ""},
        {"cone with a cylinder, known exit diameter", example_with({{6, "10"}, {26, "2 0.02"}}), ""},
        {"core and flat faces (arc tangent)", example_with({{6, "11"}}), ""},
        {"burn-rate table, KNSu 70/30", example_with({{24, "1"}, {25, "3"}}), table},
        {"condensed products flowing (bracketed solver)", example_case_text() + "+condensed flowing\n", ""},
        {"tabulated propellant KNSB 65/35", example_case_text() + "+solver bracketed\n+propellant propellants/KNSB_65_35.txt\n", ""},
    };
}

void expect_same_outputs(const char* tunables) {
    for (const stability_case& c : cases()) {
        SCOPED_TRACE(c.name);
        const run_outputs plain = run_case(c.text, "", c.pq_table);
        const run_outputs masked = run_case(c.text, tunables, c.pq_table);
        // 0, or 3 for a run that completed, every output written, but is not
        // clean (the activation-front case stops at max_passos).
        ASSERT_TRUE(plain.r.status == 0 || plain.r.status == 3) << plain.r.status << "\n" << plain.r.err;
        ASSERT_FALSE(plain.files.empty());
        EXPECT_EQ(masked.r.status, plain.r.status);
        EXPECT_EQ(masked.r.out, plain.r.out);
        EXPECT_EQ(masked.r.err, plain.r.err);
        ASSERT_EQ(masked.files.size(), plain.files.size());
        for (const auto& [name, bytes] : plain.files) {
            const auto it = masked.files.find(name);
            ASSERT_TRUE(it != masked.files.end()) << name;
            // Not EXPECT_EQ: a results table is too long to print.
            EXPECT_TRUE(it->second == bytes) << name << " differs under GLIBC_TUNABLES=" << tunables;
        }
    }
}

}  // namespace

// Without AVX2 and FMA glibc's pow and log take their SSE2 paths.
TEST(Stability, SameBytesWithoutFusedMultiplyAdd) {
#if defined(_WIN32)
    GTEST_SKIP() << "GLIBC_TUNABLES is glibc's";
#endif
    if (!QUEIMA_OWN_MATH) GTEST_SKIP() << "built with the C library's pow, log10 and atan (make stability builds with its own)";
    expect_same_outputs("glibc.cpu.hwcaps=-AVX2,-FMA,-FMA4");
}

// With most of the vector extensions masked.
TEST(Stability, SameBytesWithoutVectorExtensions) {
#if defined(_WIN32)
    GTEST_SKIP() << "GLIBC_TUNABLES is glibc's";
#endif
    if (!QUEIMA_OWN_MATH) GTEST_SKIP() << "built with the C library's pow, log10 and atan (make stability builds with its own)";
    expect_same_outputs("glibc.cpu.hwcaps=-AVX512F,-AVX512DQ,-AVX2,-FMA,-FMA4,-AVX,-SSE4_2,-SSE4_1");
}
