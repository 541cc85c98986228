// The double constants shared by the physics, the grain models and the
// reports. The two thresholds are single-precision values widened to double.
#pragma once

inline constexpr double pi = 3.141592653589793;
inline constexpr double two_pi = 6.283185307179586;
inline constexpr double pi_4 = 0.7853981633974483;
inline constexpr double g0 = 9.80665;   // standard gravity, m/s^2
inline constexpr double tiny_Ab_cone = static_cast<double>(1e-14f);   // 9.9999998245167e-15
inline constexpr double tiny_Ab_front = static_cast<double>(1e-12f);  // 9.999999960041972e-13
