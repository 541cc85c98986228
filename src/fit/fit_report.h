// The texts of queima-fit, ISO-8859-1 with Portuguese labels laid out like
// the design report: the comparison ./output/<stem>_ensaio.txt, the data and
// scripts of its two overlay charts, the fit report ./output/<stem1>_ajuste.txt,
// the fitted case ./output/<stem>_ajustado.txt and the scaled burn-rate table.
#pragma once

#include <string>
#include <vector>

#include "fit/bootstrap.h"
#include "fit/fit.h"
#include "report/output_file.h"
#include "report/plots.h"

// What one pair's comparison shows: the case as given ("before"), and after a
// fit the case with the fitted values ("after").
struct pair_view {
    const fit_pair* p = nullptr;
    const sim_run* before = nullptr;
    comparison cb;
    const sim_run* after = nullptr;   // null without a fit
    comparison ca;
};

std::string comparison_report_text(const pair_view& v, bool fitted, const std::string& fit_report_name);

// What the comparison at the case's own values says about the units the
// firing was read in: a burn time about 1000 times the simulated one (the
// times in ms), a peak thrust about 9.8 times too small (kgf), about 102
// times too large (gf), about 4.45 or 1000 times too small (lbf, kN), each within
// a factor of 2 of its ratio (the nearest ratio when two fit). One line per
// hint, without the program's name; empty when the units look right.
std::vector<std::string> unit_hints(const comparison& c);
std::string comparison_path(const std::string& stem);

// The chart data, one row per measured sample: t, measured thrust and
// pressure (bar), the simulation before and, after a fit, after (NaN where a
// channel was not measured).
std::string chart_data_text(const pair_view& v);

// The two overlay charts, ./output/<stem>_ensaio_empuxo.gnu and _pressao.gnu:
// measured samples as points, the simulation as a line.
std::vector<chart_script> fit_charts(const pair_view& v, const std::string& stem);

// Writes the data file, then each script, drawn by the plotting program as
// queima draws its charts.
// A chart the plotter failed to draw gets a line in `not_drawn` (plots.h).
write_result write_fit_charts(const pair_view& v, const std::string& stem, std::vector<std::string>& not_drawn);

// The fit report.
// `boot`: the block bootstrap's intervals, beside the Jacobian's sigma (null: none).
std::string fit_report_text(const std::vector<fit_pair>& pairs, const fit_setup& f, const fit_result& r,
                            const std::vector<pair_view>& views, const bootstrap_result* boot = nullptr);

// The prediction of firings the fit never saw, with their cases' own
// per-case values (Cd): measured and predicted impulse, peak pressure and
// burn time with the bootstrap's interval (index first + h in `boot`), and
// the RMS of the prediction.
std::string holdout_report_text(const std::vector<pair_view>& held, const bootstrap_result* boot, std::size_t first);

// In the first line of setting SETTING (e.g. "+erosive"), its WORD-th word
// after the name (1-based) set to VALUE, every other byte kept; a word left
// out at the end of the line (the one after the last) is added.
void set_setting_word(std::string& text, const std::string& setting, std::size_t word, const std::string& value);

// The case file of pair k with the fitted values put in and every other byte
// kept, with "+solver bracketed" (added, or the word of its +solver line set).
bool fitted_case_text(const fit_pair& p, std::size_t k, const fit_setup& f, const std::vector<double>& v,
                      std::string& out, std::string& error);
