// A case loaded as every program loads it: from the file at a path, or from
// the one that ./empuxo.in names; its warnings said, the settings given on
// the command line put over the case's, the strict refusal, the stem of its
// output names.
#pragma once

#include <string>
#include <vector>

#include "input/case_overrides.h"
#include "input/case_reader.h"
#include "model/case_input.h"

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

