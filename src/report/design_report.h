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

// A reference for the peak port mass flux: 2 lb/(in2.s) in kg/(m2.s)
// (1406.14), a common warning limit of motor design programs. Erosive
// burning sets in at lower fluxes in many published firings; the model has
// none, so a flux above this is worth a note, not a failure.
inline constexpr double mass_flux_reference = 2 * 0.45359237 / (0.0254 * 0.0254);

// The note when the peak port mass flux exceeds mass_flux_reference, one
// line; empty otherwise. The report writes it as "NOTA: fluxo_de_massa: ...".
std::string mass_flux_note(const design_figures& f);

// The warning when the peak pressure is above the casing's rating divided by
// its safety factor, one line; empty otherwise (or without +casing_rating).
std::string casing_warning(const casing_check& k);

std::string design_report_text(const case_input& c, const run_summary& s, const run_health& h,
                               const design_figures& f, const std::vector<health_warning>& warnings);

write_result write_design_report(const case_input& c, const run_summary& s, const run_health& h,
                                 const design_figures& f, const std::vector<health_warning>& warnings);
