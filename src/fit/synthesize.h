// A synthetic firing: a case's simulated thrust and gauge pressure written
// as a firing file (semicolons, decimal commas, a header naming the columns,
// comment lines saying it is synthetic), sampled at a fixed rate with
// Gaussian noise of a share of each curve's peak, a constant tare offset,
// 0.3 s of samples before ignition and 0.1 s after the run's end.
//
// The draws are the program's own (PCG32 and the polar method, draws/pcg32.h),
// stream 0 of the seed: one normal for the thrust, then one for the
// pressure, sample after sample.
#pragma once

#include <cstdint>
#include <string>

#include "fit/fit.h"

inline constexpr double synthetic_lead = 0.3;    // s of samples before ignition
inline constexpr double synthetic_tail = 0.1;    // s after the run's last row
inline constexpr double synthetic_tare_F = 0.02; // tare offset of the thrust, share of its peak
inline constexpr double synthetic_tare_p = 0.01; // of the gauge pressure, share of its peak

// `noise_pct`: the standard deviation in % of each curve's peak.
// `noise_corr_s` > 0: the noise correlated over that many seconds, as a
// stand's filter and its mounting give: a first-order autoregression
// e_k = rho e_(k-1) + sqrt(1 - rho^2) sigma z_k with rho = exp(-1 / (rate
// tau)), of the same standard deviation, whose correlation falls to 1/e
// after tau. 0: independent samples.
std::string synthetic_firing_text(const case_input& c, const std::string& case_path, const sim_run& s, double rate_hz,
                                  double noise_pct, uint64_t seed, double noise_corr_s = 0);
