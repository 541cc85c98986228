// What a run records about its own trustworthiness: the steps whose pressure
// solution is not a root of the mass balance, how the run ended, the mass
// balance over the run, a burn beyond the grain, and gas properties or
// results outside their physical range. The core only counts; the report
// words the warnings.
#pragma once

#include <cstdint>

// How many steps had a property, and the first of them (0: none).
struct step_count {
    int64_t count = 0;
    int32_t first = 0;
};

inline void count_step(step_count& c, int32_t j) {
    if (c.count == 0) c.first = j;
    c.count = c.count + 1;
}

struct run_health {
    // Pressure solutions that are not a root: the iteration ran out of passes
    // (it = max_iter + 1), stopped on a trial pressure that is not a number,
    // or converged on a pass whose trial was range-corrected (reflected above
    // Patm or pulled back from 1e10 Pa).
    step_count not_converged;
    step_count not_a_number;
    step_count range_corrected;
    // With the bracketed solver: steps solved again, and steps where no sign
    // change of the residual was found, which keep the relaxed result.
    step_count resolved;
    step_count no_sign_change;

    // The run reached max_passos before the thrust fell to 0.1 N.
    bool max_passos_reached = false;

    // Rows of the results table the run gave, and whether it ended with none
    // (max_passos not positive, or a first step that ends the run).
    int64_t rows = 0;
    bool ended_without_rows = false;

    // Mass balance, kg: the gas the burning surface adds to the chamber (the
    // model's own source terms), the gas ejected through the nozzle, and the
    // gas held in the chamber at the start and at the end.
    double gas_produced = 0;
    double gas_ejected = 0;
    double gas_held_start = 0;
    double gas_held_end = 0;
    // The whole mass that the last burn step burned, rho Ab r dt (with axial
    // stations, the sum over the stations of their last steps): that step
    // is a full step although it passes the web, so a run that ejects the
    // whole burned mass may eject up to this much more than was loaded.
    double last_step_burned = 0;

    // Burn steps whose burned distance lies beyond the grain's web while the
    // burn goes on (type 11), and steps of a grain type without a model.
    step_count beyond_web;
    step_count no_grain_model;

    // Accepted pressures at which a gas fit gives k <= 1, Rg <= 0, T0 <= 0 or
    // a condensed share outside [0, 1), and rows holding a value that is not
    // a number.
    step_count bad_gas;
    step_count nan_result;

    // Expansion mode 2: steps whose exit Mach number did not settle (its
    // area ratio misses the nozzle's by more than 10 %).
    step_count exit_mach_unsettled;

    // With +erosive: steps where a station's erosive rate did not settle
    // (the rate without flow stands there), and the stations in all.
    step_count erosive_failed;
    int64_t erosive_failed_stations = 0;

    // With a tabulated propellant: accepted pressures below the first or
    // above the last row of the table, where the end row's values stand in.
    step_count outside_table;
};
