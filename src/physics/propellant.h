// Gas properties of the four propellants as degree-9 fits in log10(p), the
// burn-rate law r = a p^n, and the pressure-range table lookup of (a, n).
#pragma once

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

// The same with ln p already taken, lp = qm::log_parts_of(p), for a caller
// that also raises p to powers: bit for bit gas_at(prop, p, Et), since
// qm::log10_with(p, lp) is qm::log10(p).
gas_state gas_at_with(int32_t prop, double p, const qm::log_parts& lp, double Et);

// r = a p^n (m/s, p in Pa).
double burn_rate(double a, double n, double p);

// With tab_pq = 1: the first table row whose bound p_lim >= p, else the last
// row, stored into (a, n). Otherwise (a, n) stay as they are.
void burn_rate_constants(const case_input& c, double p, double& a, double& n);
