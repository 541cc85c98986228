// What one step of a run did, for whoever drives the run to write: the
// frame of the port that is due, the invalid-expansion message, the row,
// the burn-out line, in the order they are written. A step may end its
// phase without a row; the end of the burn phase is an event of its own.
#pragma once

#include <cstdint>

#include "model/grain_state.h"
#include "model/motor_state.h"

struct step_event {
    // The burn phase has ended (no step): the blowdown follows, or the run ends.
    bool burn_over = false;
    bool blowdown = false;   // a step of the blowdown
    int32_t j = 0;           // step number

    // Type 4: a frame of the port is due, frame number frame->n_quadro; the
    // radii are those of the grain after this step's advance.
    const grain_geometry* frame = nullptr;
    // The exit plane found no expansion mode for a supersonic flow: the phase
    // ends with no row.
    bool invalid_expansion = false;

    bool has_row = false;
    step_record row;

    // Console line of the burn-out test that ended the burn phase after the row.
    const char* burnout_line = nullptr;
};
