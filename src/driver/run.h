// The run sequence of `queima`: read the case, set up the simulation, step it
// while writing the results table, the frames and the console lines, then the
// summary report, the charts and the animation.
#pragma once

#include <optional>

#include "model/case_input.h"

struct run_options {
    bool charts = true;    // write and run the plot scripts and the animation
    bool strict = false;   // --strict: as the case setting +strict
    // --solver: the solver of the run in place of the case's +solver (or of
    // the default, bracketed).
    std::optional<solver_kind> solver;
};

// One whole run in the current working directory; returns the exit status:
// 0 success; 1 failure, with its line on standard error last (a case refused
// under strict mode: one line for each error); 3 under strict mode, a run
// whose health is not clean, its outputs written. A run that completes ends
// its standard error with the result line (result_line).
int run(const run_options& opt);
