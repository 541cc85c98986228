// qm::own::pow3_with raises three powers side by side; each lane must be bit for bit
// the power taken alone, in the common case (all four exponentials in vector
// lanes) and when one lane is special (each power then taken alone).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "physics/exact_math.h"
#include "support/same_bits.h"

namespace {

void expect_lanes_alone(const double (&x)[3], const double (&y)[3]) {
    const qm::log_parts lx[3] = {qm::own::log_parts_of(x[0]), qm::own::log_parts_of(x[1]), qm::own::log_parts_of(x[2])};
    double out[3];
    qm::own::pow3_with(x, lx, y, out);
    for (int i = 0; i < 3; ++i) {
        const double alone = qm::own::pow(x[i], y[i]);
        ASSERT_TRUE(same_bits(out[i], alone)) << "lane " << i << ": pow(" << std::hexfloat << x[i] << ", " << y[i]
                                              << ") = " << alone << ", in lanes " << out[i];
    }
}

}  // namespace

TEST(ExactMathLanes, EachLaneIsItsOwnPower) {
    std::mt19937_64 rng(4);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < 400000; ++i) {
        double x[3], y[3];
        for (int j = 0; j < 3; ++j) {
            switch ((i + j) % 4) {   // each kind of base in each lane
            case 0:  // the residual's P^n and P^(n+1)
                x[j] = std::pow(10.0, 2 + 8 * u(rng));
                y[j] = u(rng) + (j % 2);
                break;
            case 1:  // the choked flow's ((k+1)/2)^((k+1)/(k-1))
                x[j] = 1 + 0.45 * u(rng);
                y[j] = (x[j] * 2) / (x[j] * 2 - 2);
                break;
            case 2:  // bases near 1, large exponents
                x[j] = 1 + 1e-6 * (u(rng) - 0.5);
                y[j] = 1e6 * (u(rng) - 0.5);
                break;
            default:  // anywhere, up to the edges of overflow and underflow
                x[j] = std::ldexp(1 + u(rng), static_cast<int>(200 * u(rng)) - 100);
                y[j] = 20 * (u(rng) - 0.5);
                break;
            }
        }
        expect_lanes_alone(x, y);
    }
}

TEST(ExactMathLanes, ASpecialLaneTakesEachPowerAlone) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double specials[][2] = {{-8.0, 1.0 / 3},  {-2.0, 3.0},   {0.0, 0.5},    {inf, 2.0},      {nan, 1.0},
                                  {2.0, 0.0},       {2.0, 1e-30},  {2.0, 1e300},  {1e300, 3.0},    {1e-300, 3.0},
                                  {2.0, 1100.0},    {2.0, -1075.5}, {5e-324, 0.5}, {1.5, nan},       {0.5, -inf}};
    for (const auto& sp : specials) {
        for (int lane = 0; lane < 3; ++lane) {
            double x[3] = {2.5e6, 2.5e6, 1.11};
            double y[3] = {0.32, 1.32, 19.18};
            x[lane] = sp[0];
            y[lane] = sp[1];
            expect_lanes_alone(x, y);
        }
    }
}
