// The design report ./output/<stem>_projeto.txt: the figures a designer
// checks (Kn, the port, optimum expansion, c*, the thrust coefficient, the
// volumetric loading, the impulse class with its bounds), the solver in use
// and the run-health lines.
#pragma once

#include <string>
#include <vector>

#include "model/case_input.h"
#include "model/design_figures.h"
#include "model/motor_state.h"
#include "model/run_health.h"
#include "report/health.h"
#include "report/output_file.h"

std::string design_report_text(const case_input& c, const run_summary& s, const run_health& h,
                               const design_figures& f, const std::vector<health_warning>& warnings);

write_result write_design_report(const case_input& c, const run_summary& s, const run_health& h,
                                 const design_figures& f, const std::vector<health_warning>& warnings);
