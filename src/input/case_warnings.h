// Warnings about case values that are read as written but look like a slip:
// a value outside its range (with what the run then does), a size in the
// wrong unit, a grain that cannot be built, numerical settings with which
// the pressure cannot settle.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/case_input.h"

// One line "FILE: line N: ..." per warning; value_lines[k] is the file line
// of value line k (1 to 26).
std::vector<std::string> case_warnings(const case_input& c, std::string_view file, const std::size_t (&value_lines)[27]);
