// queima-eng's flight formats: the motor around the grain, the XML engine
// file .rse with the mass and the centre of gravity at each point, and the
// files of RocketPy's SolidMotor. The grain's unburned solid is checked
// against hand-worked volumes first.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "grain/unburned.h"
#include "support/test_support.h"

#ifdef QUEIMA_HAVE_EXPAT
#include <expat.h>
#endif
#ifdef QUEIMA_HAVE_JSON
#include <nlohmann/json.hpp>
#endif

namespace {

const std::string eng_exe = QUEIMA_ENG_EXE;
constexpr double pi = 3.141592653589793;

run_result run_eng(const fs::path& cwd, const std::vector<std::string>& args) { return run_program(eng_exe, cwd, args); }

// ---- the unburned solid ----------------------------------------------------

struct solid_case {
    const char* what;
    grain_shape g;
    double x;
    double volume;   // worked by hand
    double centre;   // m from the forward face
};

TEST(Unburned, WorkedVolumesAndCentres) {
    const double De = 0.038, Di = 0.012, L = 0.2;
    const solid_case cases[] = {
        // Tube burning at its core: radii 0.006 + x .. 0.019, the whole length.
        {"type 2 at x = 4 mm", {2, L, De, Di}, 0.004, pi * (0.019 * 0.019 - 0.010 * 0.010) * 0.2, 0.1},
        // End burner: the aft face recedes, the solid shrinks toward the forward face.
        {"type 1 at x = 50 mm", {1, L, De, 0}, 0.05, pi * 0.019 * 0.019 * 0.15, 0.075},
        // Core and both ends: 4 segments of 50 mm, 3 mm apart; each 50 - 2x long.
        {"type 6, 4 segments, x = 5 mm", {6, L, De, Di, 0, 0, 4, 0.003}, 0.005,
         4 * pi * (0.019 * 0.019 - 0.011 * 0.011) * 0.04, 0.5 * (0.2 + 3 * 0.003)},
        // Core and aft end: 200 - x long from the forward face.
        {"type 7 at x = 10 mm", {7, L, De, Di}, 0.01, pi * (0.019 * 0.019 - 0.016 * 0.016) * 0.19, 0.095},
        // Every surface: radii 0.006 + x .. 0.019 - x, length L - 2x.
        {"type 3 at x = 2 mm", {3, L, De, Di}, 0.002, pi * (0.017 * 0.017 - 0.008 * 0.008) * 0.196, 0.1},
        // Web gone: nothing left.
        {"type 2 burned out", {2, L, De, Di}, 0.0131, 0, 0.1},
        // A cylindrical "cone" (D1 = D2 = Di) is the type-2 tube.
        {"type 8, equal ends", {8, L, De, 0, Di, Di}, 0.004, pi * (0.019 * 0.019 - 0.010 * 0.010) * 0.2, 0.1},
    };
    for (const solid_case& c : cases) {
        const unburned_propellant u = unburned(c.g, c.x);
        ASSERT_TRUE(u.known) << c.what;
        EXPECT_NEAR(u.volume, c.volume, 1e-9 * 0.0003 + 1e-6 * c.volume) << c.what;
        if (c.volume > 0) {
            EXPECT_NEAR(u.centre, c.centre, 1e-9) << c.what;
        }
    }
    // A cone widening toward the nozzle keeps more propellant forward.
    const unburned_propellant cone = unburned({8, L, De, 0, 0.03, 0.015}, 0);
    EXPECT_LT(cone.centre, 0.1);
    EXPECT_FALSE(unburned({4, L, De, Di}, 0).known);
    EXPECT_FALSE(unburned({11, L, De, Di}, 0).known);
}

// ---- the .rse read back ----------------------------------------------------

struct rse_point {
    double t, f, m, cg;
};
struct rse_file {
    bool parsed = false;
    std::string error;
    std::vector<std::string> path;                 // elements, in order of opening
    std::map<std::string, std::string> engine;     // the engine element's attributes
    std::vector<rse_point> points;
};

#ifdef QUEIMA_HAVE_EXPAT
void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** atts) {
    rse_file& f = *static_cast<rse_file*>(data);
    f.path.push_back(name);
    std::map<std::string, std::string> a;
    for (int k = 0; atts[k] != nullptr; k += 2) a[atts[k]] = atts[k + 1];
    if (std::string(name) == "engine") f.engine = a;
    if (std::string(name) == "eng-data")
        f.points.push_back({std::stod(a.at("t")), std::stod(a.at("f")), std::stod(a.at("m")), std::stod(a.at("cg"))});
}
void XMLCALL on_end(void*, const XML_Char*) {}

rse_file parse_rse(const std::string& text) {
    rse_file f;
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_SetUserData(p, &f);
    XML_SetElementHandler(p, on_start, on_end);
    f.parsed = XML_Parse(p, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
    if (!f.parsed) f.error = XML_ErrorString(XML_GetErrorCode(p));
    XML_ParserFree(p);
    return f;
}
#endif

double eng_impulse(const std::string& eng_text) {
    double I = 0, t0 = 0, F0 = 0;
    bool header = false;
    for (const std::string& line : lines_of(eng_text)) {
        if (line.empty() || line[0] == ';') continue;
        if (!header) {
            header = true;
            continue;
        }
        char* end = nullptr;
        const double t = std::strtod(line.c_str(), &end);
        const double F = std::strtod(end, nullptr);
        I += 0.5 * (F0 + F) * (t - t0);
        t0 = t;
        F0 = F;
    }
    return I;
}

template <class P>
double points_impulse(const std::vector<P>& pts) {
    double I = 0;
    for (std::size_t k = 1; k < pts.size(); ++k) I += 0.5 * (pts[k - 1].f + pts[k].f) * (pts[k].t - pts[k - 1].t);
    return I;
}

const std::string example_table = "output/Motor exemplo KNSu.txt";

TEST(Rse, ExampleParsesWithEveryAttributeAndItsMassFalls) {
#ifndef QUEIMA_HAVE_EXPAT
    GTEST_SKIP() << "no expat here";
#else
    workdir w(example_case_text());
    ASSERT_EQ(run_queima(w.path).status, 0);
    const run_result r = run_eng(w.path, {"--format", "rse", "--dry-mass-kg", "0.25", "--length-mm", "240",
                                          "--delays", "3-5-7", example_table});
    ASSERT_EQ(r.status, 0) << r.err;
    const rse_file f = parse_rse(read_text(w.path / "output" / "Motor exemplo KNSu.rse"));
    ASSERT_TRUE(f.parsed) << f.error;
    ASSERT_GE(f.path.size(), 4u);
    EXPECT_EQ(f.path[0], "engine-database");
    EXPECT_EQ(f.path[1], "engine-list");
    EXPECT_EQ(f.path[2], "engine");
    const std::set<std::string> names = {"mfg", "code", "Type", "dia", "len", "initWt", "propWt", "delays",
                                         "burn-time", "avgThrust", "peakThrust", "Itot", "throatDia", "exitDia",
                                         "massFrac", "auto-calc-mass", "auto-calc-cg"};
    std::set<std::string> got;
    for (const auto& [k, v] : f.engine) got.insert(k);
    EXPECT_EQ(got, names);
    EXPECT_EQ(f.engine.at("Type"), "single-use");
    EXPECT_EQ(f.engine.at("delays"), "3,5,7");
    EXPECT_EQ(f.engine.at("auto-calc-mass"), "0");
    EXPECT_EQ(f.engine.at("auto-calc-cg"), "0");
    EXPECT_EQ(f.engine.at("dia"), "38");
    EXPECT_EQ(f.engine.at("len"), "240");
    EXPECT_EQ(f.engine.at("throatDia"), "8");
    // pi/4 (0.038^2 - 0.012^2) 0.2 m x 1800 kg/m3 = 367.566 g; with 250 g of motor.
    EXPECT_EQ(f.engine.at("propWt"), "367.566");
    EXPECT_EQ(f.engine.at("initWt"), "617.566");
    EXPECT_NEAR(std::stod(f.engine.at("massFrac")), 367.566 / 617.566 * 100, 1e-3);

    // From the loaded motor to the empty one, never rising.
    ASSERT_GE(f.points.size(), 3u);
    EXPECT_EQ(f.points.front().t, 0);
    EXPECT_DOUBLE_EQ(f.points.front().m, 617.566);
    EXPECT_NEAR(f.points.back().m, 250, 1e-9);
    for (std::size_t k = 1; k < f.points.size(); ++k) EXPECT_LE(f.points[k].m, f.points[k - 1].m) << k;
    // The tube burns at its core only: the centre stays at the motor's middle.
    for (const rse_point& p : f.points) EXPECT_NEAR(p.cg, 120, 1e-3);

    // Its points carry the impulse of the .eng file.
    const run_result e = run_eng(w.path, {"-o", "-", example_table});
    ASSERT_EQ(e.status, 0);
    EXPECT_NEAR(points_impulse(f.points), eng_impulse(e.out), 1e-3);
    EXPECT_NEAR(std::stod(f.engine.at("Itot")), eng_impulse(e.out), 1e-3);
#endif
}

// A BATES-like stack (4 segments of core-and-ends grain): the centre of
// gravity of the propellant stays inside the grain's span; with the empty
// motor's centre forward of the grain, the motor's centre moves forward as
// the grain burns away.
TEST(Rse, SegmentedCentreStaysInTheGrainAndThinningKeepsMassAndCentre) {
#ifndef QUEIMA_HAVE_EXPAT
    GTEST_SKIP() << "no expat here";
#else
    workdir w(read_text(fs::path(QUEIMA_SOURCE_DIR) / "examples" / "motor_segmentado" / "casos" / "motor_segmentado.txt"));
    ASSERT_EQ(run_queima(w.path).status, 0);
    const std::string table = "output/Motor segmentado KNSu.txt";
    // No empty motor: the centre is the propellant's own.
    run_result r = run_eng(w.path, {"-o", "-", "--format", "rse", "--length-mm", "300", table});
    ASSERT_EQ(r.status, 0) << r.err;
    rse_file f = parse_rse(r.out);
    ASSERT_TRUE(f.parsed) << f.error;
    const double offset = (300 - 209) / 2.0;   // the 209 mm stack centred
    for (const rse_point& p : f.points)
        if (p.m > 0) {
            EXPECT_GE(p.cg, offset);
            EXPECT_LE(p.cg, offset + 209);
        }

    r = run_eng(w.path, {"-o", "-", "--format", "rse", "--length-mm", "300", "--dry-mass-kg", "0.4",
                         "--dry-cg-mm", "100", table});
    ASSERT_EQ(r.status, 0) << r.err;
    const rse_file full = parse_rse(r.out);
    for (std::size_t k = 1; k < full.points.size(); ++k) EXPECT_LE(full.points[k].cg, full.points[k - 1].cg + 1e-9) << k;
    EXPECT_NEAR(full.points.back().cg, 100, 1e-9);

    // Thinned, each kept point keeps its mass and centre.
    r = run_eng(w.path, {"-o", "-", "--format", "rse", "--length-mm", "300", "--dry-mass-kg", "0.4",
                         "--dry-cg-mm", "100", "--max-points", "20", table});
    ASSERT_EQ(r.status, 0) << r.err;
    const rse_file thin = parse_rse(r.out);
    ASSERT_EQ(thin.points.size(), 21u);   // 20 and the loaded point at t = 0
    for (const rse_point& p : thin.points) {
        bool found = false;
        for (const rse_point& q : full.points)
            if (q.t == p.t) {
                found = true;
                EXPECT_EQ(q.m, p.m);
                EXPECT_EQ(q.cg, p.cg);
            }
        EXPECT_TRUE(found) << p.t;
    }
#endif
}

// An end burner's propellant sits ever more forward; type 4 takes the mass
// by the impulse share and says so.
TEST(Rse, EndBurnerMovesForwardAndActivationFrontUsesTheImpulseShare) {
#ifndef QUEIMA_HAVE_EXPAT
    GTEST_SKIP() << "no expat here";
#else
    {
        // Type 1, a short end burner with a throat that holds its pressure.
        workdir w(example_with({{2, "0.004"}, {4, "0"}, {5, "0.05"}, {6, "1"}}));
        ASSERT_EQ(run_queima(w.path).status, 0);
        const run_result r = run_eng(w.path, {"-o", "-", "--format", "rse", "--force", example_table});
        ASSERT_EQ(r.status, 0) << r.err;
        const rse_file f = parse_rse(r.out);
        ASSERT_TRUE(f.parsed) << f.error;
        EXPECT_NEAR(f.points.front().cg, 25, 1e-9);
        for (std::size_t k = 1; k < f.points.size(); ++k)
            if (f.points[k].m > 0) {
                EXPECT_LE(f.points[k].cg, f.points[k - 1].cg) << k;
            }
        EXPECT_LT(f.points[f.points.size() / 2].cg, 25);
    }
    {
        workdir w(example_with({{6, "4"}}));
        ASSERT_EQ(run_queima(w.path).status, 3);   // not clean: hence --force below
        const run_result r = run_eng(w.path, {"-o", "-", "--format", "rse", "--force", "--dry-mass-kg", "0.1", example_table});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("grain type 4 (activation front)"), std::string::npos) << r.err;
        const rse_file f = parse_rse(r.out);
        ASSERT_TRUE(f.parsed) << f.error;
        EXPECT_NEAR(f.points.back().m, 100, 1e-9);
        for (std::size_t k = 1; k < f.points.size(); ++k) EXPECT_LE(f.points[k].m, f.points[k - 1].m) << k;
    }
#endif
}

// ---- RocketPy ----------------------------------------------------------------

// The names are SolidMotor's parameters as RocketPy's reference gives them
// (docs.rocketpy.org, "SolidMotor Class": rocketpy.SolidMotor(thrust_source,
// dry_mass, dry_inertia, nozzle_radius, grain_number, grain_density,
// grain_outer_radius, grain_initial_inner_radius, grain_initial_height,
// grain_separation, grains_center_of_mass_position,
// center_of_dry_mass_position, nozzle_position=0, burn_time=None,
// throat_radius=0.01, ..., coordinate_system_orientation=
// 'nozzle_to_combustion_chamber'); the CSV is its thrust_source, time in s
// and thrust in N.
TEST(RocketPy, CsvAndJsonOfTheExample) {
    workdir w(example_case_text());
    ASSERT_EQ(run_queima(w.path).status, 0);
    const run_result r = run_eng(w.path, {"--format", "rocketpy", "--dry-mass-kg", "0.25", "--length-mm", "240",
                                          "--dry-cg-mm", "100", example_table});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string csv = read_text(w.path / "output" / "Motor exemplo KNSu_rocketpy.csv");
    struct pt {
        double t, f;
    };
    std::vector<pt> pts;
    for (const std::string& line : lines_of(csv)) {
        if (line.empty()) continue;
        const std::size_t comma = line.find(',');
        ASSERT_NE(comma, std::string::npos) << line;
        ASSERT_EQ(line.find(',', comma + 1), std::string::npos) << line;
        char* end = nullptr;
        const double t = std::strtod(line.c_str(), &end);
        ASSERT_EQ(end, line.c_str() + comma) << "not a number: " << line;   // no header line
        pts.push_back({t, std::strtod(line.c_str() + comma + 1, nullptr)});
    }
    const run_result e = run_eng(w.path, {"-o", "-", example_table});
    EXPECT_NEAR(points_impulse(pts), eng_impulse(e.out), 1e-3);

#ifdef QUEIMA_HAVE_JSON
    const nlohmann::json j = nlohmann::json::parse(read_text(w.path / "output" / "Motor exemplo KNSu_rocketpy.json"));
    std::set<std::string> got;
    for (const auto& [k, v] : j.items()) got.insert(k);
    const std::set<std::string> names = {"dry_mass", "dry_inertia", "nozzle_radius", "throat_radius", "grain_number",
                                         "grain_density", "grain_outer_radius", "grain_initial_inner_radius",
                                         "grain_initial_height", "grain_separation", "grains_center_of_mass_position",
                                         "center_of_dry_mass_position", "nozzle_position", "burn_time",
                                         "coordinate_system_orientation"};
    EXPECT_EQ(got, names);
    // SI units: kg, m, kg/m3, s, from the nozzle outlet toward the chamber.
    EXPECT_DOUBLE_EQ(j["dry_mass"].get<double>(), 0.25);
    EXPECT_NEAR(j["throat_radius"].get<double>(), 0.004, 1e-12);
    EXPECT_NEAR(j["nozzle_radius"].get<double>(), 0.021712 / 2, 1e-6);   // mode 1: the optimum exit at the average pressure
    EXPECT_NE(r.err.find("optimum"), std::string::npos) << r.err;
    EXPECT_EQ(j["grain_number"].get<int>(), 1);
    EXPECT_NEAR(j["grain_density"].get<double>(), 1800, 1e-6);
    EXPECT_NEAR(j["grain_outer_radius"].get<double>(), 0.019, 1e-12);
    EXPECT_NEAR(j["grain_initial_inner_radius"].get<double>(), 0.006, 1e-12);
    EXPECT_NEAR(j["grain_initial_height"].get<double>(), 0.2, 1e-12);
    EXPECT_NEAR(j["grains_center_of_mass_position"].get<double>(), 0.12, 1e-12);
    EXPECT_NEAR(j["center_of_dry_mass_position"].get<double>(), 0.14, 1e-12);
    EXPECT_EQ(j["nozzle_position"].get<double>(), 0);
    EXPECT_NEAR(j["burn_time"].get<double>(), 1.1, 1e-9);
    EXPECT_EQ(j["coordinate_system_orientation"].get<std::string>(), "nozzle_to_combustion_chamber");
    // Thin tube of r = 19 mm, L = 240 mm, 0.25 kg.
    const auto I = j["dry_inertia"].get<std::vector<double>>();
    ASSERT_EQ(I.size(), 3u);
    EXPECT_NEAR(I[0], 0.25 * (0.019 * 0.019 / 2 + 0.24 * 0.24 / 12), 1e-12);
    EXPECT_NEAR(I[2], 0.25 * 0.019 * 0.019, 1e-12);
#endif
}

TEST(RocketPy, OtherGrainsAreSentToTheEngFile) {
    workdir w(example_with({{6, "5"}}));
    ASSERT_EQ(run_queima(w.path).status, 0);
    const run_result r = run_eng(w.path, {"--format", "rocketpy", "--force", example_table});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("GenericMotor"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(w.path / "output" / "Motor exemplo KNSu_rocketpy.json"));
}

// ---- the motor's values ------------------------------------------------------

TEST(Motor, OptionsAndMotorFile) {
    workdir w(example_case_text());
    ASSERT_EQ(run_queima(w.path).status, 0);
    // Without a motor the .eng keeps every byte of before, and a note says
    // which values are the grain's.
    run_result r = run_eng(w.path, {"-o", "-", example_table});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\nH287 38 200 P 0.367566 0.367566 queima\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("the diameter, the length and the loaded mass are the grain's"), std::string::npos) << r.err;
    const std::string before = r.out;

    r = run_eng(w.path, {"-o", "-", "--dry-mass-kg", "0.2", "--total-mass-kg", "0.6", example_table});
    EXPECT_EQ(r.status, 2);   // a wrong command line
    EXPECT_NE(r.err.find("not both"), std::string::npos) << r.err;

    r = run_eng(w.path, {"-o", "-", "--dry-mass-kg", "0.2", example_table});
    EXPECT_NE(r.out.find("\nH287 38 200 P 0.367566 0.567566 queima\n"), std::string::npos) << r.out;

    // motor.txt gives the same values; an option replaces its line.
    write_text(w.path / "motor.txt", "# the casing\ndiameter-mm 44\nlength-mm = 260\ndry-mass-kg 0.3\n");
    r = run_eng(w.path, {"-o", "-", example_table});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nH287 44 260 P 0.367566 0.667566 queima\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("are the grain's"), std::string::npos) << r.err;
    r = run_eng(w.path, {"-o", "-", "--length-mm", "280", "--total-mass-kg", "0.5", example_table});
    EXPECT_NE(r.out.find("\nH287 44 280 P 0.367566 0.5 queima\n"), std::string::npos) << r.out;

    write_text(w.path / "motor.txt", "dry-mass 0.3\n");
    r = run_eng(w.path, {"-o", "-", example_table});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("motor.txt: line 1: unknown key 'dry-mass'"), std::string::npos) << r.err;
    fs::remove(w.path / "motor.txt");
    EXPECT_EQ(run_eng(w.path, {"-o", "-", example_table}).out, before);

    // A grain longer than the motor does not fit.
    r = run_eng(w.path, {"-o", "-", "--format", "rse", "--length-mm", "150", example_table});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("does not fit"), std::string::npos) << r.err;
}

}  // namespace
