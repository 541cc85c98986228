// The honest uncertainty of a fit: a block bootstrap of its residuals. The
// residuals of real firings are correlated (the stand's filter, the model's
// own error), so the Jacobian's sigma, which takes them as independent, is a
// lower bound. Here each resample is the fitted simulation plus the
// residuals put back in blocks of three correlation lengths (a circular
// moving-block bootstrap, which keeps the correlation inside a block; blocks
// of one length carry only about 0.6 of the spread of noise correlated over
// that length, three about 0.8), and shifted by a tare error of its own
// (the mean of the samples before ignition, resampled in the same blocks),
// fitted again from the fitted values. The
// fitted values' 95 % intervals are basic bootstrap intervals: the
// refitted values' quantiles reflected about the fit, so that a fit whose
// resamples fall to one side of it (a biased estimate) has its interval on
// the other side, where the truth lies; the figures' intervals are the
// quantiles of the figures as the firing would measure them.
//
//     bootstrap_result b = bootstrap(pairs, f, r.value, 200);   // f.jobs threads, f.seed
#pragma once

#include <cstddef>
#include <vector>

#include "draws/pcg32.h"
#include "fit/fit.h"

// The lag (in samples) at which the autocorrelation of `r` (its mean taken
// out) first falls below 1/e: for noise correlated as exp(-lag/tau), tau in
// samples. 1 for independent samples; at most a quarter of the samples.
std::size_t correlation_length(const std::vector<double>& r);

struct interval {
    double lo = 0, hi = 0;
};

// Blocks of the bootstrap, in correlation lengths of the residuals.
inline constexpr std::size_t block_lengths = 3;

// The 2.5 % and 97.5 % quantiles of `x` (sorted here; linear between order
// statistics).
interval interval_95(std::vector<double> x);

// The basic bootstrap interval of a value fitted at `best` whose refits have
// the quantiles `q`: [2 best - q.hi, 2 best - q.lo] (Davison and Hinkley,
// Bootstrap Methods and their Application, 1997, section 5.2), as ratios
// ([best^2 / q.hi, best^2 / q.lo]) for a value searched on its logarithm;
// within the value's bounds lo, hi.
interval basic_interval(const interval& q, double best, bool ratio, double lo, double hi);

// The figures a fit predicts for one pair: total impulse (N s), peak
// absolute pressure (Pa), burn time (s), as its firing would measure them:
// the figures of the simulation at the pair's measured times plus its
// residuals put back in blocks (so that the noise's own bias of a peak or
// of a burn end read off a noisy trace is in them).
struct predicted {
    double I = 0, p_peak = 0, burn_time = 0;
};
predicted predicted_of(const fit_pair& p, std::size_t k, const fit_setup& f, const std::vector<double>& v);
predicted measured_prediction(const fit_pair& p, std::size_t k, const fit_setup& f, const std::vector<double>& v,
                              std::size_t block, uint64_t seed, uint64_t stream);

struct bootstrap_result {
    bool ok = false;
    int resamples = 0;
    int failed = 0;                          // resamples whose fit gave no finite value: left out
    int evaluations = 0;                     // of the objective, over every resample
    std::vector<std::size_t> block;          // per pair: block length in samples (block_lengths correlation lengths)
    std::vector<interval> value;             // per parameter
    std::vector<interval> I, p_peak, burn_time;   // per pair, then per held-out pair
};

// `resamples` block resamples of the residuals at `best`, each fitted from
// `best` with one start (the simplex, then Levenberg-Marquardt steps); stream 1000 + b of f.seed draws resample b, so that
// the result is the same for any number of threads (f.jobs). `held`: pairs
// left out of the fit, whose figures each resample's values predict too
// (with their own per-case values).
bootstrap_result bootstrap(const std::vector<fit_pair>& pairs, const fit_setup& f, const std::vector<double>& best,
                           int resamples, const std::vector<fit_pair>& held = {});

// The index of a held-out pair for case_with: no per-case value of the fit is its own.
inline constexpr std::size_t held_out_index = static_cast<std::size_t>(-1);

// The pairs with their measured curves replaced by the simulation at `v`
// plus the residuals at `v` resampled in blocks (draws from `g`), inside
// each pair's objective window; samples outside it stay as measured. Then
// every sample of a tared curve less the mean of its samples before
// ignition resampled in the same blocks: the tare's error of this resample.
std::vector<fit_pair> resampled_pairs(const std::vector<fit_pair>& pairs, const fit_setup& f, const std::vector<double>& v,
                                      const std::vector<std::size_t>& block, uint64_t seed, uint64_t stream);

// The same for one pair with the case index k of case_with (held_out_index
// for a pair the fit did not see), drawing from `g`.
fit_pair resampled_pair(const fit_pair& p, std::size_t k, const fit_setup& f, const std::vector<double>& v, std::size_t block,
                        pcg32& g);

// The residuals' correlation length of pair k at v (the longer of its channels').
std::size_t pair_block(const fit_pair& p, std::size_t k, const fit_setup& f, const std::vector<double>& v);
