// The run sequence of `queima`: read the case, set up the simulation, step it
// while writing the results table, the frames and the console lines, then the
// summary report, the charts and the animation.
#pragma once

struct run_options {
    bool charts = true;   // write and run the plot scripts and the animation
};

// One whole run in the current working directory; returns the exit status
// (0 success, 1 failure, with one line on standard error).
int run(const run_options& opt);
