// A propellant file, named by a case's "+propellant FILE" setting: the gas
// properties of one composition tabulated over chamber pressure.
//
//   # comment lines: the tool that made the table, its version, its inputs
//   nome = KNSB 65/35
//   # p_Pa        k         Rg        T0        Xc
//   1.0000E+04    1.0611    204.41    1573.2    0.3953
//   1.7783E+04    ...
//
// One "nome = TEXT" line (the name the reports show), then rows of five
// numbers, p in Pa strictly increasing, at least 2 rows; k > 1, Rg > 0,
// T0 > 0, 0 <= Xc < 1. Anything from a '#' on is a comment (so the name
// holds none); blank lines are passed over. Numbers are written as in
// the case file (1.5E-3, 1.5D-3). A UTF-8 byte-order mark is skipped.
//
//     case_input c;
//     read_result r = parse_case(text, name, c);    // sets c.propellant.file
//     if (r.ok) r = load_propellant(c);            // reads it, relative to the working directory
#pragma once

#include <string_view>

#include "input/read_result.h"
#include "model/case_input.h"

// The rows and the name of a propellant file's text into t (t.file is left
// as it is); on an error t is unchanged and the line names file_name and the
// line.
read_result parse_propellant(std::string_view text, std::string_view file_name, propellant_table& t);

// When the case names a propellant file (c.propellant.file not empty): reads
// it from the working directory into c.propellant. Nothing to do otherwise.
// read_case calls it; a tool that parses a case from memory calls it itself.
read_result load_propellant(case_input& c);
