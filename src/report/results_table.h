// The per-step results table ./output/<stem>.txt: a 272-character header line
// and one 271-character row of 19 fixed-width fields per completed step.
#pragma once

#include <string>

#include "model/motor_state.h"
#include "report/output_file.h"

struct results_table {
    output_stream out;
};

// The header line without its line ending.
const std::string& results_header();

// Appends one row (without line ending) to `line`.
void append_row(std::string& line, const step_record& s);

// Creates ./output/<stem>.txt and writes the header. False: error in t.out.error.
bool open_results_table(results_table& t, const std::string& stem);
bool write_row(results_table& t, const step_record& s);
bool close_results_table(results_table& t);
