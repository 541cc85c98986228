// Nozzle relations and the exit plane of the three expansion modes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "physics/nozzle.h"

namespace {

constexpr double quarter_pi = 0.7853981633974483;

// Values quoted to six significant digits: relative 5e-6 covers the rounding.
void expect_6(double actual, double expected, const char* what) {
    EXPECT_NEAR(actual, expected, 5e-6 * std::fabs(expected)) << what;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expect_same_bits(const exit_state& a, const exit_state& b) {
    EXPECT_TRUE(same_bits(a.M, b.M)) << "M";
    EXPECT_TRUE(same_bits(a.fmt, b.fmt)) << "fmt";
    EXPECT_TRUE(same_bits(a.Ve, b.Ve)) << "Ve";
    EXPECT_TRUE(same_bits(a.Fp, b.Fp)) << "Fp";
    EXPECT_TRUE(same_bits(a.FQML, b.FQML)) << "FQML";
    EXPECT_TRUE(same_bits(a.Fd, b.Fd)) << "Fd";
    EXPECT_TRUE(same_bits(a.Ve_p, b.Ve_p)) << "Ve_p";
    EXPECT_TRUE(same_bits(a.Ve_QML, b.Ve_QML)) << "Ve_QML";
    EXPECT_TRUE(same_bits(a.Ve_total, b.Ve_total)) << "Ve_total";
}

// Reference motor: k = 1.2, Rg = 200 J/(kg K), Tc = 1600 K, Cd = 1,
// Dt = 10 mm, Patm = 1e5 Pa.
constexpr double k = 1.2, Rg = 200, Tc = 1600;

nozzle reference_nozzle(int32_t expansion, double Ds = 0.02) {
    nozzle nz;
    nz.Cd = 1;
    nz.Dt = 0.01;
    nz.At = quarter_pi * nz.Dt * nz.Dt;
    nz.Patm = 1e5;
    nz.Ds = Ds;
    nz.tol = 1e-6;
    nz.expansion = expansion;
    return nz;
}

exit_state at(const nozzle& nz, double p) {
    exit_state s;
    EXPECT_TRUE(exit_plane(nz, p, k, Rg, Tc, s));
    return s;
}

// The thrust parts every mode shares.
void expect_parts_consistent(const exit_state& s) {
    EXPECT_EQ(s.FQML, s.fmt * s.Ve);
    EXPECT_EQ(s.Fd, s.Fp + s.FQML);
    EXPECT_EQ(s.Ve_QML, s.Ve);
    EXPECT_NEAR(s.Ve_p, s.Fp / s.fmt, 1e-12 * std::fabs(s.Ve));
    // Effective exhaust velocity: thrust per unit mass flow.
    EXPECT_NEAR(s.Ve_total, s.Fd / s.fmt, 1e-12 * s.Ve_total);
}

}  // namespace

// Worked values at p = 5e6 Pa (supersonic, M = 3.03213) for each mode.
TEST(ExitPlane, ThroatExitMode0) {
    const nozzle nz = reference_nozzle(0);
    const exit_state s = at(nz, 5e6);
    expect_6(s.M, 3.03213, "M");
    expect_6(s.fmt, 0.450211, "fmt");
    expect_6(s.Ve, 590.839, "Ve");
    expect_6(s.Fp / nz.At + nz.Patm, 2.82237e6, "pt");
    expect_6(s.Fp, 213.814, "Fp");
    expect_6(s.Fd, 479.816, "Fd");
    expect_parts_consistent(s);
}

TEST(ExitPlane, OptimumExpansionMode1) {
    const exit_state s = at(reference_nozzle(1), 5e6);
    expect_6(s.M, 3.03213, "M");
    expect_6(s.fmt, 0.450211, "fmt");
    expect_6(s.Ve, 1356.23, "Ve");
    EXPECT_EQ(s.Fp, 0.0);
    EXPECT_EQ(s.Ve_p, 0.0);
    expect_6(s.Fd, 610.589, "Fd");
    expect_parts_consistent(s);
}

TEST(ExitPlane, KnownExitDiameterMode2) {
    const exit_state s = at(reference_nozzle(2, 0.02), 5e6);
    expect_6(exit_mach(k, (0.02 / 0.01) * (0.02 / 0.01), 1e-6), 2.61945, "Ms");
    expect_6(s.fmt, 0.450211, "fmt");
    expect_6(s.Ve, 1250.05, "Ve");
    const double As = quarter_pi * (0.02 * 0.02);
    expect_6(s.Fp / As + 1e5, 2.17567e5, "ps");
    expect_6(s.Fp, 36.9347, "Fp");
    expect_6(s.Fd, 599.720, "Fd");
    expect_parts_consistent(s);
}

// The exit Mach number's iteration stops on a step below tol. With the
// reference nozzle (area ratio 4) a tol of 1 stops it after one Newton step
// from 1.2, at a Mach number whose area ratio misses 4 by a factor (the
// thrust is then far off); the evaluation says so, and a tol of 1e-3 or one
// where the area ratio is met within 10 % does not.
TEST(ExitPlane, AnUnsettledExitMachNumberIsSaid) {
    const struct {
        double tol;
        bool unsettled;
    } cases[] = {{1e-6, false}, {1e-3, false}, {1, true}};
    for (const auto& c : cases) {
        nozzle nz = reference_nozzle(2, 0.02);
        nz.tol = c.tol;
        const exit_state s = at(nz, 5e6);
        EXPECT_EQ(s.mach_unsettled, c.unsettled) << "tol " << c.tol << ", Ms " << exit_mach(k, 4, c.tol);
    }
    // The other modes and an optimum nozzle have no exit Mach iteration.
    nozzle wide = reference_nozzle(2, 0.05);
    wide.tol = 1;
    EXPECT_FALSE(at(wide, 5e6).mach_unsettled);
    nozzle optimum = reference_nozzle(1);
    optimum.tol = 1;
    EXPECT_FALSE(at(optimum, 5e6).mach_unsettled);
}

// Ds_opt = 0.0265455 m: just above it the nozzle is optimum, just below it
// under-expanded with a positive pressure thrust.
TEST(ExitPlane, OptimumDiameterBracket) {
    const exit_state opt = at(reference_nozzle(1), 5e6);
    const exit_state wider = at(reference_nozzle(2, 0.0265455 * (1 + 1e-5)), 5e6);
    const exit_state narrower = at(reference_nozzle(2, 0.0265455 * (1 - 1e-5)), 5e6);
    expect_same_bits(wider, opt);
    EXPECT_GT(narrower.Fp, 0.0);
    EXPECT_LT(narrower.Ve, opt.Ve);
}

// A nozzle at or beyond the optimum diameter is treated as optimum, bit for
// bit; this includes Ds exactly equal to Ds_opt (formed as the nozzle does).
TEST(ExitPlane, WideNozzleIsExactlyOptimum) {
    const double p = 5e6;
    const exit_state opt = at(reference_nozzle(1), p);
    const double M = opt.M;
    const double Ds_opt = 0.01 * std::sqrt((1 / M) * std::pow((1 + ((k - 1) / 2) * (M * M)) / ((k + 1) / 2),
                                                              (k + 1) / (2 * (k - 1))));
    expect_6(Ds_opt, 0.0265455, "Ds_opt");
    for (double Ds : {Ds_opt, 0.03, 1.0}) {
        SCOPED_TRACE(Ds);
        expect_same_bits(at(reference_nozzle(2, Ds), p), opt);
    }
}

// Subsonic point p = 1.5e5 Pa: unchoked flow leaving at the throat.
TEST(ExitPlane, SubsonicPoint) {
    const exit_state s = at(reference_nozzle(1), 1.5e5);
    expect_6(s.M, 0.836141, "M");
    expect_6(s.fmt, 0.0131540, "fmt");
    expect_6(s.Ve, 500.923, "Ve");
    EXPECT_EQ(s.Ve_total, s.Ve);
    EXPECT_EQ(s.Fd, s.FQML);
}

// Subsonic flow never consults the mode: no pressure thrust in any mode, an
// unknown one included, and the same results.
TEST(ExitPlane, SubsonicIgnoresMode) {
    const exit_state ref = at(reference_nozzle(1), 1.5e5);
    for (int32_t mode : {0, 2, 3, -1}) {
        SCOPED_TRACE(mode);
        const exit_state s = at(reference_nozzle(mode, 0.011), 1.5e5);
        EXPECT_EQ(s.Fp, 0.0);
        EXPECT_EQ(s.Ve_p, 0.0);
        expect_same_bits(s, ref);
    }
}

// Chamber at ambient pressure: nothing flows.
TEST(ExitPlane, AmbientPressureIsRest) {
    const exit_state s = at(reference_nozzle(0), 1e5);
    EXPECT_EQ(s.M, 0.0);
    EXPECT_EQ(s.fmt, 0.0);
    EXPECT_EQ(s.Ve, 0.0);
    EXPECT_EQ(s.Fp, 0.0);
    EXPECT_EQ(s.Ve_p, 0.0);
    EXPECT_EQ(s.Fd, 0.0);
}

// M exactly 1 belongs to the sonic exit, not to the mode branch. With k = 2:
// M^2 = 2 ((p/Patm)^(1/2) - 1), so p/Patm = 2.25 gives sqrt(2.25) = 1.5 and
// M^2 = 2 * 0.5 = 1 exactly. An unknown mode must then still succeed.
TEST(ExitPlane, ExactlySonicUsesThroatExit) {
    nozzle nz = reference_nozzle(7, 0.011);
    const double k2 = 2;
    ASSERT_EQ(mach_from_pressure_ratio(2.25e5, 1e5, k2), 1.0);
    exit_state s;
    ASSERT_TRUE(exit_plane(nz, 2.25e5, k2, Rg, Tc, s));
    EXPECT_EQ(s.M, 1.0);
    EXPECT_EQ(s.fmt, nozzle_mass_flow(nz.Cd, 1.0, nz.At, 2.25e5, k2, Rg, Tc));
    EXPECT_EQ(s.Ve, exit_velocity(1.0, k2, Rg, Tc));
    EXPECT_EQ(s.Fp, 0.0);
    EXPECT_EQ(s.Ve_p, 0.0);
    // Sonic velocity sqrt(2 k Rg Tc/(k+1)) = sqrt(2*2*200*1600/3).
    EXPECT_NEAR(s.Ve, std::sqrt(4.0 * 200 * 1600 / 3), 1e-12 * s.Ve);
}

// Unknown mode with supersonic flow: reported as false, `out` untouched.
TEST(ExitPlane, UnknownModeSupersonicFails) {
    for (int32_t mode : {3, -1, 100}) {
        SCOPED_TRACE(mode);
        exit_state s;
        s.M = 11;
        s.fmt = 12;
        s.Ve = 13;
        s.Fp = 14;
        s.FQML = 15;
        s.Fd = 16;
        s.Ve_p = 17;
        s.Ve_QML = 18;
        s.Ve_total = 19;
        const exit_state before = s;
        EXPECT_FALSE(exit_plane(reference_nozzle(mode), 5e6, k, Rg, Tc, s));
        expect_same_bits(s, before);
    }
}

// Below ambient pressure M is not a number; it takes the choked and
// supersonic sides, so an unknown mode is reported there too.
TEST(ExitPlane, NanMachTakesSupersonicSide) {
    exit_state s;
    EXPECT_FALSE(exit_plane(reference_nozzle(5), 0.5e5, k, Rg, Tc, s));
    ASSERT_TRUE(exit_plane(reference_nozzle(1), 0.5e5, k, Rg, Tc, s));
    EXPECT_TRUE(std::isnan(s.M));
    // Choked flow at M = 1 is a finite number; the velocity is not.
    EXPECT_EQ(s.fmt, nozzle_mass_flow(1, 1.0, reference_nozzle(1).At, 0.5e5, k, Rg, Tc));
    EXPECT_TRUE(std::isnan(s.Ve));
}

// Choked flow in closed form: Cd At p sqrt((k/(Rg Tc)) (2/(k+1))^((k+1)/(k-1))),
// an independent form of the M = 1 mass flow.
TEST(NozzleRelations, ChokedFlowClosedForm) {
    struct gas {
        double k, Rg, Tc, p;
    };
    const double At = quarter_pi * 0.01 * 0.01;
    for (const gas& g : {gas{1.2, 200, 1600, 5e6}, gas{1.05, 203.6, 1553.7, 1e6}, gas{1.4, 287, 300, 2e5}}) {
        SCOPED_TRACE(g.k);
        const double closed =
            0.9 * At * g.p * std::sqrt((g.k / (g.Rg * g.Tc)) * std::pow(2 / (g.k + 1), (g.k + 1) / (g.k - 1)));
        const double flow = nozzle_mass_flow(0.9, 1.0, At, g.p, g.k, g.Rg, g.Tc);
        EXPECT_NEAR(flow, closed, 1e-13 * closed);
    }
    // The worked value of the reference motor.
    expect_6(nozzle_mass_flow(1, 1.0, At, 5e6, k, Rg, Tc), 0.450211, "fmt");
}

// The exit-Mach root satisfies the area ratio; the iteration stops on the
// pass count alone when the tolerance can never be met, or for NaN input.
TEST(ExitMach, RootAndBoundedPasses) {
    const double eps = 4;
    const double Ms = exit_mach(k, eps, 1e-6);
    const double area_ratio =
        (1 / Ms) * std::pow((2 / (k + 1)) * (1 + ((k - 1) / 2) * (Ms * Ms)), (k + 1) / (2 * (k - 1)));
    EXPECT_NEAR(area_ratio, eps, 1e-9);
    EXPECT_GT(Ms, 1.0);  // the supersonic branch
    // tol = 0: |d| < 0 never holds, all 10000 passes run and land on the root.
    EXPECT_NEAR(exit_mach(k, eps, 0), Ms, 1e-9);
    // NaN area ratio or tolerance: returns (NaN) instead of hanging.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(exit_mach(k, nan, 1e-6)));
    EXPECT_NEAR(exit_mach(k, eps, nan), Ms, 1e-9);
}

// Last-bit values of a whole exit-plane evaluation in each mode. Expected
// numbers come from a separate evaluation (Python, IEEE double, the same libm
// pow) with products left to right and squares as products, e.g.
// 1 + ((k-1)/2)*(M*M), and the Newton passes as described for exit_mach.
TEST(ExitPlane, LastBitValues) {
    const double kk = 1.1373, R = 203.61, T = 1553.93;
    nozzle nz;
    nz.Cd = 0.93;
    nz.Dt = 0.0127;
    nz.At = quarter_pi * nz.Dt * nz.Dt;
    nz.Patm = 101325;
    nz.Ds = 0.0211;
    nz.tol = 1e-7;
    exit_state m0, m1, m2, sub;
    nz.expansion = 0;
    ASSERT_TRUE(exit_plane(nz, 3.7e6, kk, R, T, m0));
    nz.expansion = 1;
    ASSERT_TRUE(exit_plane(nz, 3.7e6, kk, R, T, m1));
    ASSERT_TRUE(exit_plane(nz, 1.43e5, kk, R, T, sub));
    nz.expansion = 2;
    ASSERT_TRUE(exit_plane(nz, 3.7e6, kk, R, T, m2));

    EXPECT_EQ(m0.M, 2.814848439438399);
    EXPECT_EQ(m0.fmt, 0.49291082584679774);
    EXPECT_EQ(m0.Ve, 580.2765924546653);
    EXPECT_EQ(m0.Fp, 257.5885836624885);
    EXPECT_EQ(m0.Fd, 543.6131980688833);

    EXPECT_EQ(m1.Ve, 1358.9162069542044);
    EXPECT_EQ(m1.Fd, 669.8245098263948);

    const double ratio = 0.0211 / 0.0127;
    EXPECT_EQ(exit_mach(kk, ratio * ratio, 1e-7), 2.265944078974377);
    EXPECT_EQ(m2.Ve, 1168.7886373386082);
    EXPECT_EQ(m2.Fp, 70.65351227833976);
    EXPECT_EQ(m2.Fd, 646.7620847492666);
    EXPECT_EQ(m2.Ve_p, 143.33933964010697);
    EXPECT_EQ(m2.Ve_total, 1312.1279769787152);

    EXPECT_EQ(sub.M, 0.7865215882912557);
    EXPECT_EQ(sub.fmt, 0.01817444429507125);
    EXPECT_EQ(sub.Ve, 462.09586022674466);
    EXPECT_EQ(sub.Fd, 8.398335470674);
}

// Last bits of the three relations over assorted gases (same separate Python
// evaluation as above). The rows were picked so that the tempting
// regroupings ((k-1)/2)*M*M, Cd*At*M*p, Rg*(Tc/k), k*(Rg*Tc) and
// 2*(x-1)/(k-1) each change at least one result.
TEST(NozzleRelations, LastBitTable) {
    struct flow_row {
        double k, Rg, Tc, M, Cd, At, p, fmt, Ve;
    };
    const flow_row flows[] = {
        {1.1576, 211.57, 1746.95, 1.597, 0.926, 0.000255585, 1759800.0, 0.3360541635984488, 953.2020621611914},
        {1.1731, 219.29, 1655.08, 0.4824, 0.896, 8.1735e-05, 7309600.0, 0.40964283279352837, 311.6474789898514},
        {1.2203, 154.61, 1787.54, 3.0943, 0.948, 0.000265447, 1518500.0, 0.06595969965864991, 1253.6410945251835},
        {1.2755, 222.6, 1409.35, 2.8752, 0.899, 0.000283065, 1882700.0, 0.12027676262414232, 1243.6565638539053},
        {1.0474, 239.01, 1144.84, 2.5996, 0.876, 0.000167252, 7116600.0, 0.21434465262776212, 1292.0633146725022},
        {1.2483, 211.92, 1443.73, 2.273, 0.86, 0.00023855, 3794300.0, 0.37909775753370073, 1096.4211851704265},
    };
    for (const flow_row& r : flows) {
        SCOPED_TRACE(testing::Message() << "k " << r.k << " M " << r.M);
        EXPECT_EQ(nozzle_mass_flow(r.Cd, r.M, r.At, r.p, r.k, r.Rg, r.Tc), r.fmt);
        EXPECT_EQ(exit_velocity(r.M, r.k, r.Rg, r.Tc), r.Ve);
    }
    struct mach_row {
        double p, Patm, k, M;
    };
    const mach_row machs[] = {
        {1247500.0, 95200.0, 1.163, 2.3081586613179863},
        {8985400.0, 100650.0, 1.0967, 3.170258888579078},
        {6204700.0, 90210.0, 1.1447, 3.1263417692657756},
    };
    for (const mach_row& r : machs) {
        EXPECT_EQ(mach_from_pressure_ratio(r.p, r.Patm, r.k), r.M) << "p " << r.p;
    }
}
