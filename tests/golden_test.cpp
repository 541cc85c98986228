// Regression guard: three whole runs compared byte for byte with outputs the
// program wrote earlier (tests/golden/, see its README: these prove only that
// nothing changed).
#include <gtest/gtest.h>

#include "support/test_support.h"

TEST(Golden, OutputsAreUnchanged) {
    const fs::path golden = fs::path(QUEIMA_SOURCE_DIR) / "tests" / "golden";
    for (const char* name : {"tubo", "cone9", "frente"}) {
        workdir w(read_text(golden / name / "caso.txt"));
        const run_result r = run_queima(w.path);
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(r.out, read_text(golden / name / "console.txt")) << name;
        EXPECT_TRUE(read_text(w.path / "output" / "Motor exemplo KNSu.txt") == read_text(golden / name / "tabela.txt"))
            << name << ": results table differs";
        EXPECT_EQ(read_text(w.path / "output" / "Motor exemplo KNSu_resultados.txt"),
                  read_text(golden / name / "resultados.txt"))
            << name;
    }
}
