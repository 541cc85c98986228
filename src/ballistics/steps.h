// One time step of the burn phase and of the blowdown.
#pragma once

#include <cstdint>

#include "ballistics/code_path.h"
#include "model/case_input.h"
#include "model/grain_state.h"
#include "model/motor_state.h"
#include "model/step_event.h"

enum class step_outcome {
    done,       // the step has its row
    ends_now,   // the phase ends with no row for this step
};

struct pressure_terms;

// Everything a step reads besides the state it changes; `terms`, when set,
// keeps the residual's terms of the last trial pressure from step to step.
struct step_context {
    const case_input* c = nullptr;
    nozzle nz;
    pressure_terms* terms = nullptr;
    code_path path = code_path::baseline;   // compiled form of the pressure iteration
};

// Each fills the event's frame, invalid-expansion and row fields.
step_outcome burn_step(const step_context& ctx, int32_t j, grain_geometry& g, motor_state& m, run_summary& s,
                       step_event& ev);

step_outcome blowdown_step(const step_context& ctx, int32_t j, motor_state& m, run_summary& s, step_event& ev);
