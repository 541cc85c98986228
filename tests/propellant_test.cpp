// Property fits of the four propellants, the burn-rate law and the
// pressure-range lookup of (a, n).
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "input/case_reader.h"
#include "physics/propellant.h"

namespace {

// Values quoted to six significant digits: relative 5e-6 covers the rounding.
void expect_6(double actual, double expected, const char* what) {
    EXPECT_NEAR(actual, expected, 5e-6 * std::fabs(expected)) << what;
}

struct props {
    int32_t prop;
    double k, Rg, T0, Xc;
};

}  // namespace

// Reference values of the fits at 1e6 Pa (L = 6), six significant digits.
TEST(PropellantFits, ReferenceValuesAtTenBar) {
    const props table[] = {
        {0, 1.05111, 203.606, 1635.48, 0.377961},
        {1, 1.09982, 161.549, 1165.43, 0.412909},
        {2, 1.04837, 224.536, 1457.91, 0.400077},
        {3, 1.06102, 187.166, 1765.36, 0.314900},
    };
    for (const props& e : table) {
        SCOPED_TRACE(e.prop);
        expect_6(prop_k(e.prop, 1e6), e.k, "k");
        expect_6(prop_Rg(e.prop, 1e6), e.Rg, "Rg");
        expect_6(prop_T0(e.prop, 1e6), e.T0, "T0");
        expect_6(prop_Xc(e.prop, 1e6), e.Xc, "Xc");
    }
}

// The properties follow the pressure: prop 0 at 1e5 Pa differs from 1e6 Pa.
TEST(PropellantFits, KnsuAtOneBar) {
    expect_6(prop_Xc(0, 1e5), 0.305709, "Xc");
    expect_6(prop_k(0, 1e5), 1.06514, "k");
}

// Last-bit values. Expected numbers come from a separate evaluation (Python,
// IEEE double): each coefficient rounded to single precision, then
// c0 + c1 L + ... + c9 L^9 summed left to right with L^j = L^(j-1) * L.
// At p = 10 (L = 1) a fit is just the sum of its coefficients, so a mistyped
// digit or a coefficient kept as a decimal double instead of its
// single-precision value shows here; at p = 1e6 a different summation order
// (Horner, std::pow) changes the last bits.
TEST(PropellantFits, LastBitWithSinglePrecisionCoefficients) {
    struct row {
        int32_t prop;
        double p, k, Rg, T0, Xc;
    };
    const row table[] = {
        {0, 10, 1.3900743056091187, 259.73972842270496, -916.2270882839803, -2.6635312474445527},
        {1, 10, 1.5740284267189963, -4500.584574311972, -17609.430519863963, 7.696823321119155},
        {2, 10, 0.8620763833455669, 1130.3455636694562, -4414.690537715331, 2.4604031625237894},
        {3, 10, 1.3282901228228603, 256.21430568839423, 265.16592348576523, 0.11005744600879552},
        {0, 1e6, 1.0511099522118457, 203.60578441689722, 1635.481149315834, 0.37796085234731436},
        {1, 1e6, 1.099816617788747, 161.54881286621094, 1165.4331588745117, 0.4129087198525667},
        {2, 1e6, 1.0483738447510405, 224.5362731218338, 1457.9131860733032, 0.40007658081594855},
        {3, 1e6, 1.06102486024065, 187.16583931446075, 1765.3555768728256, 0.3148995852097869},
    };
    for (const row& e : table) {
        SCOPED_TRACE(testing::Message() << "prop " << e.prop << " p " << e.p);
        EXPECT_EQ(prop_k(e.prop, e.p), e.k);
        EXPECT_EQ(prop_Rg(e.prop, e.p), e.Rg);
        EXPECT_EQ(prop_T0(e.prop, e.p), e.T0);
        EXPECT_EQ(prop_Xc(e.prop, e.p), e.Xc);
    }
}

// The step solver uses gas_at while other places call the single fits: both
// must give the same bits, and Tc is T0 * Et.
TEST(PropellantFits, GasAtMatchesSingleFits) {
    const double pressures[] = {1.3e5, 2.7e6, 8.1e6};
    for (int32_t prop = 0; prop <= 3; ++prop) {
        for (double p : pressures) {
            SCOPED_TRACE(testing::Message() << "prop " << prop << " p " << p);
            const gas_state g = gas_at(prop, p, 0.95);
            EXPECT_EQ(g.k, prop_k(prop, p));
            EXPECT_EQ(g.Rg, prop_Rg(prop, p));
            EXPECT_EQ(g.T0, prop_T0(prop, p));
            EXPECT_EQ(g.Xc, prop_Xc(prop, p));
            EXPECT_EQ(g.Tc, prop_T0(prop, p) * 0.95);
        }
    }
}

// A propellant number outside the catalogue is not rejected: all fits are 0.
TEST(PropellantFits, UnknownPropellantGivesZero) {
    for (int32_t prop : {-1, 4, 1000}) {
        SCOPED_TRACE(prop);
        for (double p : {1e5, 5e6}) {
            EXPECT_EQ(prop_k(prop, p), 0.0);
            EXPECT_EQ(prop_Rg(prop, p), 0.0);
            EXPECT_EQ(prop_T0(prop, p), 0.0);
            EXPECT_EQ(prop_Xc(prop, p), 0.0);
            const gas_state g = gas_at(prop, p, 0.95);
            EXPECT_EQ(g.k, 0.0);
            EXPECT_EQ(g.Rg, 0.0);
            EXPECT_EQ(g.T0, 0.0);
            EXPECT_EQ(g.Xc, 0.0);
            EXPECT_EQ(g.Tc, 0.0);
        }
    }
}

// r = a p^n: 8e-5 * (1e6)^0.5 = 8e-5 * 1000 = 0.08 m/s.
TEST(BurnRate, PowerLaw) {
    EXPECT_DOUBLE_EQ(burn_rate(8e-5, 0.5, 1e6), 0.08);
    EXPECT_DOUBLE_EQ(burn_rate(0.002, 0.0, 3.3e6), 0.002);
}

namespace {

case_input with_table(std::vector<double> p_lim) {
    case_input c;
    c.tab_pq = 1;
    c.a = -1;
    c.n = -1;
    c.p_lim = std::move(p_lim);
    for (std::size_t i = 0; i < c.p_lim.size(); ++i) {
        c.n_tab.push_back(0.1 * static_cast<double>(i + 1));
        c.a_tab.push_back(static_cast<double>(i + 1));
    }
    return c;
}

// Row (1-based) that the lookup picks for p, read back from the stored a.
int picked_row(const case_input& c, double p) {
    double a = c.a, n = c.n;
    burn_rate_constants(c, p, a, n);
    if (a < 0) return 0;
    EXPECT_EQ(n, c.n_tab[static_cast<std::size_t>(a) - 1]) << "a and n from different rows";
    return static_cast<int>(a);
}

}  // namespace

TEST(BurnRateTable, RowSelection) {
    const case_input c = with_table({1e6, 3e6, 7e6});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct pick {
        double p;
        int row;
    };
    const pick cases[] = {
        {1e5, 1},                          // below the first bound
        {1e6, 1},                          // equal to a bound: that row, not the next
        {std::nextafter(1e6, 2e6), 2},     // just above it
        {3e6, 2},
        {7e6, 3},
        {7.5e6, 3},                        // above every bound: the last row
        {nan, 3},                          // no comparison holds: the last row
    };
    for (const pick& e : cases) EXPECT_EQ(picked_row(c, e.p), e.row) << "p " << e.p;
}

// Unsorted bounds: the first qualifying row in file order wins, even when a
// later row has the tighter bound.
TEST(BurnRateTable, UnsortedBoundsFirstMatchInFileOrder) {
    const case_input c = with_table({5e6, 2e6, 9e6});
    EXPECT_EQ(picked_row(c, 1e6), 1);
    EXPECT_EQ(picked_row(c, 5e6), 1);
    EXPECT_EQ(picked_row(c, 6e6), 3);
    EXPECT_EQ(picked_row(c, 1e7), 3);
}

// Without tab_pq = 1 the case pair stays, even with a table present.
TEST(BurnRateTable, OtherOptionLeavesCasePair) {
    for (int32_t opt : {0, 2, -1}) {
        case_input c = with_table({1e6, 3e6});
        c.tab_pq = opt;
        double a = 4e-5, n = 0.33;
        burn_rate_constants(c, 2e6, a, n);
        EXPECT_EQ(a, 4e-5) << opt;
        EXPECT_EQ(n, 0.33) << opt;
    }
}

// An empty table must not be indexed (guard against reading past the end).
TEST(BurnRateTable, EmptyTableLeavesPair) {
    const case_input c = with_table({});
    double a = 4e-5, n = 0.33;
    burn_rate_constants(c, 2e6, a, n);
    EXPECT_EQ(a, 4e-5);
    EXPECT_EQ(n, 0.33);
}
