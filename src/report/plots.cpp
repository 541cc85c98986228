// STUB
#include "report/plots.h"
std::string plot_script_text(int, const std::string&, int32_t) { return {}; }
std::string plot_script_path(int, const std::string&) { return {}; }
write_result write_plot_scripts(const std::string&, int32_t) { return {}; }
