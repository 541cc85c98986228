// STUB
#include "report/results_table.h"
const std::string& results_header() { static std::string h = "#"; return h; }
void append_row(std::string&, const step_record&) {}
bool open_results_table(results_table&, const std::string&) { return true; }
bool write_row(results_table&, const step_record&) { return true; }
bool close_results_table(results_table&) { return true; }
