// One time step of the burn phase and of the blowdown.
#pragma once

#include <cstdint>
#include <string>

#include "ballistics/state.h"
#include "physics/nozzle.h"

struct case_input;
struct grain_geometry;
struct results_table;

enum class step_outcome {
    done,       // row appended
    ends_now,   // the phase ends with no row for this step
    io_error,   // an output file failed (message in `error`)
};

// Everything a step reads besides the state it changes.
struct step_context {
    const case_input* c = nullptr;
    nozzle nz;
    results_table* table = nullptr;   // rows go here
};

step_outcome burn_step(const step_context& ctx, int32_t j, grain_geometry& g, motor_state& m,
                       run_summary& s, std::string& error);

step_outcome blowdown_step(const step_context& ctx, int32_t j, motor_state& m, run_summary& s,
                           std::string& error);
