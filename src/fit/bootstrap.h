// The honest uncertainty of a fit: a block bootstrap of its residuals. The
// residuals of real firings are correlated (the stand's filter, the model's
// own error), so the Jacobian's sigma, which takes them as independent, is a
// lower bound. Here each resample is the fitted simulation plus the
// residuals put back in blocks of their correlation length (a circular
// moving-block bootstrap, which keeps the correlation inside a block), fitted
// again from the fitted values; the spread of the refitted values and of the
// figures they predict gives the 95 % intervals.
//
//     bootstrap_result b = bootstrap(pairs, f, r.value, 200);   // f.jobs threads, f.seed
#pragma once

#include <cstddef>
#include <vector>

#include "fit/fit.h"

// The lag (in samples) at which the autocorrelation of `r` (its mean taken
// out) first falls below 1/e: for noise correlated as exp(-lag/tau), tau in
// samples. 1 for independent samples; at most a quarter of the samples.
std::size_t correlation_length(const std::vector<double>& r);

struct interval {
    double lo = 0, hi = 0;
};

// The 2.5 % and 97.5 % quantiles of `x` (sorted here; linear between order
// statistics).
interval interval_95(std::vector<double> x);

// The figures a fit predicts for one pair: total impulse (N s), peak
// absolute pressure (Pa), burn time (s).
struct predicted {
    double I = 0, p_peak = 0, burn_time = 0;
};
predicted predicted_of(const fit_pair& p, std::size_t k, const fit_setup& f, const std::vector<double>& v);

struct bootstrap_result {
    bool ok = false;
    int resamples = 0;
    int failed = 0;                          // resamples whose fit gave no finite value: left out
    int evaluations = 0;                     // of the objective, over every resample
    std::vector<std::size_t> block;          // per pair: block length in samples
    std::vector<interval> value;             // per parameter
    std::vector<interval> I, p_peak, burn_time;   // per pair
};

// `resamples` block resamples of the residuals at `best`, each fitted from
// `best` with one start; stream 1000 + b of f.seed draws resample b, so that
// the result is the same for any number of threads (f.jobs).
bootstrap_result bootstrap(const std::vector<fit_pair>& pairs, const fit_setup& f, const std::vector<double>& best,
                           int resamples);

// The pairs with their measured curves replaced by the simulation at `v`
// plus the residuals at `v` resampled in blocks (draws from `g`), inside
// each pair's objective window; samples outside it stay as measured.
std::vector<fit_pair> resampled_pairs(const std::vector<fit_pair>& pairs, const fit_setup& f, const std::vector<double>& v,
                                      const std::vector<std::size_t>& block, uint64_t seed, uint64_t stream);
