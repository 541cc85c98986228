// --fit auto: the model the firings call for. First a, n, Et and Cd (Et
// alone where no firing measures both curves: from thrust alone, or pressure
// alone, Et and Cd move the curve together and cannot be told apart), then
// each effect in turn, erosive burning (alpha), flame spread (v_spread),
// throat erosion (its rate) and, on firings at different grain temperatures,
// sigma_p; an effect is kept when the Bayesian information criterion falls:
//
//     BIC = n_eff ln(J) + k ln(n_eff),
//
// J the objective (the weighted mean squares of the residuals), k the
// number of values fitted, n_eff the effective number of samples: the
// samples of each pair divided by its residuals' correlation length, summed
// over the pairs, taken once from the residuals of the first model (whose
// missing physics makes them the longest correlated), so that every model is
// judged on the same samples. An effect the case does not have is switched
// on (with stations where it needs them) from a value that changes little;
// an effect the case has on stays on in every model, and trying it fits its
// value (not kept: the case's own value stays).
//
//     auto_result a = fit_auto(pairs, options, stderr);   // options: starts, jobs, seed
//     // a.pairs, a.setup: the kept model, to fit as any --fit LIST
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "fit/fit.h"

// One model tried.
struct auto_model {
    std::string effect;        // "" for the first model, else e.g. "alpha (+erosive)"
    std::string list;          // its --fit list
    bool tried = false;        // false: the effect cannot be tried here, `why` says
    std::string why;
    double objective = 0;
    double rms = 0;            // % of the peaks: the root of the mean over the curves of each one's mean square
    double criterion = 0;      // BIC
    std::size_t values = 0;
    bool kept = false;
};

struct auto_result {
    std::string error;                 // a fault that stops the procedure (no model could be fitted)
    std::vector<fit_pair> pairs;       // the cases with the kept effects switched on
    fit_setup setup;                   // the kept model, its starts the fitted values
    std::vector<auto_model> models;
    std::vector<std::size_t> corr_length;   // per pair, samples, of the first model's residuals
    std::size_t samples = 0;
    double n_eff = 0;
    int evaluations = 0;               // over every model tried
    std::vector<std::string> switched_on;   // "+erosive" etc. switched on for every case
};

// Stations given to a grain that has one when an effect needs them.
inline constexpr int auto_stations = 10;

// The procedure: the first model fitted with `options`' starts, jobs and
// seed; each model after it from where the model before it ended, with the
// effect at each of three start values (in parallel), the best kept.
auto_result fit_auto(const std::vector<fit_pair>& pairs, const fit_setup& options, std::FILE* progress);

// A held-out pair with the kept shared effects (erosive burning) switched
// on as for the fitted pairs, so that their fitted values reach its
// prediction; its per-case effects stay as its case has them.
fit_pair held_out_for(const fit_pair& p, const auto_result& a);

// The criterion of objective J with k values on n_eff effective samples.
double information_criterion(double J, std::size_t k, double n_eff);

// The table of the models tried, for the fit report (ISO-8859-1) and for
// standard output (one line per model, after "queima-fit: ").
std::string auto_report_text(const auto_result& a);
std::vector<std::string> auto_lines(const auto_result& a);
