// Warnings about case values that are read as written but look like a slip:
// a value outside its range (with what the run then does), a size in the
// wrong unit, a grain that cannot be built, numerical settings with which
// the pressure cannot settle.
//
// The values that are possible but almost never meant are those outside
// the plausible range of their row in the case vocabulary
// (model/case_vocabulary.h: a length below 2 mm or above 2 m, a throat
// below 0.5 mm, a density outside 500 to 5000 kg/m3, a time step above
// 0.1 s), a throat not smaller than the port it follows, and a burn-rate law
// whose rate at 1 bar lies outside 0.5 to 100 mm/s. Their warnings name the
// line and the likely unit, and are counted apart: a driver that finds any
// (read_result::implausible) exits with the status of an untrusted run.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/case_input.h"

// One line "FILE: line N: ..." per warning; value_lines[k] is the file line
// of value line k (1 to 26). `implausible`, when given, receives the number
// of warnings about implausible values among them.
std::vector<std::string> case_warnings(const case_input& c, std::string_view file, const std::size_t (&value_lines)[27],
                                       std::size_t* implausible = nullptr);

// The warning about a run whose chamber pressure peaked at `p_max` (Pa)
// above plausible_peak_pressure (500 bar), known only once the run is done:
// "FILE: line N: ..." at the throat's line, naming the values whose unit is
// most likely wrong; empty when the peak is plausible (or not a number).
std::string peak_pressure_warning(const case_input& c, double p_max, std::string_view file,
                                  const std::array<std::size_t, 27>& value_lines);
