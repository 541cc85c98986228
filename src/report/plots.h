// The seven gnuplot chart scripts ./output/<stem>_F.gnu ... _Cf.gnu, each
// written, closed and handed to the plotting program in turn.
#pragma once

#include <cstdint>
#include <string>

#include "report/output_file.h"

// Text of chart script k (0 to 6) for a stem and expansion mode.
std::string plot_script_text(int k, const std::string& stem, int32_t expansion);

// Script file name of chart k.
std::string plot_script_path(int k, const std::string& stem);

write_result write_plot_scripts(const std::string& stem, int32_t expansion);

// `text` made safe inside a gnuplot single-quoted string: every apostrophe
// doubled, which gnuplot reads back as one apostrophe of the same name.
std::string gnuplot_quoted(const std::string& text);
