// The seven gnuplot chart scripts ./output/<stem>_F.gnu ... _Cf.gnu, each
// written, closed and handed to the plotting program in turn; the same
// writing and drawing for the charts of queima-sweep and queima-fit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/output_file.h"

// Text of chart script k (0 to 6) for a stem and expansion mode.
std::string plot_script_text(int k, const std::string& stem, int32_t expansion);

// Script file name of chart k.
std::string plot_script_path(int k, const std::string& stem);

write_result write_plot_scripts(const std::string& stem, int32_t expansion);

// A gnuplot chart script and the file it goes to.
struct chart_script {
    std::string path;
    std::string text;
};

// One script at a time: written and closed, then drawn to completion before
// the next one is created. The plotter's status is not checked: a chart it
// cannot draw stops nothing. A failed write stops at that script.
write_result write_and_draw_charts(const std::vector<chart_script>& charts);

// `text` made safe inside a gnuplot single-quoted string: every apostrophe
// doubled, which gnuplot reads back as one apostrophe of the same name.
std::string gnuplot_quoted(const std::string& text);
