// The figures of the design report, computed from a finished run: Kn, the
// port, optimum expansion at the peak and the average pressure, the
// characteristic velocity, the average thrust coefficient and the
// volumetric loading.
#pragma once

#include "model/case_input.h"
#include "model/design_totals.h"
#include "model/grain_state.h"
#include "model/motor_state.h"

struct design_figures {
    double Kn_first = 0, Kn_peak = 0, t_Kn_peak = 0;

    bool has_port = false;
    double port_to_throat = 0;          // initial port area / At
    double G_peak = 0, t_G_peak = 0;    // kg/(m^2 s), s

    // Optimum expansion to Patm: area ratio and exit diameter (m).
    double p_peak = 0, eps_peak = 0, Ds_peak = 0;   // Pa
    double p_avg = 0, eps_avg = 0, Ds_avg = 0;      // Pa

    double c_star = 0;    // At * integral of p dt / ejected gas, m/s
    double Cf_avg = 0;    // I_total / (At * integral of p dt)

    double propellant_volume = 0;   // m^3, embarked mass / rho
    double envelope_volume = 0;     // m^3, pi/4 De^2 L (L + Lc for type 10)
    double loading = 0;             // their ratio
};

// Optimum expansion from chamber pressure p to Patm with the gas at p: the
// exit Mach number M of the isentropic expansion, then the area ratio
// eps = (1/M) ((1 + (k-1)/2 M^2) / ((k+1)/2))^((k+1)/(2(k-1))).
double area_ratio_to(double k, double p, double Patm);
double optimum_area_ratio(int32_t prop, double Et, double p, double Patm);

// `m_prop`: the embarked propellant mass of the summary report (kg).
design_figures design_figures_of(const case_input& c, const run_summary& s, const design_totals& d, double m_prop);
