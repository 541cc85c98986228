// The axial stations inside the mass balance: for a trial pressure, the
// stations marched from the head end, each burning at its own rate, the
// port's mass flux at a station coming from the mass produced upstream of
// it (and the igniter's gas, which enters at the head end).
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/grain_state.h"

struct station_inputs {
    std::size_t n = 0;
    const double* Ab = nullptr;     // burning surface of each station, m^2
    const double* port = nullptr;   // port area, m^2
    const double* Dm02 = nullptr;   // hydraulic diameter^-0.2
    double rho = 0;                 // propellant density, kg/m^3
    bool erosive = false;
    double alpha = 0, beta = 0;
    double m_ign = 0;               // igniter gas entering over the step, kg/s
    // Each station's erosive rate at the last march, the first Newton point
    // of the next (kept by the march; null: none).
    double* guess = nullptr;
    // Four per station, the erosive solve's anchors (erosive.h; null: none).
    double* anchor = nullptr;
    // With the pressure solved by Newton's method (station_march_near): each
    // station's dr/dr0 at its last root, and the last march (null: none).
    // A march of the other kind ends the memo.
    double* slope = nullptr;
    station_march_memo* memo = nullptr;
};

// What the march gives besides the sum: each station's rate and mass flux
// (arrays of n, or null) and the stations whose rate did not settle.
struct station_march_out {
    double* r = nullptr;
    double* G = nullptr;
    int64_t failures = 0;
};

// Sum of Ab_s r_s over the stations (m^3/s) at the rate r0 = a P^n without
// flow: without erosive burning r0 times the summed surface; with it each
// station's Lenoir-Robillard rate at its upstream mass flux.
double station_march(const station_inputs& st, double r0, station_march_out* out = nullptr);

// The erosive march for a Newton solve of the pressure: each station's root
// by lenoir_robillard_near from its root at the memo's march moved by its
// dr/dr0 times the change of r0 (within rounding the same roots as
// station_march), and d(sum Ab r)/dr0 in dAbR: a station's rate moves with r0
// and with the flux that the stations ahead of it add,
//     dr_s = dr/dr0 dr0 + dr/dG dG_s,  dG_s = rho sum_{j<s} Ab_j dr_j / port_s.
// The memo is this march's afterwards.
double station_march_near(const station_inputs& st, double r0, double& dAbR);

// Whether the memo holds a march at r0 and m_ign (the same bits) on the
// present surfaces, every station settled.
bool memo_holds(const station_march_memo& memo, double r0, double m_ign);

// The rates and fluxes of the memo's march (memo_holds for r0 and st.m_ign):
// each lit station's root at it, the flux from the stations ahead, as
// station_march(st, r0, &out) would give them within rounding.
void station_march_again(const station_inputs& st, double r0, station_march_out& out);
