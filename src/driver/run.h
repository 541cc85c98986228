// The run sequence of `queima`: read the case, set up the simulation, step it
// while writing the results table, the frames and the console lines, then the
// summary report, the charts and the animation.
#pragma once

#include <string>

#include "tool/case_load.h"

struct run_options {
    bool charts = true;         // write and run the plot scripts and the animation
    std::string case_path;      // the case file; empty: the one ./empuxo.in names
    case_overrides overrides;   // --strict, --solver, --condensed
};

// One whole run in the current working directory; returns the exit status:
// 0 a clean run; 1 failure, nothing computed or an output not written, with
// its line "queima: error: ..." on standard error last (a case refused under
// strict mode: one line for each error before it); 3 a run whose outputs are
// all written, the same bytes as with 0, but whose health is not clean, whose
// case holds a value strict mode refuses or an implausible one, or a chart
// not drawn (report/trust.h). A run that completes ends its standard error
// with the result line (result_line).
int run(const run_options& opt);
