// Whole runs of the real program in temporary working directories: console
// lines, the results table's rows, the burn-out step and physical facts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

const char* const start_line = "  ::: INCIANDO CALCULOS :::";
const char* const depress_line = "  ::: DESPRESSURIZOU :::";
const char* const end_lines = "\n\n ::: FIM DOS CALCULOS :::\n";
const char* const expansion_error = " Erro escolha de expans\xE3o n\xE3o encontrada";

struct row {
    std::vector<double> v;   // v[1] .. v[19] as in the table's column numbers
    double operator[](int k) const { return v[k]; }
};

std::vector<row> rows_of(const std::string& table) {
    std::vector<row> rows;
    for (const auto& line : lines_of(table)) {
        if (line.empty() || line[0] == '#') continue;
        EXPECT_EQ(line.size(), 271u) << line;
        std::istringstream in(line);
        row r{{0}};
        std::string field;
        while (in >> field) r.v.push_back(std::strtod(field.c_str(), nullptr));
        EXPECT_EQ(r.v.size(), 20u) << line;
        rows.push_back(r);
    }
    return rows;
}

std::string table_of(const workdir& w, const std::string& stem = "Motor exemplo KNSu") {
    return read_text(w.path / "output" / (stem + ".txt"));
}

}  // namespace

TEST(EndToEnd, ExampleCaseTubeGrain) {
    workdir w(example_case_text());
    const run_result r = run_queima(w.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(start_line) + "\n" + depress_line + "\n" + end_lines);

    const std::string table = table_of(w);
    const std::vector<row> rows = rows_of(table);
    ASSERT_GT(rows.size(), 10u);
    EXPECT_EQ(lines_of(table)[0].size(), 272u);

    // Step j ends at j * dt, numbered from 1 without gaps.
    for (std::size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k][1], double(k + 1));
        EXPECT_NEAR(rows[k][2], (k + 1) * 0.001, 1e-4 * (k + 1) * 0.001);
    }
    EXPECT_EQ(rows[0][2], 1.0e-3);

    // First step: r = a Patm^n, x = r dt, K = 2 pi L (Ri + x) / (pi/4 Dt^2).
    const double r1 = 1.0e-4 * std::pow(101325.0, 0.32);
    const double x1 = r1 * 0.001;
    const double K1 = 6.283185307179586 * 0.2 * (0.006 + x1) / (0.7853981633974483 * 0.008 * 0.008);
    EXPECT_NEAR(rows[0][4], 1000 * r1, 1e-4 * 1000 * r1);
    EXPECT_NEAR(rows[0][6], K1, 1e-4 * K1);
    EXPECT_NEAR(rows[0][8], 1000 * x1, 1e-4 * 1000 * x1);

    // The burn phase ends after the first step with x > Re - Ri = 13 mm; the
    // blowdown rows have r = 0 and K = 0 and keep x.
    std::size_t last_burn = 0;
    while (last_burn < rows.size() && rows[last_burn][4] != 0) ++last_burn;
    ASSERT_LT(last_burn, rows.size());
    --last_burn;
    EXPECT_GT(rows[last_burn][8], 13.0);
    EXPECT_LE(rows[last_burn - 1][8], 13.0 + 1e-3);
    for (std::size_t k = last_burn + 1; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k][4], 0);
        EXPECT_EQ(rows[k][6], 0);
        EXPECT_EQ(rows[k][8], rows[last_burn][8]);
    }

    // Peak pressure and thrust positive and finite; the last row is the first
    // with thrust at or below 0.1 N.
    double p_max = 0, F_max = 0;
    for (const row& x : rows) {
        p_max = std::max(p_max, x[5]);
        F_max = std::max(F_max, x[3]);
    }
    EXPECT_TRUE(std::isfinite(p_max) && p_max > 1.01325);
    EXPECT_TRUE(std::isfinite(F_max) && F_max > 0);
    EXPECT_LE(rows.back()[3], 0.1);
    for (std::size_t k = last_burn + 1; k + 1 < rows.size(); ++k) EXPECT_GT(rows[k][3], 0.1);

    EXPECT_TRUE(fs::exists(w.path / "output" / "Motor exemplo KNSu_resultados.txt"));
}

TEST(EndToEnd, NoStepsWhenMaxPassosIsZero) {
    for (const char* limit : {"0", "-5"}) {
        workdir w(example_with({{17, limit}}));
        const run_result r = run_queima(w.path);
        ASSERT_EQ(r.status, 3) << r.err;   // no row: sem_linhas, and a value --strict refuses
        EXPECT_NE(r.err.find(" health=sem_linhas input=strict "), std::string::npos) << r.err;
        EXPECT_EQ(r.out, std::string(start_line) + "\n" + depress_line + "\n" + end_lines);
        EXPECT_EQ(lines_of(table_of(w)).size(), 1u);
        EXPECT_TRUE(fs::exists(w.path / "output" / "Motor exemplo KNSu_resultados.txt"));
        EXPECT_TRUE(fs::exists(w.path / "output" / "Motor exemplo KNSu_F.gnu"));
    }
}

TEST(EndToEnd, StepLimitInTheBurnPhaseLeavesNoBlowdown) {
    workdir w(example_with({{17, "50"}}));
    const run_result r = run_queima(w.path);
    ASSERT_EQ(r.status, 3) << r.err;   // max_passos: not clean
    EXPECT_EQ(r.out, std::string(start_line) + "\n" + depress_line + "\n" + end_lines);
    const auto rows = rows_of(table_of(w));
    ASSERT_EQ(rows.size(), 50u);
    EXPECT_NE(rows.back()[4], 0);   // still burning
}

// Burn-out console lines and the end of the burn phase for each grain family.
// With ho = 100 Pa the blowdown's pressure iteration converges down to
// ambient, so every run ends on its own with a row at or below 0.1 N.
TEST(EndToEnd, GrainFamiliesBurnOut) {
    struct {
        const char* name;
        std::string case_text;
        std::string burnout_line;   // empty: none
    } cases[] = {
        // Short grains with a 4 mm throat, so the chamber pressure is well
        // above ambient when the blowdown starts.
        {"end burner", example_with({{6, "1"}, {5, "0.02"}, {4, "0"}, {2, "0.004"}, {21, "100"}}), ""},
        {"tube both ends", example_with({{6, "6"}, {21, "100"}}), " x > (Re-Ri)"},
        {"tube short, both ends", example_with({{6, "6"}, {5, "0.02"}, {2, "0.004"}, {21, "100"}}), " x > L/2"},
        {"tube one end", example_with({{6, "7"}, {21, "100"}}), " x > (Re-Ri)"},
        {"cone, ends inhibited", example_with({{6, "8"}, {21, "100"}}), " Ab = 0"},
        {"cone, ends uninhibited", example_with({{6, "9"}, {21, "100"}}), " Ab = 0"},
        {"cone with cylinder", example_with({{6, "10"}, {21, "100"}}), " Ab = 0"},
        {"solid cylinder", example_with({{6, "5"}, {4, "0"}, {21, "100"}}), ""},
    };
    for (const auto& k : cases) {
        workdir w(k.case_text);
        const run_result r = run_queima(w.path);
        ASSERT_EQ(r.status, 0) << k.name << ": " << r.err;
        std::string expected = std::string(start_line) + "\n";
        if (!k.burnout_line.empty()) expected += k.burnout_line + "\n";
        expected += std::string(depress_line) + "\n" + end_lines;
        EXPECT_EQ(r.out, expected) << k.name;
        const auto rows = rows_of(table_of(w));
        ASSERT_GT(rows.size(), 2u) << k.name;
        EXPECT_LE(rows.back()[3], 0.1) << k.name;
        EXPECT_EQ(rows.back()[4], 0) << k.name;   // ended in the blowdown
    }
}

// Type 11 and a type outside 1..11 run to the step limit or x > L.
TEST(EndToEnd, TypeElevenAndUnknownType) {
    for (const char* type : {"11", "42"}) {
        workdir w(example_with({{6, type}, {17, "300"}}));
        const run_result r = run_queima(w.path);
        ASSERT_EQ(r.status, 3) << type << ": " << r.err;   // max_passos, alem_da_alma or sem_modelo
        EXPECT_EQ(r.out, std::string(start_line) + "\n" + depress_line + "\n" + end_lines) << type;
        EXPECT_FALSE(rows_of(table_of(w)).empty()) << type;
    }
    // Unknown type: K stays Ab0/At = (De/Dt)^2 in every burn row.
    workdir w(example_with({{6, "42"}, {17, "30"}}));
    ASSERT_EQ(run_queima(w.path).status, 3);   // sem_modelo
    for (const row& x : rows_of(table_of(w))) EXPECT_NEAR(x[6], (0.038 / 0.008) * (0.038 / 0.008), 1e-3);
}

TEST(EndToEnd, ActivationFrontGrainHasNoBlowdown) {
    workdir w(example_with({{6, "4"}, {7, "50"}, {8, "0.5"}, {5, "0.05"}}));
    const run_result r = run_queima(w.path);
    ASSERT_EQ(r.status, 0) << r.err;
    // 0.05 m / 0.5 m/s / 0.001 s = 100 -> 101 cells of 0.05/101 m.
    const auto out = lines_of(r.out);
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[0].rfind(" delta_grao = ", 0), 0u) << out[0];
    EXPECT_NEAR(std::strtod(out[0].c_str() + 14, nullptr), 0.05 / 101, 1e-15);
    EXPECT_EQ(out[1], " ativacao = 101");
    EXPECT_EQ(out[2], start_line);
    EXPECT_EQ(out[3], depress_line);
    const auto rows = rows_of(table_of(w));
    ASSERT_FALSE(rows.empty());
    for (const row& x : rows) EXPECT_NE(x[6], 0);   // every row a burn row
    // The temporary frames are removed at the end.
    for (const auto& e : fs::directory_iterator(w.path / "temp")) ADD_FAILURE() << "left behind: " << e.path();
}

TEST(EndToEnd, InvalidExpansionEndsEachPhaseWithoutARow) {
    workdir w(example_with({{26, "7 ::"}}));
    const run_result r = run_queima(w.path);
    ASSERT_EQ(r.status, 3) << r.err;   // no row in either phase
    EXPECT_EQ(r.out, std::string(start_line) + "\n" + expansion_error + "\n" + depress_line + "\n" + expansion_error +
                         "\n" + end_lines);
    EXPECT_EQ(lines_of(table_of(w)).size(), 1u);
}

TEST(EndToEnd, InputFailuresLeaveNoOutput) {
    struct {
        const char* name;
        std::string case_text;   // empty: no empuxo.in at all
        std::string in_error;
    } cases[] = {
        {"no pointer file", "", "empuxo.in"},
        {"real not a number", example_with({{5, "abc"}}), "line 5"},
        {"integer with a point", example_with({{6, "2.5"}}), "line 6"},
        {"mode 2 without diameter", example_with({{26, "2"}}), "caso.txt"},
        {"title with a slash", example_with({{1, "'../fora'"}}), "caso.txt"},
    };
    for (const auto& k : cases) {
        workdir w(k.case_text.empty() ? example_case_text() : k.case_text);
        if (k.case_text.empty()) fs::remove(w.path / "empuxo.in");
        const run_result r = run_queima(w.path);
        EXPECT_EQ(r.status, 1) << k.name;
        EXPECT_EQ(lines_of(r.err).size(), 1u) << k.name << ": " << r.err;
        EXPECT_NE(r.err.find(k.in_error), std::string::npos) << k.name << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << k.name;
        EXPECT_TRUE(fs::is_empty(w.path / "output")) << k.name;
    }
}

TEST(EndToEnd, MissingOutputDirectoryNamesTheTable) {
    workdir w(example_case_text());
    fs::remove(w.path / "output");
    const run_result r = run_queima(w.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("./output/Motor exemplo KNSu.txt"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
    // The line says which folder to create, and how to prepare the whole directory.
    EXPECT_NE(r.err.find("; ./output/ is not a folder of the working directory, where every output goes: create it (mkdir output),"
                         " or prepare a whole working directory with scripts/init-workdir DIR\n"),
              std::string::npos)
        << r.err;
}
