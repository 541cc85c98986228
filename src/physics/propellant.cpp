// Gas properties of the four propellants, the burn-rate power law and the
// lookup of (a, n) in the pressure-range table.
//
// Each property is a degree-9 polynomial in L = log10(p), p in Pa. The fit
// coefficients are single-precision numbers; they are kept as float and
// widened to double where they enter the sums, so every result is the same to
// the last bit on every build. The sum runs c0 + c1 L + c2 L^2 + ... + c9 L^9
// from left to right, the powers formed as a running product of L.
#include "physics/propellant.h"

#include <array>
#include <cmath>
#include <cstddef>

#include "model/case_input.h"
#include "physics/exact_math.h"

namespace {

// Rows: prop 0 = KNSu 65/35, 1 = Polvora Bandeirante (150/50/20),
// 2 = KNSu 60/40, 3 = KNSu 70/30. Columns: c0 .. c9.

// ratio of specific heats
constexpr float fit_k[4][10] = {
    {3.0951085f, -3.4778829f, 2.6858902f, -1.1923354f, 0.333445f, -0.060884718f, 0.007254336f, -0.00054362026f, 2.3250284e-05f, -4.3268312e-07f},
    {5.780922f, -9.311753f, 8.132986f, -4.100999f, 1.3157116f, -0.27840048f, 0.038829498f, -0.0034395475f, 0.0001754049f, -3.918675e-06f},
    {-0.61104316f, 2.9805846f, -2.2556472f, 0.96775645f, -0.26021436f, 0.04544192f, -0.0051537766f, 0.00036645055f, -1.48496165e-05f, 2.6184492e-07f},
    {2.1113114f, -1.488726f, 1.0257176f, -0.4045373f, 0.09825972f, -0.015103557f, 0.0014469057f, -8.090744e-05f, 2.2413503e-06f, -1.8414543e-08f},
};

// specific gas constant of the products, J/(kg K)
constexpr float fit_Rg[4][10] = {
    {393.26196f, -278.26144f, 221.73183f, -100.20726f, 27.432138f, -4.6764164f, 0.48689133f, -0.028765135f, 0.00080006185f, -5.329042e-06f},
    {-46181.664f, 92608.94f, -81266.35f, 41105.688f, -13202.776f, 2791.2852f, -388.24475f, 34.23963f, -1.7361522f, 0.03853312f},
    {6717.326f, -11388.037f, 8769.495f, -3873.7483f, 1080.9486f, -197.57718f, 23.649298f, -1.7869078f, 0.07731503f, -0.0014594004f},
    {247.64589f, 116.17354f, -208.98853f, 146.93976f, -57.33583f, 13.629065f, -2.0238094f, 0.18326911f, -0.009247303f, 0.00019903923f},
};

// adiabatic flame temperature, K
constexpr float fit_T0[4][10] = {
    {-13788.899f, 26326.977f, -20374.232f, 9024.487f, -2508.435f, 453.32404f, -53.192577f, 3.9042182f, -0.16267249f, 0.0029350703f},
    {-181135.95f, 363202.97f, -318593.44f, 161107.08f, -51730.305f, 10932.968f, -1520.1108f, 134.00153f, -6.791176f, 0.150634f},
    {-39383.363f, 71517.64f, -55424.832f, 24694.14f, -6960.718f, 1287.0007f, -155.98483f, 11.93852f, -0.52311486f, 0.0099929925f},
    {-2476.45f, 4225.3467f, -1603.1558f, -48.09706f, 241.31955f, -88.37486f, 16.143118f, -1.6543493f, 0.09063036f, -0.002067981f},
};

// condensed-phase mass fraction
constexpr float fit_Xc[4][10] = {
    {-20.479965f, 36.211334f, -27.729147f, 12.146681f, -3.3493686f, 0.6026535f, -0.070722036f, 0.005218764f, -0.00021983037f, 4.030904e-06f},
    {72.604355f, -144.05937f, 126.20742f, -63.717793f, 20.421572f, -4.3067713f, 0.59732187f, -0.052503005f, 0.0026518418f, -5.8585476e-05f},
    {16.246027f, -27.693092f, 20.763996f, -8.85836f, 2.3709817f, -0.41269124f, 0.046733905f, -0.0033243007f, 0.00013501015f, -2.3895811e-06f},
    {1.9983717f, -4.703224f, 4.6689196f, -2.5494685f, 0.8563768f, -0.18434806f, 0.025520582f, -0.0021947697f, 0.00010650963f, -2.2249496e-06f},
};



// c0 + c1 L + ... + c9 L^9, left to right, powers by running product.
double poly9(const float (&c)[10], double L) {
    double s = static_cast<double>(c[0]) + static_cast<double>(c[1]) * L;
    double Lj = L;
    for (int j = 2; j < 10; ++j) {
        Lj = Lj * L;
        s = s + static_cast<double>(c[j]) * Lj;
    }
    return s;
}

// A propellant outside the catalogue has all coefficients 0: every fit is 0.
double fit(const float (&table)[4][10], int32_t prop, double p) {
    if (!propellant_detail::known_prop(prop)) return 0.0;
    return poly9(table[prop], qm::log10(p));
}

}  // namespace

namespace propellant_detail {

// The coefficients widened to double once, at compile time, and laid out by
// power: fit_terms[prop][j] holds c_j of k, Rg, T0 and Xc side by side, for
// the four sums that gas_at_with runs together.
constexpr std::array<std::array<fit_term, 10>, 4> widen_fits() {
    std::array<std::array<fit_term, 10>, 4> t{};
    for (int prop = 0; prop < 4; ++prop) {
        for (int j = 0; j < 10; ++j) {
            t[prop][j] = {static_cast<double>(fit_k[prop][j]), static_cast<double>(fit_Rg[prop][j]),
                          static_cast<double>(fit_T0[prop][j]), static_cast<double>(fit_Xc[prop][j])};
        }
    }
    return t;
}

constinit const std::array<std::array<fit_term, 10>, 4> fit_terms = widen_fits();

}  // namespace propellant_detail

double prop_k(int32_t prop, double p) { return fit(fit_k, prop, p); }
double prop_Rg(int32_t prop, double p) { return fit(fit_Rg, prop, p); }
double prop_T0(int32_t prop, double p) { return fit(fit_T0, prop, p); }
double prop_Xc(int32_t prop, double p) { return fit(fit_Xc, prop, p); }

gas_state gas_at(int32_t prop, double p, double Et) {
    if (!propellant_detail::known_prop(prop)) return gas_at_with(prop, p, qm::log_parts{0, 0}, Et);
    return gas_at_with(prop, p, qm::log_parts_of(p), Et);
}

void index_propellant_table(propellant_table& t) {
    t.L.resize(t.p.size());
    for (std::size_t i = 0; i < t.p.size(); ++i) t.L[i] = qm::log10(t.p[i]);
}

gas_state table_gas_at_with(const propellant_table& t, double p, const qm::log_parts& lp, double Et) {
    const std::size_t n = t.p.size();
    gas_state g{0, 0, 0, 0, 0};
    if (n == 0 || !(p > 0)) {
        const double nan = std::nan("");
        g = {nan, nan, nan, nan, nan};
        return g;
    }
    if (n == 1 || p <= t.p.front() || p >= t.p.back()) {
        // Below, above or at an end row: that row's values.
        const std::size_t e = p <= t.p.front() ? 0 : n - 1;
        g.k = t.k[e];
        g.Rg = t.Rg[e];
        g.T0 = t.T0[e];
        g.Xc = t.Xc[e];
        g.Tc = g.T0 * Et;
        return g;
    }
    // p[i] <= p < p[i+1], by halving on the pressures themselves.
    std::size_t lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (t.p[mid] <= p) lo = mid;
        else hi = mid;
    }
    const bool indexed = t.L.size() == n;
    const double L = qm::log10_with(p, lp);
    const double L0 = indexed ? t.L[lo] : qm::log10(t.p[lo]);
    const double L1 = indexed ? t.L[hi] : qm::log10(t.p[hi]);
    double w = (L - L0) / (L1 - L0);
    if (!(w > 0)) w = 0;
    if (w > 1) w = 1;
    g.k = t.k[lo] + w * (t.k[hi] - t.k[lo]);
    g.Rg = t.Rg[lo] + w * (t.Rg[hi] - t.Rg[lo]);
    g.T0 = t.T0[lo] + w * (t.T0[hi] - t.T0[lo]);
    g.Xc = t.Xc[lo] + w * (t.Xc[hi] - t.Xc[lo]);
    g.Tc = g.T0 * Et;
    return g;
}

gas_state table_gas_at(const propellant_table& t, double p, double Et) {
    return table_gas_at_with(t, p, qm::log_parts_of(p), Et);
}

gas_state case_gas_at(const case_input& c, double p) {
    if (has_table(c.propellant)) return table_gas_at(c.propellant, p, c.Et);
    return gas_at(c.prop, p, c.Et);
}

double burn_rate(double a, double n, double p) { return a * qm::pow(p, n); }

void burn_rate_constants(const case_input& c, double p, double& a, double& n) {
    if (c.tab_pq != 1) return;
    const std::size_t j = burn_rate_row(c, p);
    if (j >= c.p_lim.size() || j >= c.n_tab.size() || j >= c.a_tab.size()) return;
    a = c.grain_temperature ? c.a_tab[j] * temperature_factor(c) : c.a_tab[j];
    n = c.n_tab[j];
}

std::size_t burn_rate_row(const case_input& c, double p) {
    // Rows usable only where all three columns exist; the reader keeps them
    // the same length and non-empty, this only guards the indexing.
    std::size_t rows = c.p_lim.size();
    if (c.n_tab.size() < rows) rows = c.n_tab.size();
    if (c.a_tab.size() < rows) rows = c.a_tab.size();
    if (rows == 0) return 0;
    // First row in file order whose upper bound holds p (bound inclusive);
    // a pressure above every bound, or not a number, takes the last row.
    for (std::size_t i = 0; i < rows; ++i)
        if (p <= c.p_lim[i]) return i;
    return rows - 1;
}

double temperature_factor(const case_input& c) {
    if (!c.grain_temperature) return 1;
    // e^y as the program's own power of e, the same bits on every system;
    // T_I = T_REF gives e^0 = 1 exactly.
    return qm::pow(2.718281828459045, c.sigma_p * (c.T_grain - c.T_ref));
}
