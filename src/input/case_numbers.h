// The numbers of the case format, as the case reader and every reader of a
// case-like file (the propellant file, the tools' options) take them.
#pragma once

#include <cstdint>
#include <string_view>

// One whole token as a number of the case format. Real: optional sign, digits
// with an optional point, optional exponent introduced by E or D in either
// case. Integer: optional sign and digits only, within 32 bits.
bool parse_real(std::string_view token, double& v);
bool parse_integer(std::string_view token, int32_t& v);

// The integer syntax alone: an optional sign and at least one digit, nothing
// else (of any size).
bool is_whole_number(std::string_view s);
