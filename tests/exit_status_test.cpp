// queima's exit status says whether to trust the run: 0 clean, 1 nothing
// computed, 3 a completed run whose outputs are all written but whose
// health is not clean or whose case holds a value strict mode refuses or an
// implausible one. The result line names the solver, the health and the
// input's state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

std::string result_of(const run_result& r) {
    const std::vector<std::string> lines = lines_of(r.err);
    return lines.empty() ? std::string() : lines.back();
}

const std::string knsb = "+propellant propellants/KNSB_65_35.txt\n";

// A working directory holding the shipped KNSB 65/35 file.
void add_knsb(const workdir& w) {
    fs::create_directories(w.path / "propellants");
    fs::copy_file(fs::path(QUEIMA_SOURCE_DIR) / "propellants" / "KNSB_65_35.txt", w.path / "propellants" / "KNSB_65_35.txt");
}

}  // namespace

TEST(ExitStatus, ATableOfCases) {
    struct row {
        const char* what;
        std::string case_text;
        std::vector<std::string> args;
        int status;
        const char* result;   // in the result line; empty: no result line
    };
    const row rows[] = {
        {"clean", example_case_text(), {}, 0, " solver=bracketed health=limpa input=limpa "},
        {"clean, KNSB by default", example_case_text() + knsb, {}, 0, " solver=bracketed health=limpa input=limpa "},
        // The relaxed iteration pulses in the blowdown until max_passos.
        {"unclean, KNSB relaxed", example_case_text() + knsb + "+solver relaxed\n", {}, 3,
         " solver=relaxed health=nao_convergiu|max_passos|balanco_massa input=limpa "},
        // "0,008" is read as 0: no throat.
        {"decimal comma", example_with({{2, "0,008"}}), {}, 3, " health=resultado_nan input=strict|implausivel "},
        // Clean as a solution, but the chamber holds 1618 bar: a unit slip.
        {"throat of 1e-7 m", example_with({{2, "1e-7"}}), {}, 3, " health=limpa input=implausivel "},
        {"max_passos = 0", example_with({{17, "0"}}), {}, 3, " health=sem_linhas input=strict "},
        // Regression: in expansion mode 2 tol = 1 also stops the exit Mach
        // number's iteration after one step: 624.58 N.s in place of 305.28,
        // which the run gave with a clean health and exit status 0.
        {"exit Mach number unsettled", example_with({{19, "1"}, {26, "2 0.016"}}), {}, 3,
         " class=I568 impulse_Ns=624.58 p_max_bar=70.2 t_total_s=1.099 solver=bracketed health=mach_saida input=limpa "},
        {"unclean, KNSB --solver relaxed", example_case_text() + knsb, {"--solver", "relaxed"}, 3,
         " solver=relaxed health=nao_convergiu|max_passos|balanco_massa input=limpa "},
        // The command line is wrong: nothing run.
        {"unknown option", example_case_text(), {"--slover", "relaxed"}, 2, ""},
        // Refused before running: nothing written.
        {"unknown +setting with --strict", example_case_text() + "+solvr relaxed\n", {"--strict"}, 1, ""},
        {"unknown +setting", example_case_text() + "+solvr relaxed\n", {}, 3, " health=limpa input=strict "},
    };
    for (const row& k : rows) {
        SCOPED_TRACE(k.what);
        workdir w(k.case_text);
        add_knsb(w);
        const run_result r = run_program(QUEIMA_EXE, w.path, k.args);
        EXPECT_EQ(r.status, k.status) << r.err;
        const std::string line = result_of(r);
        if (*k.result == '\0') {
            EXPECT_EQ(r.err.find("result:"), std::string::npos) << r.err;
            EXPECT_TRUE(fs::is_empty(w.path / "output"));
            continue;
        }
        EXPECT_EQ(line.rfind("queima: result: ", 0), 0u) << r.err;
        EXPECT_NE(line.find(k.result), std::string::npos) << line;
        if (k.status == 3) {
            EXPECT_NE(r.err.find("queima: warning: exit status 3: "), std::string::npos) << r.err;
        }
        EXPECT_TRUE(fs::exists(w.path / "output" / "Motor exemplo KNSu_resultados.txt"));
    }
}

// Exit status 3 changes no byte: the outputs and standard output of an
// unclean run are those of the same run under --strict, which ended with 3
// before, and the run-health lines name the first step of each fault.
TEST(ExitStatus, AnUncleanRunWritesTheSameBytes) {
    workdir plain(example_case_text() + knsb + "+solver relaxed\n"), strict(example_case_text() + knsb + "+solver relaxed\n");
    add_knsb(plain);
    add_knsb(strict);
    const run_result a = run_program(QUEIMA_EXE, plain.path);
    const run_result b = run_program(QUEIMA_EXE, strict.path, {"--strict"});
    ASSERT_EQ(a.status, 3) << a.err;
    ASSERT_EQ(b.status, 3) << b.err;
    EXPECT_EQ(a.out, b.out);
    for (const char* f : {"Motor exemplo KNSu.txt", "Motor exemplo KNSu_resultados.txt", "Motor exemplo KNSu_projeto.txt"})
        EXPECT_EQ(read_bytes(plain.path / "output" / f), read_bytes(strict.path / "output" / f)) << f;
    // 1799 steps from step 1120 on end out of passes.
    EXPECT_NE(a.err.find("queima: warning: run: 1799 steps did not converge (it = max_iter + 1), the first at step 1120;"),
              std::string::npos)
        << a.err;
}
