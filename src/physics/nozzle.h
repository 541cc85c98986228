// Isentropic nozzle relations, the exit plane of each expansion mode and the
// thrust with its pressure and momentum parts.
#pragma once

#include <cmath>
#include <cstdint>

#include "model/motor_state.h"
#include "physics/exact_math.h"

// The three relations are inline: the pressure iteration evaluates them at
// every trial pressure. Products left to right as written, squares as
// products.

// M of an isentropic expansion from p to Patm (NaN for p < Patm).
QM_INLINE double mach_from_pressure_ratio(double p, double Patm, double k) {
    return std::sqrt((2 / (k - 1)) * (qm::pow(p / Patm, (k - 1) / k) - 1));
}

// Nozzle mass flow at Mach number M in the throat (M = 1: choked), kg/s:
// Cd M At p / sqrt((Rg Tc / k) q), q = w^e with w = 1 + (k-1)/2 M^2 and
// e = (k+1)/(k-1).
QM_INLINE double flow_power_base(double M, double k) { return 1 + ((k - 1) / 2) * (M * M); }
QM_INLINE double flow_power_exponent(double k) { return (k + 1) / (k - 1); }

// The flow with q already raised.
QM_INLINE double nozzle_mass_flow_with(double Cd, double M, double At, double p, double k, double Rg, double Tc,
                                       double q) {
    return Cd * M * At * p / std::sqrt((Rg * Tc / k) * q);
}

QM_INLINE double nozzle_mass_flow(double Cd, double M, double At, double p, double k, double Rg, double Tc) {
    return nozzle_mass_flow_with(Cd, M, At, p, k, Rg, Tc, qm::pow(flow_power_base(M, k), flow_power_exponent(k)));
}

// Velocity of gas expanded from stagnation temperature Tc to Mach number M, m/s.
QM_INLINE double exit_velocity(double M, double k, double Rg, double Tc) {
    return M * std::sqrt(k * Rg * Tc / (1 + ((k - 1) / 2) * (M * M)));
}

// Area ratio A/At of an isentropic flow at Mach number M:
// (1/M) ((1 + (k-1)/2 M^2) / ((k+1)/2))^((k+1)/(2(k-1))).
double area_ratio_at_mach(double M, double k);

// Supersonic root of the area-ratio relation for eps = (Ds/Dt)^2.
double exit_mach(double k, double eps, double tol);

// Exit plane at chamber pressure p with the gas properties at p. Returns false,
// leaving `out` untouched, when the flow is supersonic and `expansion` is not
// 0, 1 or 2 (the caller reports it and ends its phase).
bool exit_plane(const nozzle& nz, double p, double k, double Rg, double Tc, exit_state& out);

// cos of an angle given in degrees, 0 to 90, by its series: the same bits on
// every system.
double cos_degrees(double deg);
// The divergence factor of a conical divergent of half-angle alpha (degrees),
// (1 + cos alpha)/2: the share of the momentum thrust along the axis.
double divergence_factor(double half_angle_deg);
