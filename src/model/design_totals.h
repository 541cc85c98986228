// Figures of a run that a designer checks beyond the summary report: the
// burning-surface to throat ratio Kn, the mass flux through the port and the
// pressure integral over every step.
#pragma once

#include <cstdint>
#include <limits>

struct design_totals {
    bool has_row = false;
    double Kn_first = std::numeric_limits<double>::quiet_NaN();   // K column of the first row
    double Kn_peak = std::numeric_limits<double>::quiet_NaN();
    double t_Kn_peak = 0;            // s

    // Port: pi/4 Di^2 for the grains with a core, pi R2^2 (the small end)
    // for the cones; none for types 1 and 5 and types without a model.
    bool has_port = false;
    double port_area_start = 0;      // m^2
    // Peak of rho Ab r / port area over the burn steps, kg/(m^2 s).
    double G_peak = std::numeric_limits<double>::quiet_NaN();
    double t_G_peak = 0;             // s

    double p_dt_all = 0;             // Pa s, every step of the run
    double Kn_last = std::numeric_limits<double>::quiet_NaN();    // K column of the last burn row

    // With +throat_erosion: the throat after the last step and the integral
    // of At p dt over every step (m^2 Pa s), for c* and Cf.
    double Dt_final = 0;             // m
    double At_p_dt_all = 0;

    // With +ignition: the time of the first step with every station lit.
    double t_all_lit = std::numeric_limits<double>::quiet_NaN();
    // With +erosive: the peak rate of a station, the peak port mass flux
    // at a station and where it is (the station's middle, m from the head end).
    double st_r_peak = std::numeric_limits<double>::quiet_NaN();
    double t_st_r_peak = 0;
    double st_G_peak = std::numeric_limits<double>::quiet_NaN();
    double t_st_G_peak = 0;
    double z_st_G_peak = 0;
};
