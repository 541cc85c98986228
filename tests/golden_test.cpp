// Regression guard: three whole runs compared byte for byte with outputs the
// program wrote earlier (tests/golden/, see its README: these prove only that
// nothing changed). The tables and summaries of a build with the C library's
// pow, log10 and atan are tabela.txt and resultados.txt, written with glibc
// on a processor with FMA (glibc takes other code without it); those of a
// build with the own functions are tabela_own.txt and resultados_own.txt.
#include <gtest/gtest.h>

#include <string>

#include "physics/exact_math.h"
#include "support/test_support.h"

TEST(Golden, OutputsAreUnchanged) {
    const std::string suffix = QUEIMA_OWN_MATH ? "_own.txt" : ".txt";
#if !QUEIMA_OWN_MATH && defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
    if (!__builtin_cpu_supports("fma")) GTEST_SKIP() << "written with glibc's FMA code; this processor has no FMA";
#endif
    const fs::path golden = fs::path(QUEIMA_SOURCE_DIR) / "tests" / "golden";
    for (const char* name : {"tubo", "cone9", "frente"}) {
        workdir w(read_text(golden / name / "caso.txt"));
        const run_result r = run_queima(w.path);
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(r.out, read_text(golden / name / "console.txt")) << name;
        EXPECT_TRUE(read_text(w.path / "output" / "Motor exemplo KNSu.txt") ==
                    read_text(golden / name / ("tabela" + suffix)))
            << name << ": results table differs";
        EXPECT_EQ(read_text(w.path / "output" / "Motor exemplo KNSu_resultados.txt"),
                  read_text(golden / name / ("resultados" + suffix)))
            << name;
    }
}
