// Burning surface, free volume and burn-out tests of the simple grain types.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "input/case_reader.h"
#include "grain/geometry.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

case_input tube_case(int32_t grao) {
    // Re = 0.05, Ri = 0.01, L = 0.2 (m).
    case_input c;
    c.grao = grao;
    c.De = 0.1;
    c.Di = 0.02;
    c.L = 0.2;
    c.tol = 1.0;
    c.dt = 0.001;
    return c;
}

grain_geometry init_of(case_input c) {
    grain_geometry g;
    EXPECT_TRUE(init_geometry(g, c).ok);
    return g;
}

// One step with dx = dt * r = 1 * 0.005.
grain_geometry after_step(int32_t grao) {
    grain_geometry g = init_of(tube_case(grao));
    EXPECT_EQ(advance(g, 0.005, 1.0, 1), advance_outcome::ok);
    return g;
}

// Runs burned_out and returns the console line it asks for.
bool burned_out_printing(const grain_geometry& g, std::string& printed) {
    const burnout_test b = burned_out(g);
    printed = b.line != nullptr ? std::string(" ") + b.line + "\n" : std::string();
    return b.out;
}

}  // namespace

TEST(Geometry, InitialValues) {
    // V0 = pi/4 * Di^2 * L = pi/4 * 0.0004 * 0.2 = 2e-5 pi; Ab0 = pi/4 * De^2 = 0.0025 pi.
    const grain_geometry g3 = init_of(tube_case(3));
    EXPECT_DOUBLE_EQ(g3.V0, 2e-5 * pi);
    EXPECT_DOUBLE_EQ(g3.Ab0, 0.0025 * pi);
    EXPECT_EQ(g3.Ab, g3.Ab0);
    EXPECT_EQ(g3.Vc, g3.V0);
    EXPECT_EQ(g3.x, 0.0);
    EXPECT_DOUBLE_EQ(g3.x_lim, 0.02);   // (0.1 - 0.02) * 0.25: half the web
    EXPECT_EQ(g3.R1, 0.0);
    EXPECT_EQ(g3.R2, 0.0);
    // Type 2 starts with its core surface: 2 pi * Ri * L = 2 pi * 0.01 * 0.2 = 0.004 pi.
    const grain_geometry g2 = init_of(tube_case(2));
    EXPECT_DOUBLE_EQ(g2.Ab0, 0.004 * pi);
    EXPECT_DOUBLE_EQ(g2.x_lim, 0.04);   // Re - Ri
    EXPECT_EQ(init_of(tube_case(1)).x_lim, 0.2);
    EXPECT_EQ(init_of(tube_case(11)).x_lim, 0.2);
    EXPECT_EQ(init_of(tube_case(12)).x_lim, 0.2);
}

// Ab and Vc after x = 0.005 with Re = 0.05, Ri = 0.01, L = 0.2, V0 = 2e-5 pi:
// Ri + x = 0.015, Re - x = 0.045, L - 2x = 0.19, (Ri + x)^2 - Ri^2 = 0.000125.
struct simple_case {
    int32_t grao;
    double Ab;
    double Vc;
};

TEST(Geometry, SimpleTypesAgainstHandCalculation) {
    const simple_case cases[] = {
        // 1: Ab = Ab0 = 0.0025 pi; Vc = 2e-5 pi + 0.005 * 0.0025 pi = 3.25e-5 pi.
        {1, 0.0025 * pi, 3.25e-5 * pi},
        // 2: Ab = 2 pi * 0.2 * 0.015 = 0.006 pi; Vc = 2e-5 pi + 0.2 pi * 0.000125 = 4.5e-5 pi.
        {2, 0.006 * pi, 4.5e-5 * pi},
        // 3: Ab = 2 pi [(0.19 - 0.015) 0.015 + 0.045 * 0.19 + 0.045^2]
        //       = 2 pi [0.002625 + 0.00855 + 0.002025] = 0.0264 pi;
        //    Vc = 2e-5 pi + 0.2 pi (0.0025 - 0.002025 + 0.000225) + 0.01 pi (0.002025 - 0.000225)
        //       = (2e-5 + 1.4e-4 + 1.8e-5) pi = 1.78e-4 pi.
        {3, 0.0264 * pi, 1.78e-4 * pi},
        // 5: Ab = 2 pi [0.19 * 0.045 + 0.045^2] = 2 pi * 0.010575 = 0.02115 pi;
        //    Vc = 2e-5 pi + 0.01 pi * 0.002025 + 0.2 pi (0.0025 - 0.002025)
        //       = (2e-5 + 2.025e-5 + 9.5e-5) pi = 1.3525e-4 pi.
        {5, 0.02115 * pi, 1.3525e-4 * pi},
        // 6: Ab = 2 pi [(0.19 - 0.015) 0.015 + 0.0025] = 2 pi * 0.005125 = 0.01025 pi;
        //    Vc = 2e-5 pi + (0.01 pi + 0.19 pi) 0.000125 = 4.5e-5 pi (core only).
        {6, 0.01025 * pi, 4.5e-5 * pi},
        // 7: Ab = pi (0.0025 - 0.000225) + 2 pi * 0.015 * 0.195 = (0.002275 + 0.00585) pi
        //       = 0.008125 pi; Vc = 2e-5 pi + pi * 0.2 * 0.000125 = 4.5e-5 pi.
        {7, 0.008125 * pi, 4.5e-5 * pi},
        // 11: arctan(0.5) = 0.4636476090008061 rad, divided by 90 (not turned into
        //     degrees): 1 - 0.0051516401000090 = 0.9948483598999910;
        //     Ab = 0.2 [0.03 pi * 0.9948483598999910 + 2 * 0.035] = 0.032752449793386;
        //     Vc = 2e-5 pi + pi * 0.205 * 0.000125 = 4.5625e-5 pi.
        {11, 0.032752449793386, 4.5625e-5 * pi},
    };
    for (const simple_case& k : cases) {
        SCOPED_TRACE("grao " + std::to_string(k.grao));
        const grain_geometry g = after_step(k.grao);
        EXPECT_EQ(g.x, 0.005);
        EXPECT_NEAR(g.Ab, k.Ab, 1e-13 * k.Ab);
        EXPECT_NEAR(g.Vc, k.Vc, 1e-13 * k.Vc);
    }
}

// The volume of type 3 holds +(Ri + x)^2 without -Ri^2: at x = 0 it is 2 V0.
TEST(Geometry, Type3VolumeIsTwiceV0AtZeroBurn) {
    grain_geometry g = init_of(tube_case(3));
    advance(g, 0.0, 1.0, 1);
    EXPECT_NEAR(g.Vc, 2 * g.V0, 1e-15 * g.V0);
}

TEST(Geometry, EndBurnerWithoutCore) {
    // Di = 0: V0 = 0 and Vc = x * pi/4 * De^2 = 0.03 * 0.0025 pi = 7.5e-5 pi.
    case_input c = tube_case(1);
    c.Di = 0;
    grain_geometry g = init_of(c);
    EXPECT_EQ(g.V0, 0.0);
    advance(g, 0.03, 1.0, 1);
    EXPECT_NEAR(g.Vc, 7.5e-5 * pi, 1e-13 * 7.5e-5 * pi);
    EXPECT_EQ(g.Ab, g.Ab0);
}

TEST(Geometry, TypeOutsideCatalogueKeepsInitialValues) {
    for (int32_t grao : {0, 12, -3}) {
        SCOPED_TRACE(grao);
        grain_geometry g = init_of(tube_case(grao));
            for (int32_t j = 1; j <= 3; ++j) EXPECT_EQ(advance(g, 0.07, 1.0, j), advance_outcome::ok);
        EXPECT_EQ(g.Ab, g.Ab0);
        EXPECT_EQ(g.Vc, g.V0);
        EXPECT_DOUBLE_EQ(g.x, 0.21);
        EXPECT_TRUE(burned_out(g).out);   // x > L
    }
}

// x is the running sum of dt * r.
TEST(Geometry, AdvanceAddsDtTimesRate) {
    grain_geometry g = init_of(tube_case(1));
    advance(g, 3.0, 0.5, 1);
    advance(g, 0.25, 2.0, 2);
    EXPECT_EQ(g.x, 2.0);
}

struct limit_case {
    const char* what;
    int32_t grao;
    double L;
    double x;
    double Ab;
    bool ends;
    const char* printed;
};

TEST(Geometry, BurnOutTestsAtAndAroundTheirLimits) {
    // Dimensions exact in binary: Re = 0.5, Ri = 0.25, web Re - Ri = 0.25,
    // half web (De - Di) * 0.25 = 0.125.
    auto above = [](double v) { return std::nextafter(v, inf); };
    auto below = [](double v) { return std::nextafter(v, -inf); };
    const limit_case cases[] = {
        // Strict x > x_lim: the limit itself continues.
        {"1 at L", 1, 2.0, 2.0, 1, false, ""},
        {"1 beyond L", 1, 2.0, above(2.0), 1, true, ""},
        {"2 at web", 2, 2.0, 0.25, 1, false, ""},
        {"2 beyond web", 2, 2.0, above(0.25), 1, true, ""},
        {"3 at half web", 3, 2.0, 0.125, 1, false, ""},
        {"3 beyond half web", 3, 2.0, above(0.125), 1, true, ""},
        {"4 at L", 4, 2.0, 2.0, 1, false, ""},
        {"4 beyond L", 4, 2.0, above(2.0), 1, true, ""},
        {"11 at L", 11, 2.0, 2.0, 1, false, ""},
        {"11 beyond L", 11, 2.0, above(2.0), 1, true, ""},
        {"12 at L", 12, 2.0, 2.0, 1, false, ""},
        {"12 beyond L", 12, 2.0, above(2.0), 1, true, ""},
        // Type 5: tol (1.0) > Ab, strict.
        {"5 Ab = tol", 5, 2.0, 0.0, 1.0, false, ""},
        {"5 Ab below tol", 5, 2.0, 0.0, below(1.0), true, ""},
        {"5 negative Ab", 5, 2.0, 0.0, -2.0, true, ""},
        // Types 6 and 7: non-strict, the web tested first.
        {"6 at web", 6, 2.0, 0.25, 1, true, " x > (Re-Ri)\n"},
        {"6 short of web", 6, 2.0, below(0.25), 1, false, ""},
        {"6 at L/2", 6, 0.25, 0.125, 1, true, " x > L/2\n"},
        {"6 short of L/2", 6, 0.25, below(0.125), 1, false, ""},
        {"6 both limits", 6, 0.25, 0.3, 1, true, " x > (Re-Ri)\n"},
        {"7 at web", 7, 2.0, 0.25, 1, true, " x > (Re-Ri)\n"},
        {"7 short of web", 7, 2.0, below(0.25), 1, false, ""},
        {"7 at L", 7, 0.125, 0.125, 1, true, ""},
        {"7 short of L", 7, 0.125, below(0.125), 1, false, ""},
        {"7 both limits", 7, 0.125, 0.3, 1, true, " x > (Re-Ri)\n"},
        // Cones: 1e-14 as a single-precision value (9.9999998245e-15) > Ab, strict.
        {"8 Ab at threshold", 8, 2.0, 0.0, tiny_Ab_cone, false, ""},
        {"8 Ab below threshold", 8, 2.0, 0.0, below(tiny_Ab_cone), true, " Ab = 0\n"},
        // Between the widened single and the double 1e-14: not yet burned out.
        {"9 Ab between", 9, 2.0, 0.0, 9.9999999e-15, false, ""},
        {"10 Ab zero", 10, 2.0, 0.0, 0.0, true, " Ab = 0\n"},
    };
    for (const limit_case& k : cases) {
        SCOPED_TRACE(k.what);
        case_input c;
        c.grao = k.grao;
        c.De = 1.0;
        c.Di = 0.5;
        c.L = k.L;
        c.tol = 1.0;
        c.dt = 1.0;
        c.v_ativ = 1.0;
        grain_geometry g;
        init_geometry(g, c);
        g.x = k.x;
        g.Ab = k.Ab;
        std::string printed;
        EXPECT_EQ(burned_out_printing(g, printed), k.ends);
        EXPECT_EQ(printed, k.printed);
    }
}
