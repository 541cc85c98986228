// The figures of the design report of a finished run: Kn, the port, optimum
// expansion at the peak and the average pressure, the characteristic
// velocity, the average thrust coefficient and the volumetric loading.
#pragma once

// The casing's rated pressure (+casing_rating) against the run's peak.
struct casing_check {
    bool rated = false;          // the case gives +casing_rating
    double rating_bar = 0, factor = 0;
    double allowed_bar = 0;      // rating / factor
    double peak_bar = 0;
    double factor_reached = 0;   // rating / peak
    double margin_pct = 0;       // (allowed / peak - 1) * 100: how far the peak may still rise
    bool over = false;           // peak > allowed
};

struct design_figures {
    double Kn_first = 0, Kn_peak = 0, t_Kn_peak = 0;
    double Kn_last = 0;   // Kn of the last burn step

    // The throat at the start and after the last step (m), with +throat_erosion.
    double Dt_start = 0, Dt_final = 0;
    double temperature_factor = 1;   // exp(sigma_p (T_I - T_REF)), +grain_temperature
    double lambda = 1;               // (1 + cos alpha)/2, +divergence
    double t_all_lit = 0;            // s, +ignition: the first step with the whole grain lit (NaN: never)
    // +erosive: the peak rate of a station (m/s), the peak port mass flux at
    // a station (kg/(m^2 s)), its time and place (m from the head end).
    bool erosive = false;   // the run models erosive burning: no note that it leaves it out
    double st_r_peak = 0, t_st_r_peak = 0;
    double st_G_peak = 0, t_st_G_peak = 0, z_st_G_peak = 0;

    bool has_port = false;
    double port_to_throat = 0;          // initial port area / At
    double G_peak = 0, t_G_peak = 0;    // kg/(m^2 s), s

    // Optimum expansion to Patm: area ratio and exit diameter (m).
    double p_peak = 0, eps_peak = 0, Ds_peak = 0;   // Pa
    double p_avg = 0, eps_avg = 0, Ds_avg = 0;      // Pa

    double c_star = 0;    // At * integral of p dt / ejected gas, m/s
    double Cf_avg = 0;    // I_total / (At * integral of p dt)

    // With a tabulated propellant: its c* at the peak pressure,
    // sqrt(Rg T0 Et) / Gamma(k), Gamma(k) = sqrt(k) (2/(k+1))^((k+1)/(2(k-1))).
    bool has_table = false;
    double c_star_table = 0;   // m/s

    double propellant_volume = 0;   // m^3, embarked mass / rho
    double envelope_volume = 0;     // m^3, pi/4 De^2 L (L + Lc for type 10)
    double loading = 0;             // their ratio

    casing_check casing;            // rated = false without +casing_rating
};
