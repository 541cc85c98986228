// Gas properties of the four propellants as degree-9 fits in log10(p), or of
// a propellant tabulated over pressure (a +propellant file); the burn-rate
// law r = a p^n, and the pressure-range table lookup of (a, n).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "model/case_input.h"
#include "model/motor_state.h"
#include "physics/exact_math.h"

double prop_k(int32_t prop, double p);
double prop_Rg(int32_t prop, double p);
double prop_T0(int32_t prop, double p);
double prop_Xc(int32_t prop, double p);

// All four fits at p (log10 taken once) and Tc = T0 * Et.
gas_state gas_at(int32_t prop, double p, double Et);

namespace propellant_detail {

inline bool known_prop(int32_t prop) { return prop >= 0 && prop <= 3; }

struct fit_term {
    double k, Rg, T0, Xc;
};
// fit_terms[prop][j]: the coefficients c_j of k, Rg, T0 and Xc of a propellant.
extern const std::array<std::array<fit_term, 10>, 4> fit_terms;

}  // namespace propellant_detail

// The same with ln p already taken, lp = qm::log_parts_of(p), for a caller
// that also raises p to powers: bit for bit gas_at(prop, p, Et), since
// qm::log10_with(p, lp) is qm::log10(p). Inline, for the pressure iteration.
//
// Each property is c0 + c1 L + ... + c9 L^9 in L = log10(p), summed left to
// right with the powers of L as one running product; the four sums run side
// by side, each in its own order.
QM_INLINE gas_state gas_at_with(int32_t prop, double p, const qm::log_parts& lp, double Et) {
    gas_state g{0, 0, 0, 0, 0};
    if (propellant_detail::known_prop(prop)) {
        const double L = qm::log10_with(p, lp);
        const std::array<propellant_detail::fit_term, 10>& c = propellant_detail::fit_terms[prop];
        double k = c[0].k + c[1].k * L;
        double Rg = c[0].Rg + c[1].Rg * L;
        double T0 = c[0].T0 + c[1].T0 * L;
        double Xc = c[0].Xc + c[1].Xc * L;
        double Lj = L;
        for (int j = 2; j < 10; ++j) {
            Lj = Lj * L;
            k = k + c[j].k * Lj;
            Rg = Rg + c[j].Rg * Lj;
            T0 = T0 + c[j].T0 * Lj;
            Xc = Xc + c[j].Xc * Lj;
        }
        g.k = k;
        g.Rg = Rg;
        g.T0 = T0;
        g.Xc = Xc;
    }
    g.Tc = g.T0 * Et;
    return g;
}

// ---- A tabulated propellant ---------------------------------------------------
//
// Each property is linear in L = log10(p) between two rows; outside the
// table's pressures it is the end row's value. For p <= 0 or a NaN every
// property is NaN, as the fits give there. One logarithm per evaluation: the
// rows' logarithms are taken once, by index_propellant_table.

// t.L = log10 of every t.p (qm::log10, the logarithm of the evaluation).
void index_propellant_table(propellant_table& t);

// Whether a table is given (at least one row): the fits of prop are not used.
inline bool has_table(const propellant_table& t) { return !t.p.empty(); }

// Whether p lies below the first or above the last row's pressure, where the
// end row's values stand in.
inline bool outside_table(const propellant_table& t, double p) {
    return has_table(t) && (p < t.p.front() || p > t.p.back());
}

// The four properties at p and Tc = T0 * Et; lp = qm::log_parts_of(p). A
// table whose logarithms were not taken (t.L shorter than t.p) takes those of
// the two rows it uses on the spot: the same bits, only slower.
//
// Order of the operations: i with p[i] <= p < p[i+1] found by comparing p;
// w = (L - L[i]) / (L[i+1] - L[i]), held in [0, 1]; each property
// v[i] + w (v[i+1] - v[i]). At a row's own pressure w = 0: the row's values.
gas_state table_gas_at_with(const propellant_table& t, double p, const qm::log_parts& lp, double Et);
gas_state table_gas_at(const propellant_table& t, double p, double Et);

// The gas of a case at p: its table when it has one, else the fits of prop.
gas_state case_gas_at(const case_input& c, double p);

// r = a p^n (m/s, p in Pa).
double burn_rate(double a, double n, double p);

// With tab_pq = 1: the first table row whose bound p_lim >= p, else the last
// row, stored into (a, n). Otherwise (a, n) stay as they are.
// With +grain_temperature the row's a is multiplied by temperature_factor.
void burn_rate_constants(const case_input& c, double p, double& a, double& n);

// The row of the burn-rate table that burn_rate_constants selects for p
// (0-based); the number of usable rows when the table has none.
std::size_t burn_rate_row(const case_input& c, double p);

// The grain-temperature factor of the burn rate, exp(sigma_p (T_I - T_REF)):
// r = a exp(sigma_p (T_I - T_REF)) p^n. 1 without +grain_temperature.
double temperature_factor(const case_input& c);
