// A case loaded as every program loads it: from the file at a path, or from
// the one that ./empuxo.in names; its warnings said, the settings given on
// the command line put over the case's, the strict refusal, the stem of its
// output names.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "input/case_reader.h"
#include "model/case_input.h"

// The settings that a command line puts over a case's own.
struct case_overrides {
    bool strict = false;                        // --strict: as +strict
    std::optional<solver_kind> solver;          // --solver
    std::optional<condensed_mode> condensed;    // --condensed
};

struct loaded_case {
    int status = 0;          // 0: loaded; otherwise the exit status, its lines said
    case_input c;
    read_result rd;          // the reader's result (its case text and name)
    std::string stem;        // the title without its outer blanks: every output's name
    // Outside strict mode, the strict check's lines of the case as read: a
    // run on it is not to be trusted (exit_unclean).
    std::vector<std::string> refusable;
};

// The case of `path`, or the one named by ./empuxo.in when `path` is empty,
// with the table and propellant files it needs. The reader's warnings go to
// standard error as "PROGRAM: warning: ..."; a case that cannot be read, or
// that the strict check refuses (one line per value, then the count), gives
// exit_failed. A case read from a path keeps that path as its file name.
loaded_case load_case(const char* program, const std::string& path, const case_overrides& o);

// The overrides put over a case: the condensed mode first (a flowing mixture
// takes the bracketed solver unless a solver is chosen), then the solver.
void apply_overrides(case_input& c, const case_overrides& o);

// The parsed names of the command-line settings: true when `text` names one.
bool solver_of_name(const std::string& text, solver_kind& s);
bool condensed_of_name(const std::string& text, condensed_mode& m);
