// The figures of the design report, computed from a finished run: Kn, the
// port, optimum expansion at the peak and the average pressure, the
// characteristic velocity, the average thrust coefficient and the
// volumetric loading.
#pragma once

#include "model/case_input.h"
#include "model/design_figures.h"
#include "model/design_totals.h"
#include "model/grain_state.h"
#include "model/motor_state.h"


// Optimum expansion from chamber pressure p to Patm with the gas at p: the
// exit Mach number M of the isentropic expansion, then the area ratio
// eps = (1/M) ((1 + (k-1)/2 M^2) / ((k+1)/2))^((k+1)/(2(k-1))).
double area_ratio_to(double k, double p, double Patm);
double optimum_area_ratio(int32_t prop, double Et, double p, double Patm);
// The same with the gas of the case (its table, or the fits of prop).
double optimum_area_ratio(const case_input& c, double p);

// The ideal characteristic velocity of a gas, sqrt(Rg Tc) / Gamma(k),
// Gamma(k) = sqrt(k) (2/(k+1))^((k+1)/(2(k-1))), m/s.
double ideal_c_star(const gas_state& g);

// `m_prop`: the embarked propellant mass of the summary report (kg).
design_figures design_figures_of(const case_input& c, const run_summary& s, const design_totals& d, double m_prop);
