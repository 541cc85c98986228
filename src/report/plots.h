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

// `not_drawn` gets a line for each chart the plotter failed to draw.
write_result write_plot_scripts(const std::string& stem, int32_t expansion, std::vector<std::string>& not_drawn);

// A gnuplot chart script and the file it goes to.
struct chart_script {
    std::string path;
    std::string text;
};

// One script at a time: written and closed, then drawn to completion before
// the next one is created. A chart the plotter fails to draw (it ends with a
// status other than 0, or leaves no image newer than the one before) stops
// nothing: it gets a line in `not_drawn` that names its image and says why.
// A plotter that cannot be started is said once by run_command and is no
// failure of a chart. A failed write stops at that script.
write_result write_and_draw_charts(const std::vector<chart_script>& charts, std::vector<std::string>& not_drawn);

// The image a chart script draws: the name in its "set out '...'" line
// (an apostrophe doubled inside it read as one), or "" when it has none.
std::string chart_image(const std::string& script_text);

// Runs the plotter on `script` and checks that it drew `image`: "" when it
// did or when the plotter cannot be started, otherwise the line for not_drawn.
std::string draw_chart(const std::string& script, const std::string& image);

// `text` made safe inside a gnuplot single-quoted string: every apostrophe
// doubled, which gnuplot reads back as one apostrophe of the same name.
std::string gnuplot_quoted(const std::string& text);
