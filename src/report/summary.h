// The summary report ./output/<stem>_resultados.txt: input echo, propellant
// masses, impulse class with the average thrust, totals and averages.
#pragma once

#include <string>
#include <vector>

#include "model/case_input.h"
#include "model/motor_state.h"
#include "model/summary_figures.h"
#include "report/output_file.h"

// Class text for a total impulse ("Micro", "1/4 A", "1/2 A", "A" ... "M"), or
// empty when there is none (above 10200 N s or not a number).
std::string impulse_class(double I_total);

// Every class text in the order of the classes, "Micro" first, "M" last, as
// impulse_class gives them.
std::vector<std::string> impulse_class_names();

// The bounds (N s) of the impulse's class: lower exclusive, upper inclusive
// (0 below "Micro"); false when the impulse has no class.
bool impulse_class_bounds(double I_total, double& lower, double& upper);

// The text after "CLASSE: " for an impulse and an average thrust.
std::string class_designation(double I_total, double Fd_medio);

// The motor's name as queima-eng gives it: the class text without its
// blanks and the average thrust of the class line rounded to newtons
// ("H240"; the thrust alone when the impulse has no class); empty when the
// thrust is not a finite number.
std::string motor_name(double I_total, double Fd_medio);


// The whole report text.
std::string summary_text(const case_input& c, const run_summary& s);

write_result write_summary_report(const case_input& c, const run_summary& s);
