// The strict check of a case: the values with which a run cannot simulate
// anything meaningful, each reported as an error line "FILE: line N: ...".
// `queima --strict` and the case setting +strict refuse such a case before
// any output is written; the other tools apply the same list when the case
// has +strict or they are given --strict.
//
//   std::vector<std::string> e = strict_errors(c, case_text, "casos/caso.txt");
//   if (!e.empty()) { /* print every line, write nothing, exit 1 */ }
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/case_input.h"

// The file line of each of the 26 value lines of a case text (lines[1] the
// title's, lines[26] the expansion line's): the k-th line that holds more
// than blanks, as the read steps take them. 0 for value lines the text does
// not reach.
void value_line_numbers(std::string_view case_text, std::size_t (&lines)[27]);

// Every strict error of the case `c` read from `case_text`, in the order of
// the file's lines; empty when the case can be simulated. The list:
//   Dt, De, L, rho, dt or Patm not positive;
//   Di >= De for a grain type with a core, Di <= 0 for type 11;
//   grao outside 1 to 11; prop outside 0 to 3 without a +propellant file;
//   expansion outside 0 to 2, or mode 2 with Ds <= 0;
//   max_passos, max_iter or tol not positive; type 4 with v_ativ <= 0;
//   a number followed by a comma and a digit (a decimal comma);
//   a setting line after the values whose name is not a setting's.
std::vector<std::string> strict_errors(const case_input& c, std::string_view case_text, std::string_view file);
