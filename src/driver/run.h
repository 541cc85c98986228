// The run sequence: read the case, initialise the grain, burn phase,
// blowdown, results table, summary report, charts, animation.
#pragma once

#include <string>

#include "ballistics/state.h"

struct case_input;
struct grain_geometry;
struct results_table;

struct run_options {
    bool charts = true;   // write and run the plot scripts and the animation
};

// One whole run in the current working directory; returns the exit status
// (0 success, 1 failure, with one line on standard error).
int run(const run_options& opt);

struct phases_result {
    bool ok = true;
    std::string error;   // an output file failed
    motor_state m;
    run_summary s;
};

// The burn phase and the blowdown on a case already read and a grain already
// initialised, with their console lines; rows go to `table`, which stays open.
phases_result run_phases(const case_input& c, grain_geometry& g, results_table& table);
