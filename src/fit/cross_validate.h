// A prediction tested on firings the fit never saw. One pair held out
// (--hold-out) is predicted with the values fitted to the others and, as
// the fit cannot know them for it, its own case's per-case values (Cd,
// v_spread, throat_erosion). The cross-validation holds out each pair in
// turn: the others fitted with the same options (values, starts, resamples,
// seed), the held-out one predicted, and the measured impulse, peak
// pressure and burn time set beside the prediction and the bootstrap's 95 %
// interval of what its firing would measure.
//
//     held_prediction h = predict_held_out(pair, setup, fit.value);
//     cross_validation cv = cross_validate(pairs, "a,n", options, 200, stderr);
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "fit/bootstrap.h"
#include "fit/fit.h"

// A held-out pair: its case as given and its prediction, each compared with
// its firing.
struct held_prediction {
    sim_run before, after;
    comparison cb, ca;
};
held_prediction predict_held_out(const fit_pair& h, const fit_setup& f, const std::vector<double>& v);

// The figures of a prediction beside the measured ones, for a standard-output
// line: "impulse measured M, predicted P (95 % LO to HI) N s; peak pressure
// ...; burn time ...; RMS thrust X %, pressure Y %" ("-" for a figure the
// firing does not measure or the prediction does not give; no interval where
// an interval pointer is null).
std::string held_out_figures_text(const comparison& ca, const sim_run& after, const interval* I, const interval* p_peak,
                                  const interval* burn_time);

// Whether a measured figure lies inside its interval: -1 unknown (not
// measured, no interval), 0 outside, 1 inside.
int inside(double measured, const interval* ci);

struct cv_fold {
    std::size_t held = 0;          // the pair held out
    bool ok = false;               // the others' fit gave finite values
    std::string error;             // why the fold has no prediction
    fit_setup setup;               // of the others
    fit_result fit;
    bootstrap_result boot;         // its held-out figures after those of the others
    held_prediction pred;
    std::vector<bound_hit> hits;   // values of this fold's fit at their bounds
    // The bootstrap's intervals of the held-out pair's figures (null without).
    const interval* I() const;
    const interval* p_peak() const;
    const interval* burn_time() const;
    int in_I = -1, in_p_peak = -1, in_burn_time = -1;
};

struct cross_validation {
    std::vector<cv_fold> folds;    // one per pair, in the pairs' order
    int evaluations = 0;           // of the fits and the bootstraps, over every fold
};

// Each pair held out in turn. `options` gives the starts, threads, seed and
// evaluation limit of each fold's fit; `resamples` its bootstrap (0 none:
// no intervals). Progress lines go to `progress` (may be null).
cross_validation cross_validate(const std::vector<fit_pair>& pairs, const std::string& list, const fit_setup& options,
                                int resamples, std::FILE* progress);

// The fit report's section: one row per held-out firing (measured and
// predicted impulse, peak pressure and burn time, whether each measured
// figure is inside its interval, the RMS), then each fold's intervals and
// values.
std::string cross_validation_report_text(const std::vector<fit_pair>& pairs, const cross_validation& cv);

// Standard-output line of fold `k`, after "queima-fit: ".
std::string cross_validation_line(const std::vector<fit_pair>& pairs, const cv_fold& fold);
