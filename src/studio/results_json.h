// A studio run as the JSON object the page and the HTML report draw from:
//   {"stem", "stop", "stop_text", "finished",
//    "figures": [{"key", "label", "value", "text"}...]   summary, as the summary report words and writes them
//    "design":  [{"key", "label", "value"}...]            the design report's figures
//    "clean", "health": [{"code", "count", "first", "text"}...]
//    "rows", "series": {"t": [...], "Fd": [...], ...}, "labels": {"t": "tempo (s)", ...}
//    "summary_text", "design_text"}                       the two reports, UTF-8
// Numbers as json_text.h writes them (NaN and infinities as strings).
#pragma once

#include <string>
#include <vector>

#include "studio/studio_run.h"

// The series keys: "t", the results table's columns after time, then the
// port's mass flux "G" and area "A_port" when the grain has a port. `only`,
// when not empty, names the series to write beside "t" (the page draws six).
std::string results_json(const studio_run& r, const std::vector<std::string>& only = {});
