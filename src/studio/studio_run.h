// One run of a case in memory for the studio and its HTML report: every row
// of the results table with the port's mass flux and area beside it, the
// summary and design figures, the run health, and why the run stopped when
// it did not finish (a newer edit, the wall-time cap, the cell cap, the cap
// on the passes of a step).
//
//     studio_limits lim;  lim.wall_seconds = 2;  lim.max_cells = 10000000;
//     const studio_run r = run_case(c, lim, &stop_flag);
//     if (r.stop != run_stop::finished) ...;   // r.stop_text says why
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "model/case_input.h"
#include "model/design_figures.h"
#include "model/motor_state.h"
#include "model/run_health.h"
#include "report/health.h"
#include "report/summary.h"

// Caps of a live run; 0 means none.
struct studio_limits {
    double wall_seconds = 0;   // wall time of the stepping
    int64_t max_cells = 0;     // cells of the activation-front grain (type 4)
    // Passes of the pressure iteration in one step (max_iter): the flag and
    // the clock are looked at between steps only, so a step must stay short.
    int64_t max_iter = 0;
};

enum class run_stop { finished, cancelled, wall_cap, cell_cap, iteration_cap, not_started };

struct studio_run {
    case_input c;              // as the run left it: cone in order, a and n last in use
    run_stop stop = run_stop::not_started;
    std::string stop_text;     // why it stopped early or did not start; empty when finished
    std::vector<step_record> rows;
    // Per row: the mass flux through the port rho Ab r / port area (kg/(m^2 s),
    // 0 in the blowdown) and the port area (m^2); empty for grains without a port.
    bool has_port = false;
    std::vector<double> G, A_port;
    run_summary totals;
    run_health health;
    summary_figures summary;
    design_figures design;
    std::vector<health_warning> warnings;   // run health, as queima words it
};

// Runs the case to its end, or until `stop` (may be null) is set or a cap is
// reached; `stop` and the wall clock are looked at every 16 steps (a step of
// a type-4 grain of 10^7 cells takes about 10 ms).
studio_run run_case(const case_input& c, const studio_limits& lim, const std::atomic<int>* stop);
