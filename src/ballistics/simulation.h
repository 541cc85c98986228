// A whole run in process, one step at a time: the burn phase until the grain
// has burned out, a step ends the phase or max_passos is reached, then the
// blowdown of the closed chamber until the thrust has fallen to 0.1 N (none
// for grain type 4). Nothing is written: each step's event says what to write.
//
//     simulation s = start_simulation(c);
//     if (!s.started.ok) ...;
//     step_event ev;
//     while (next_step(s, ev)) { /* write ev's frame, line, row ... */ }
//     const run_summary& totals = s.totals;
#pragma once

#include <cstdint>

#include "ballistics/pressure.h"
#include "ballistics/steps.h"
#include "grain/geometry.h"
#include "model/case_input.h"
#include "model/design_totals.h"
#include "model/grain_state.h"
#include "model/motor_state.h"
#include "model/run_health.h"
#include "model/step_event.h"

enum class run_phase { burn, burn_over, blowdown, done };

struct simulation {
    case_input c;              // the case, with the cone diameters in order
    grain_geometry g;
    geometry_result started;   // ok, or why the grain could not be set up
    step_context ctx;          // the nozzle; its case and terms pointers are renewed at every step
    pressure_terms terms;      // of the last trial pressure
    motor_state m;             // m.a, m.n: the burn-rate pair last in use
    run_summary totals;
    run_health health;
    design_totals design;
    run_phase phase = run_phase::done;
    int64_t j = 0;             // last step begun (wider than the step number)
    int64_t j_b = 0;           // last step of the burn phase
};

// Sets up the grain and the starting state: pressure Patm, the initial volume,
// x = 0, the burn-rate pair for Patm, all totals 0.
simulation start_simulation(const case_input& c);

// Takes the next step (or the end-of-burn marker) into `ev`; false when the
// run is over.
bool next_step(simulation& s, step_event& ev);

// With +throat_erosion: the throat of one step, widened from the last by the
// regression at the start-of-step pressure p over dt (At follows).
void erode_throat(nozzle& nz, const case_input& c, double p);

// Whether the grain type has a port: a core (types 2 to 4, 6 to 11) or a
// cone. Its area at the grain's present burned distance: the core circle,
// or the small end of the cone (m^2).
bool has_port(int32_t grao);
double port_area(const grain_geometry& g);
