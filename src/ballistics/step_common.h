// Pieces shared by the burn and blowdown steps: the solver settings of a case,
// the exit plane at the accepted pressure, and the row of a step.
#pragma once

#include <cstdint>

#include "ballistics/pressure.h"
#include "ballistics/steps.h"
#include "model/motor_state.h"

solver_settings solver_settings_of(const case_input& c);

// The case's propellant table, or null where the fits of prop are used.
const propellant_table* table_of(const case_input& c);

// The burn rate a p^n at m.p, with P^n of the last trial pressure when it is m.p
// (the previous step's accepted pressure) and n the same.
double burn_rate_at(const step_context& ctx, const motor_state& m);

// Residual inputs of a step from the state at its start (after the grain's
// advance in the burn phase); `burning` false: the blowdown's closed chamber.
// `st`: the stations' march of the step, or null.
residual_inputs residual_of(const step_context& ctx, const motor_state& m, double p0, bool burning,
                            const station_inputs* st = nullptr);

// Solves the step's end pressure from p0 and stores p, dp and it in m.
void solve_step_pressure(const step_context& ctx, motor_state& m, double p0, bool burning,
                         const station_inputs* st = nullptr);

// Gas properties and exit plane at the accepted pressure m.p. False for an
// invalid expansion mode.
bool exit_plane_at(const step_context& ctx, motor_state& m);

// The row of a completed step; burn rate (m/s) and K = Ab/At are passed in
// (both 0 in the blowdown).
step_record record_of(const step_context& ctx, const motor_state& m, double r, double K);
