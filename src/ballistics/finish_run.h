// The summary of a finished run, the one thing every tool takes from a run
// once next_step has returned false (or the caller stopped stepping): the
// case as the run left it, the totals, the health counts, the design figures,
// the figures of the summary report with the embarked propellant mass, and
// how the run ended.
//
//     simulation s = start_simulation(c);
//     step_event ev;
//     while (s.started.ok && next_step(s, ev)) { ... }
//     const finished_run r = finish_run(s);
//     if (r.end == run_end::not_started) ... r.started says why
#pragma once

#include <cstdint>

#include "ballistics/simulation.h"
#include "model/case_input.h"
#include "model/design_figures.h"
#include "model/grain_setup.h"
#include "model/motor_state.h"
#include "model/run_health.h"
#include "model/summary_figures.h"

// Whether the grain type has an envelope formula for its mass (types 1 to 10).
bool has_propellant_mass(int32_t grao);

// Embarked propellant mass, kg (0 for grain types without a mass block).
double propellant_mass(const case_input& c);

// The figures of the summary report's totals and averages block, from the
// totals and the case.
summary_figures summary_figures_of(const case_input& c, const run_summary& s);

enum class run_end {
    finished,      // next_step ran to the end of the run
    not_started,   // the grain could not be set up: `started` says why
    stopped,       // the caller stopped stepping first: the figures are those of the steps run
};

struct finished_run {
    run_end end = run_end::not_started;
    geometry_result started;
    case_input c;              // as the run left it: cone in order, a and n the burn-rate pair last in use
    run_summary totals;
    run_health health;
    summary_figures figures;   // with the embarked propellant mass, figures.m_prop
    design_figures design;
};

// Nothing but the case and `started` for a run that did not start.
finished_run finish_run(const simulation& s);
