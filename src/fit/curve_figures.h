// The figures of a thrust and pressure trace, measured or simulated, by one
// set of definitions:
//   - ignition t0: where the reference signal (the thrust, or the pressure
//     above Patm when only pressure is known) first rises through 5 % of its
//     peak, linearly interpolated between the two samples, at the first
//     crossing followed by two more samples above the threshold;
//   - burn end: where it last falls through the same threshold, interpolated
//     (the last sample when it never falls), at the last fall that follows
//     two more samples above the threshold; burn time = burn end - t0;
//   - total impulse, the pressure integral, c* and Cf over one window, from t0
//     to the last sample, by the trapezoidal rule on the samples (the first
//     piece starts at t0 with the values interpolated there);
//   - average thrust = impulse / burn time; average pressure = integral of p
//     from t0 to the burn end / burn time;
//   - c* = At * integral of p / m_prop (absolute p); Cf = I / (At * integral
//     of p); delivered specific impulse = I / (m_prop g0).
#pragma once

#include <string>
#include <vector>

// A trace: times (s, increasing) with thrust (N) and absolute pressure (Pa);
// either vector may be empty when that channel was not measured.
struct trace {
    std::vector<double> t, F, p;
};

inline constexpr double ignition_fraction = 0.05;

struct curve_figures {
    bool ok = false;
    std::string error;           // why not: no sample above the threshold, too few samples in the burn
    bool has_F = false, has_p = false, has_mass = false;
    double threshold = 0;        // of the reference signal (N, or Pa above Patm)
    double t0 = 0, t_end = 0, burn_time = 0;   // s
    std::size_t i_first = 0;     // first sample after t0
    int burn_samples = 0;        // samples from t0 to the burn end
    double I = 0, F_avg = 0, F_peak = 0;        // N s, N, N
    double p_int = 0, p_avg = 0, p_peak = 0;    // Pa s, Pa, Pa (absolute)
    double c_star = 0, Cf = 0, Isp = 0;         // m/s, -, s
};

// The figures of `tr`; `At` in m^2, `m_prop` in kg (0: no c* and no
// specific impulse), `Patm` in Pa. The reference signal is the thrust, or the
// pressure above Patm when the trace has no thrust or `pressure_reference`
// is set (a simulation compared with a firing that has only pressure).
curve_figures figures_of(const trace& tr, double At, double m_prop, double Patm, bool pressure_reference = false);

// Ignition and burn end of one signal at `threshold`; false when no sample
// rises through it followed by two more samples above it.
bool ignition_and_end(const std::vector<double>& t, const std::vector<double>& s, double threshold, double& t0,
                      double& t_end, std::size_t& i_first);

// The integral of the piecewise-linear signal from time a to the last sample.
double integral_from(const std::vector<double>& t, const std::vector<double>& s, double a);
// The same from a to b (a <= b inside the samples).
double integral_between(const std::vector<double>& t, const std::vector<double>& s, double a, double b);

// The value of the piecewise-linear signal at time x; `before` before the
// first sample, `after` after the last.
double value_at(const std::vector<double>& t, const std::vector<double>& s, double x, double before, double after);
