// The settings that a command line puts over a case's own (--strict,
// --solver, --condensed), their names as the options spell them, and how
// they are put over a case read: by every program that loads a case, and by
// the design search on each trial case it reads.
#pragma once

#include <optional>
#include <string>

#include "model/case_input.h"

struct case_overrides {
    bool strict = false;                        // --strict: as +strict
    std::optional<solver_kind> solver;          // --solver
    std::optional<condensed_mode> condensed;    // --condensed
};

// The overrides put over a case: the condensed mode first (a flowing mixture
// takes the bracketed solver unless a solver is chosen), then the solver.
void apply_overrides(case_input& c, const case_overrides& o);

// The parsed names of the command-line settings: true when `text` names one.
bool solver_of_name(const std::string& text, solver_kind& s);
bool condensed_of_name(const std::string& text, condensed_mode& m);
