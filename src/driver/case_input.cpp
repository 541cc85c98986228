// STUB: replaced by the real reader.
#include "driver/case_input.h"
// Fails without touching the case: the result carries ok false and the text "not built", as in the
// three readers after it.
read_result parse_pointer(std::string_view, std::string_view, case_input&) { return {false, "not built"}; }
read_result parse_case(std::string_view, std::string_view, case_input&) { return {false, "not built"}; }
read_result parse_table(std::string_view, std::string_view, case_input&) { return {false, "not built"}; }
read_result read_case(case_input&) { return {false, "not built"}; }
std::string stem_of(const std::string& t) { return t; }
// Returns false and leaves v as the caller set it.
bool parse_real(std::string_view, double&) { return false; }
bool parse_integer(std::string_view, int32_t&) { return false; }
