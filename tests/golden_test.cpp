// Regression guard: three whole runs compared byte for byte with outputs the
// program wrote earlier (tests/golden/, see its README: these prove only that
// nothing changed). The tables and summaries of a build with the C library's
// pow, log10 and atan are tabela.txt and resultados.txt, written with glibc
// on a processor with FMA (glibc takes other code without it); those of a
// build with the own functions are tabela_own.txt and resultados_own.txt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "physics/exact_math.h"
#include "support/test_support.h"

namespace {

// The golden files are the relaxed iteration's (the solver of the program
// that wrote them). With the default, the bracketed solver, a case whose
// relaxed steps are all roots keeps every byte: tubo. cone9 (nao_convergiu)
// and frente (nao_convergiu|max_passos) are not clean with the relaxed
// iteration, so their steps are solved again by default and their files
// hold for the relaxed solver alone.
struct golden_case {
    const char* name;
    const char* relaxed_health;   // the result line's health with the relaxed iteration
    const char* default_health;   // and by default
};
constexpr golden_case golden_cases[] = {{"tubo", "limpa", "limpa"},
                                        {"cone9", "nao_convergiu", "limpa"},
                                        {"frente", "nao_convergiu|max_passos", "max_passos"}};

std::string health_of(const std::string& err) {
    const std::size_t at = err.rfind(" health=");
    if (at == std::string::npos) return "(no result line)";
    return err.substr(at + 8, err.find(' ', at + 8) - at - 8);
}

// The outputs of a run of `case_text`, which exits with `status`: 0 clean,
// 3 not (the same bytes either way).
void expect_golden(const fs::path& dir, const std::string& case_text, const std::vector<std::string>& args, int status,
                   const std::string& what) {
    const std::string suffix = QUEIMA_OWN_MATH ? "_own.txt" : ".txt";
    workdir w(case_text);
    const run_result r = run_program(QUEIMA_EXE, w.path, args);
    ASSERT_EQ(r.status, status) << what << ": " << r.err;
    EXPECT_EQ(r.out, read_text(dir / "console.txt")) << what;
    EXPECT_TRUE(read_text(w.path / "output" / "Motor exemplo KNSu.txt") == read_text(dir / ("tabela" + suffix)))
        << what << ": results table differs";
    EXPECT_EQ(read_text(w.path / "output" / "Motor exemplo KNSu_resultados.txt"), read_text(dir / ("resultados" + suffix)))
        << what;
}

}  // namespace

TEST(Golden, OutputsAreUnchanged) {
#if !QUEIMA_OWN_MATH && defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
    if (!__builtin_cpu_supports("fma")) GTEST_SKIP() << "written with glibc's FMA code; this processor has no FMA";
#endif
    const fs::path golden = fs::path(QUEIMA_SOURCE_DIR) / "tests" / "golden";
    for (const golden_case& g : golden_cases) {
        const std::string text = read_text(golden / g.name / "caso.txt");
        const bool clean = std::string(g.relaxed_health) == "limpa";
        expect_golden(golden / g.name, text, {"--solver", "relaxed"}, clean ? 0 : 3, std::string(g.name) + " --solver relaxed");
        expect_golden(golden / g.name, text + "+solver relaxed\n", {}, clean ? 0 : 3, std::string(g.name) + " +solver relaxed");
        if (clean) expect_golden(golden / g.name, text, {}, 0, std::string(g.name) + " by default");
    }
}

// The health of each golden case with either solver: an unclean case with
// the relaxed iteration is the only kind whose files may change by default.
TEST(Golden, HealthWithEitherSolver) {
    const fs::path golden = fs::path(QUEIMA_SOURCE_DIR) / "tests" / "golden";
    for (const golden_case& g : golden_cases) {
        const std::string text = read_text(golden / g.name / "caso.txt");
        workdir relaxed(text + "+solver relaxed\n"), by_default(text);
        EXPECT_EQ(health_of(run_queima(relaxed.path).err), g.relaxed_health) << g.name;
        EXPECT_EQ(health_of(run_queima(by_default.path).err), g.default_health) << g.name;
    }
}
