// The files of the page and the report, embedded into the program at build
// time (src/studio/CMakeLists.txt): the chart library uPlot from
// third_party/uplot/, the page's own HTML, CSS and JS from src/studio/web/,
// and the bundled example case, whose comments a new case file takes.
#pragma once

#include <string_view>

extern const std::string_view embedded_uplot_js;
extern const std::string_view embedded_uplot_css;
extern const std::string_view embedded_uplot_license;
extern const std::string_view embedded_charts_js;
extern const std::string_view embedded_report_js;
extern const std::string_view embedded_studio_css;
extern const std::string_view embedded_studio_html;
extern const std::string_view embedded_studio_js;
extern const std::string_view embedded_example_case;
