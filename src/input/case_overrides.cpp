/*
 * Lays the given command-line settings over a case already read; absent ones leave its values
 * alone.
 */
#include "input/case_overrides.h"

void apply_overrides(case_input& c, const case_overrides& o) {
    // Only switches strict on: false keeps the case's own +strict.
    if (o.strict) c.strict = true;
    if (o.condensed) set_condensed(c, *o.condensed);
    if (o.solver) {
        c.solver = *o.solver;
        c.solver_given = true;
    }
}

// Matches exact lower-case words; on false, `s` keeps its old value.
bool solver_of_name(const std::string& text, solver_kind& s) {
    if (text == "relaxed") s = solver_kind::relaxed;
    else if (text == "bracketed") s = solver_kind::bracketed;
    else return false;
    return true;
}

bool condensed_of_name(const std::string& text, condensed_mode& m) {
    if (text == "inert") m = condensed_mode::inert;
    else if (text == "flowing") m = condensed_mode::flowing;
    else return false;
    return true;
}
