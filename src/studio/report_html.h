// The report that opens anywhere: ./output/<stem>.html, one UTF-8 file that
// holds the chart library, the drawing code and the run's data, and loads
// nothing (its content security policy forbids every request). It shows the
// title, the summary and design figures, the run health, a chart with zoom
// and values on hover for every column of the results table, and the case's
// values.
#pragma once

#include <string>

#include "report/output_file.h"
#include "studio/studio_run.h"

// The case's values as a JSON array of {"name", "value", "unit"}, in the order
// of the case file, then its settings.
std::string case_values_json(const case_input& c);

// The whole HTML text.
std::string report_html(const studio_run& r);

// "./output/" + stem + ".html"
std::string report_path(const case_input& c);

write_result write_report(const studio_run& r);
