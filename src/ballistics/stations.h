// The axial stations inside the mass balance: for a trial pressure, the
// stations marched from the head end, each burning at its own rate, the
// port's mass flux at a station coming from the mass produced upstream of
// it (and the igniter's gas, which enters at the head end).
#pragma once

#include <cstddef>
#include <cstdint>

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
