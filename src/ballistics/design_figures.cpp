#include "ballistics/design_figures.h"

#include "ballistics/casing_rating.h"

#include <cmath>

#include "model/constants.h"
#include "physics/exact_math.h"
#include "physics/nozzle.h"
#include "physics/propellant.h"

double optimum_area_ratio(int32_t prop, double Et, double p, double Patm) {
    return area_ratio_to(gas_at(prop, p, Et).k, p, Patm);
}

double optimum_area_ratio(const case_input& c, double p) { return area_ratio_to(case_gas_at(c, p).k, p, c.Patm); }

double ideal_c_star(const gas_state& g) {
    const double k = g.k;
    const double Gamma = std::sqrt(k) * qm::pow(2 / (k + 1), (k + 1) / (2 * (k - 1)));
    return std::sqrt(g.Rg * g.Tc) / Gamma;
}

double area_ratio_to(double k, double p, double Patm) {
    return area_ratio_at_mach(mach_from_pressure_ratio(p, Patm, k), k);
}

design_figures design_figures_of(const case_input& c, const run_summary& s, const design_totals& d, double m_prop) {
    design_figures f;
    const double At = pi_4 * c.Dt * c.Dt;
    f.Kn_first = d.Kn_first;
    f.Kn_peak = d.Kn_peak;
    f.t_Kn_peak = d.t_Kn_peak;
    f.Kn_last = d.Kn_last;
    f.Dt_start = c.Dt;
    f.Dt_final = d.Dt_final;
    f.temperature_factor = temperature_factor(c);
    f.lambda = c.divergence ? divergence_factor(c.half_angle) : 1;
    f.t_all_lit = d.t_all_lit;
    f.erosive = c.erosive;
    f.st_r_peak = d.st_r_peak;
    f.t_st_r_peak = d.t_st_r_peak;
    f.st_G_peak = d.st_G_peak;
    f.t_st_G_peak = d.t_st_G_peak;
    f.z_st_G_peak = d.z_st_G_peak;

    f.has_port = d.has_port;
    if (f.has_port) {
        f.port_to_throat = d.port_area_start / At;
        f.G_peak = d.G_peak;
        f.t_G_peak = d.t_G_peak;
    }

    // The peak and the average pressure of the summary report.
    f.p_peak = s.p_max;
    f.p_avg = s.p_dt_sum / s.tempo;
    f.eps_peak = optimum_area_ratio(c, f.p_peak);
    f.Ds_peak = c.Dt * std::sqrt(f.eps_peak);
    f.eps_avg = optimum_area_ratio(c, f.p_avg);
    f.Ds_avg = c.Dt * std::sqrt(f.eps_avg);

    // The ejected gas mass of the summary report, dt times the summed flow.
    f.c_star = At * d.p_dt_all / (c.dt * s.fmt_sum);
    f.Cf_avg = s.I_total / (At * d.p_dt_all);
    if (c.throat_erosion) {
        // The throat of each step in the integral.
        f.c_star = d.At_p_dt_all / (c.dt * s.fmt_sum);
        f.Cf_avg = s.I_total / d.At_p_dt_all;
    }
    f.has_table = has_table(c.propellant);
    if (f.has_table) f.c_star_table = ideal_c_star(case_gas_at(c, f.p_peak));

    f.propellant_volume = m_prop / c.rho;
    const double length = c.grao == 10 ? c.L + c.Lc : c.L;
    f.envelope_volume = pi_4 * (c.De * c.De) * length;
    f.loading = f.propellant_volume / f.envelope_volume;
    f.casing = check_casing(c, f.p_peak);
    return f;
}
