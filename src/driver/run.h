// The run sequence: read the case, initialise the grain, burn phase,
// blowdown, results table, summary report, charts, animation.
#pragma once

struct run_options {
    bool charts = true;   // write and run the plot scripts and the animation
};

// One whole run in the current working directory; returns the exit status
// (0 success, 1 failure, with one line on standard error).
int run(const run_options& opt);
