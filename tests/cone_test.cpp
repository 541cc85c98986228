// Truncated-cone ports (grain types 8, 9, 10): ordering of the end diameters,
// the regimes and their switch steps, type 9's inner length, type 10's end
// burner and cylindrical part.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "input/case_reader.h"
#include "grain/geometry.h"

namespace {

// Re = 0.05, port radii R1 = 0.04 and R2 = 0.02, L = 0.1: the cone's inverse
// slope 2 L / (D1 - D2) = 0.2 / 0.04 = 5.
case_input cone_case(int32_t grao, double D1 = 0.08, double D2 = 0.04, double Lc = 0) {
    case_input c;
    c.grao = grao;
    c.De = 0.1;
    c.Di = 0.0;
    c.L = 0.1;
    c.D1 = D1;
    c.D2 = D2;
    c.Lc = Lc;
    c.dt = 1.0;
    return c;
}

grain_geometry init_of(case_input& c) {
    grain_geometry g;
    EXPECT_TRUE(init_geometry(g, c).ok);
    return g;
}

// One step with dt = 1, so dx = r.
void step(grain_geometry& g, double dx, int32_t j) {
    EXPECT_EQ(advance(g, dx, 1.0, j), advance_outcome::ok);
}

void expect_close(double got, double want) { EXPECT_NEAR(got, want, 1e-13 * std::fabs(want)); }

bool burned_out_quietly(const grain_geometry& g, std::string& printed) {
    const burnout_test b = burned_out(g);
    printed = b.line != nullptr ? std::string(" ") + b.line + "\n" : std::string();
    return b.out;
}

}  // namespace

TEST(Cone, DiametersAreOrderedAndWrittenBack) {
    for (int32_t grao : {8, 9, 10}) {
        SCOPED_TRACE(grao);
        case_input c = cone_case(grao, 0.04, 0.08);
        const grain_geometry g = init_of(c);
        EXPECT_EQ(g.R1, 0.04);
        EXPECT_EQ(g.R2, 0.02);
        EXPECT_EQ(c.D1, 0.08);
        EXPECT_EQ(c.D2, 0.04);
        EXPECT_EQ(g.D1, 0.08);
        EXPECT_EQ(g.D2, 0.04);
        EXPECT_EQ(g.hc, 0.0);
        // V0 = pi L / 3 ((R1 + R2) R1 + R2^2) = 0.1 pi / 3 (0.06 * 0.04 + 0.0004) = 0.1 pi / 3 * 0.0028.
        expect_close(g.V0, 0.1 * pi / 3 * 0.0028);
        EXPECT_EQ(g.Vc, g.V0);
        EXPECT_EQ(g.Ab, pi_4 * 0.1 * 0.1);
    }
    // Other types leave the case's diameters as given.
    case_input c = cone_case(2, 0.04, 0.08);
    const grain_geometry g = init_of(c);
    EXPECT_EQ(c.D1, 0.04);
    EXPECT_EQ(c.D2, 0.08);
    EXPECT_EQ(g.R1, 0.0);
    EXPECT_EQ(g.R2, 0.0);
}

// Equal diameters: a cylindrical port of radius R, Ab = 2 pi R L, Vc = pi R^2 L,
// until R passes Re; then nothing burns and the console says so.
TEST(Cone, Type8WithEqualDiametersIsACylinder) {
    case_input c = cone_case(8, 0.06, 0.06);
    grain_geometry g = init_of(c);
    step(g, 0.01, 1);   // R = 0.04
    expect_close(g.Ab, 2 * pi * 0.04 * 0.1);
    expect_close(g.Vc, pi * 0.0016 * 0.1);
    std::string printed;
    EXPECT_FALSE(burned_out_quietly(g, printed));
    step(g, 0.01, 2);   // R = 0.05 = Re: still inside
    expect_close(g.Ab, 2 * pi * 0.05 * 0.1);
    step(g, 0.001, 3);  // R = 0.051 > Re
    EXPECT_EQ(g.Ab, 0.0);
    expect_close(g.Vc, 0.1 * pi * 0.0025);
    EXPECT_TRUE(burned_out_quietly(g, printed));
    EXPECT_EQ(printed, " Ab = 0\n");
}

// Type 8 tests the radii after this step's growth: the step in which R1
// passes Re is already a step of the second regime.
TEST(Cone, Type8SwitchesRegimeInTheSameStep) {
    case_input c = cone_case(8);
    grain_geometry g = init_of(c);
    step(g, 0.005, 1);   // R1 = 0.045, R2 = 0.025
    // Ab = pi (0.07) sqrt(0.02^2 + 0.1^2); Vc = (0.07 * 0.045 + 0.025^2) pi 0.1 / 3 = 0.003775 * 0.1 pi / 3.
    expect_close(g.Ab, pi * 0.07 * std::sqrt(0.0104));
    expect_close(g.Vc, 0.003775 * 0.1 * pi / 3);
    step(g, 0.015, 2);   // R1 = 0.06 > Re, R2 = 0.04
    // hc = 5 (0.05 - 0.04) = 0.05; Ab = pi (0.04 + 0.05) sqrt(0.01^2 + 0.05^2);
    // Vc = (0.09 * 0.05 + 0.0016) pi 0.05 / 3 + (0.1 - 0.05) pi 0.0025.
    expect_close(g.hc, 0.05);
    expect_close(g.Ab, pi * 0.09 * std::sqrt(0.0026));
    expect_close(g.Vc, 0.0061 * 0.05 * pi / 3 + 0.05 * pi * 0.0025);
}

// Type 9 tests the radii of the start of the step: the step in which R1
// passes Re is still computed in the first regime; the next one takes hc from
// the wall distance once, after which hc follows its own update.
TEST(Cone, Type9SwitchesOneStepLaterAndTakesHcOnce) {
    case_input c = cone_case(9);
    grain_geometry g = init_of(c);

    // Step 1, dx = 0.02: s = 0.5 * 0.02 * 0.04 / 0.1 = 0.004, a = 0.024, b = 0.036,
    // R2' = 0.044, R1' = 0.056 (> Re), Lr = 0.1 - 0.04 = 0.06.
    // Ab = pi [(0.0025 - 0.000576) + (0.0025 - 0.001296) + sqrt(0.0036 + 0.000144) * 0.1]
    // Vc = pi [(0.005 - 0.0016 - 0.0004) 0.02 + 0.04 * 0.0025]
    //      - (0.02 pi / 3) [0.076 * 0.036 + 0.044 * 0.024 + 0.0004 + 0.0016]
    //      + (0.06 pi / 3) [0.1 * 0.056 + 0.044^2]
    //    = 0.00016 pi - (0.02 pi / 3) 0.005792 + 0.02 pi * 0.007536.
    step(g, 0.02, 1);
    expect_close(g.Ab, pi * (0.003128 + 0.1 * std::sqrt(0.003744)));
    expect_close(g.Vc, 0.00016 * pi - 0.02 * pi / 3 * 0.005792 + 0.02 * pi * 0.007536);
    expect_close(g.R1, 0.056);
    expect_close(g.R2, 0.044);
    EXPECT_FALSE(g.hc_set);

    // Step 2, dx = 0.001, second regime: hc = 5 (0.05 - 0.044) = 0.03 first;
    // s = 0.0002, a = 0.0442, R2' = 0.0452, hd = 0.029;
    // Ab = pi [(0.0025 - 0.0442^2) + sqrt(0.0048^2 + 0.029^2) * 0.0952];
    // hc = 0.029 - 0.001 * 0.029 / 0.0452 = 0.028358407079646.
    step(g, 0.001, 2);
    EXPECT_TRUE(g.hc_set);
    expect_close(g.Ab, 0.010507753613627942);
    expect_close(g.hc, 0.028358407079646018);
    expect_close(g.R2, 0.0452);
    expect_close(g.R1, 0.056);

    // Step 3, dx = 0.001: hc is not taken from the wall again (that would be
    // 5 (0.05 - 0.0452) = 0.024): hd = 0.027358407079646, R2' = 0.0464,
    // hc = hd - 0.001 hd / 0.0464 = 0.026768786237412.
    step(g, 0.001, 3);
    expect_close(g.hc, 0.026768786237412266);
}

// Type 10: the same one-step delay; the cylindrical part of length Lc adds its
// port surface and end face while x <= Lc, then its full port.
TEST(Cone, Type10RegimesAndCylindricalPart) {
    // Step 1, dx = 0.02: s = 0.004, b = 0.036, R1' = 0.056 (> Re), R2' = 0.04,
    // Lr = 0.08; cone: Ab = pi [(0.0025 - 0.001296) + sqrt(0.0064 + 0.000256) * 0.096],
    // Vc = pi (0.02 * 0.0025 + 0.02 * 0.0009) + (0.08 pi / 3) (0.096 * 0.056 + 0.0016)
    //      - (0.02 pi / 3) (0.076 * 0.036 + 0.0016).
    const double Ab_cone = pi * (0.001204 + 0.096 * std::sqrt(0.006656));
    const double Vc_cone = 0.000068 * pi + 0.08 / 3 * 0.006976 * pi - 0.02 / 3 * 0.004336 * pi;
    struct part {
        double Lc, dAb, dVc;
    };
    const part parts[] = {
        {0.0, 0.0, 0.0},   // Lc = 0 adds nothing once x > 0
        // x = 0.02 <= Lc: (pi 0.04 + 2 pi 0.02) 0.04 = 0.0032 pi; pi 0.02 * 0.0016.
        {0.05, 0.0032 * pi, 0.000032 * pi},
        // x > Lc: 2 pi 0.04 * 0.01 = 0.0008 pi; pi 0.0016 * 0.01.
        {0.01, 0.0008 * pi, 0.000016 * pi},
    };
    for (const part& p : parts) {
        SCOPED_TRACE(p.Lc);
        case_input c = cone_case(10, 0.08, 0.04, p.Lc);
        grain_geometry g = init_of(c);
        step(g, 0.02, 1);
        expect_close(g.Ab, Ab_cone + p.dAb);
        expect_close(g.Vc, Vc_cone + p.dVc);
        expect_close(g.R1, 0.056);
        expect_close(g.R2, 0.04);
    }

    // Lc = 0 on to burn-out. Step 2, dx = 0.001, large end at the wall:
    // R2' = 0.041, hc = 5 (0.05 - 0.041) = 0.045,
    // Ab = pi (0.091) sqrt(0.009^2 + 0.045^2),
    // Vc = (0.045 pi / 3) (0.091 * 0.05 + 0.041^2) + (0.1 - 0.045) pi 0.0025.
    case_input c = cone_case(10);
    grain_geometry g = init_of(c);
    step(g, 0.02, 1);
    step(g, 0.001, 2);
    expect_close(g.hc, 0.045);
    expect_close(g.Ab, pi * 0.091 * std::sqrt(0.002106));
    expect_close(g.Vc, 0.045 * pi / 3 * 0.006231 + 0.055 * pi * 0.0025);
    std::string printed;
    EXPECT_FALSE(burned_out_quietly(g, printed));
    step(g, 0.01, 3);   // R2' = 0.051: tested at the start of the next step
    EXPECT_GT(g.Ab, 0.0);
    step(g, 0.001, 4);  // the cone has burned out to the wall, x > Lc
    EXPECT_EQ(g.Ab, 0.0);
    expect_close(g.Vc, 0.1 * pi * 0.0025);
    expect_close(g.R2, 0.051);   // not updated any more
    EXPECT_TRUE(burned_out_quietly(g, printed));
    EXPECT_EQ(printed, " Ab = 0\n");

    // With Lc = 0.1 the cylinder's end face still burns after the cone:
    // Ab = pi Re^2, Vc = (L + x) pi Re^2 with x = 0.032.
    case_input c2 = cone_case(10, 0.08, 0.04, 0.1);
    grain_geometry g2 = init_of(c2);
    step(g2, 0.02, 1);
    step(g2, 0.001, 2);
    step(g2, 0.01, 3);
    step(g2, 0.001, 4);
    expect_close(g2.Ab, pi * 0.0025);
    expect_close(g2.Vc, 0.132 * pi * 0.0025);
}

// A diameter not positive: an end burner of radius Re that never burns out.
TEST(Cone, Type10WithoutPortIsAnEndBurner) {
    for (double D1 : {0.0, -0.01}) {
        SCOPED_TRACE(D1);
        case_input c = cone_case(10, D1, 0.03);
        grain_geometry g = init_of(c);
        EXPECT_LE(g.D2, 0.0);   // the non-positive one is the smaller after ordering
        std::string printed;
        for (int32_t j = 1; j <= 50; ++j) {
            step(g, 0.01, j);
            EXPECT_FALSE(burned_out_quietly(g, printed));
        }
        // Ab = pi Re^2 = 0.0025 pi; Vc = x pi Re^2 with x = 0.5.
        expect_close(g.Ab, 0.0025 * pi);
        expect_close(g.Vc, 0.5 * 0.0025 * pi);
        EXPECT_EQ(printed, "");
    }
}

// Equal diameters give s = 0: types 9 and 10 then burn a cylinder port whose
// end faces do not move its radius.
TEST(Cone, EqualDiametersHaveNoFaceShift) {
    case_input c = cone_case(9, 0.04, 0.04);
    grain_geometry g = init_of(c);
    step(g, 0.01, 1);
    // a = b = 0.02, R1' = R2' = 0.03, Lr = 0.08:
    // Ab = pi [2 (0.0025 - 0.0004) + 0.08 * 0.06] = pi * 0.009.
    expect_close(g.Ab, pi * 0.009);
    expect_close(g.R1, 0.03);
    expect_close(g.R2, 0.03);
}
