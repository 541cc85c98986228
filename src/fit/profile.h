// The profile of the objective for each fitted value: the value held at
// each point of a grid across its interval, the others fitted again (one
// start, from the best values), and the objective recorded. Where the
// profile rises above its minimum by chi2(1 value, 95 %) = 3.841 times the
// residual variance s2 = J/(m - k) (J the objective, m residuals, k values)
// lies the edge of the profile's 95 % interval: the likelihood-ratio interval
// of a least-squares fit with independent residuals of equal variance. For an
// objective that is quadratic in the values it is the Jacobian's +-1.96
// sigma; where it is not (a skewed valley, a bound, steps in dt) the profile
// follows the objective's real shape. It takes the residuals as independent,
// as sigma does.
//
//     profile_result pr = profile(pairs, f, r, &boot, 21);   // f.jobs threads
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "fit/bootstrap.h"
#include "fit/fit.h"
#include "report/output_file.h"
#include "report/plots.h"

// chi2 with one degree of freedom at 95 %: 1.959964^2.
inline constexpr double chi2_1_95 = 3.841458820694124;

// Grid points of a profile when --profile-points is not given (odd: the
// fitted value is the middle one).
inline constexpr int default_profile_points = 21;

struct value_profile {
    std::size_t param = 0;
    // The grid, increasing: the fitted value is x[(N - 1) / 2], or the first
    // or the last point when it lies on a bound.
    std::vector<double> x;
    std::vector<double> objective;    // the others refitted at each point
    std::vector<int> evaluations;
    std::size_t lowest = 0;           // the grid point of the lowest objective
    // The 95 % interval where the profile crosses the threshold, linear
    // between grid points. Not crossed inside the grid: `lo_open` (or
    // `hi_open`), the interval then runs at least to the grid's end; a
    // grid that ends at the value's bound gives `lo_at_bound` instead.
    interval ci;
    bool lo_open = false, hi_open = false;
    bool lo_at_bound = false, hi_at_bound = false;
};

struct profile_result {
    bool ok = false;
    int points = 0;
    double J_fit = 0;          // the fit's objective
    double J_lowest = 0;       // the lowest objective any profile point found (<= J_fit)
    std::size_t m = 0;         // residuals
    double s2 = 0;             // residual variance J_fit / (m - k), in objective units
    double threshold = 0;      // chi2_1_95 * s2: the rise that bounds the interval
    int evaluations = 0;       // over every grid point
    std::vector<value_profile> values;   // one per fitted value, in the order of f.params
    // A profile point below the fit's objective by more than a tenth of the
    // threshold: the fit did not reach the minimum, and the profile's
    // interval is about the lower point.
    bool below_fit = false;
};

// The grid of value i: `points` points (odd, at least 3) from v - 2w to v +
// 2w, clipped to the value's bounds, with v = r.value[i] the middle one and
// w the larger of the Jacobian's 2 sigma and the bootstrap interval's wider
// half (5 % of |v| when neither is known). A value on a bound gets only the
// (N + 1) / 2 points on the other side.
std::vector<double> profile_grid(const fit_setup& f, const fit_result& r, const bootstrap_result* boot, std::size_t i,
                                 int points);

// Every value's profile; the grid points in parallel on f.jobs threads, each
// into its own place, so the result has the same bits for any number of
// threads.
profile_result profile(const std::vector<fit_pair>& pairs, const fit_setup& f, const fit_result& r,
                       const bootstrap_result* boot, int points);

// The fit report's section: the three intervals of each value side by side
// (the Jacobian's +-2 sigma, the bootstrap's 95 %, the profile's 95 %), the
// rule, and the chart files.
std::string profile_report_text(const fit_setup& f, const fit_result& r, const bootstrap_result* boot,
                                const profile_result& pr, const std::string& stem, bool charts);

// The file part of value i's chart names: its name with brackets turned to
// '_' ("Cd[2]" -> "Cd_2").
std::string profile_file_name(const fit_param& q);

// The chart data of value i: value, objective, its rise over the lowest in
// units of s2, and the Jacobian's parabola ((x - v) / sigma)^2 (NaN without
// sigma).
std::string profile_data_text(const fit_setup& f, const fit_result& r, const profile_result& pr, std::size_t i);

// The chart scripts, ./output/<stem>_perfil_<name>.gnu, one per value.
std::vector<chart_script> profile_charts(const fit_setup& f, const fit_result& r, const bootstrap_result* boot,
                                         const profile_result& pr, const std::string& stem);

// Writes each value's data file, then its script, drawn as the other charts.
write_result write_profile_charts(const fit_setup& f, const fit_result& r, const bootstrap_result* boot,
                                  const profile_result& pr, const std::string& stem, std::vector<std::string>& not_drawn);

// The profile's part of a value's standard-output line:
// "; profile 95 % LO to HI" (">" or "<" before an open side, "(at its bound)").
std::string profile_line_text(const profile_result& pr, std::size_t i);
