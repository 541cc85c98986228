// STUB
#include "report/summary.h"
#include "driver/case_input.h"
std::string impulse_class(double) { return {}; }
std::string class_designation(double, double) { return {}; }
double propellant_mass(const case_input&) { return 0; }
std::string summary_text(const case_input&, const run_summary&) { return {}; }
write_result write_summary_report(const case_input&, const run_summary&) { return {}; }
