// --fit rate_table: the burn-rate table (tab_pq = 1) fitted range by range.
// The table keeps its rows and their pressure bounds; each row gets its own
// a, and its own n unless --fix-n keeps the row's n. The table's model stays
// as queima reads it: the row for a pressure p is the first whose p_lim >= p,
// the last above every bound, so the fitted law may jump at a bound (the fit
// does not tie neighbouring rows; the report gives each jump).
//
//     fit_setup f;                                   // from fit_setup_of
//     if (!add_rate_table_params(pairs, f, fix_n, error)) ...   // a row no firing covers
//     std::string t = fitted_table_text(pairs[k], k, f, r.value);   // _tabela_pq_ajustada.txt
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "fit/fit.h"

// The pressures (Pa, absolute) of pair p's burn, which decide the rows it
// covers: its measured pressures from t0 to the burn end, or, for a firing
// without pressure, those of the case's simulation (at its values as given)
// over the simulation's own burn.
std::vector<double> burn_pressures(const fit_pair& p);

// The n of table row `row` at values v: its fitted n, or the row's n as read.
double table_n_at(const fit_setup& f, const std::vector<double>& v, std::size_t row);

// Whether the fit changes the burn-rate table (a table's factor, or its rows).
bool table_fitted(const fit_setup& f);

// The burn-rate table of pair k at values v, as tabela_pq.txt is read (a
// header line, then p_lim n a per line).
std::string fitted_table_text(const fit_pair& p, std::size_t k, const fit_setup& f, const std::vector<double>& v);

// The relative jump (%) of the burn rate at the upper bound of row j, from
// row j's law just below it to row j + 1's just above, at values v.
double table_jump_percent(const fit_setup& f, const std::vector<double>& v, std::size_t j);

// Above this jump standard error says that the fitted law is not continuous.
inline constexpr double max_table_jump_percent = 10;

// One line (without the program's name) per bound where the fitted rate
// jumps by more than max_table_jump_percent.
std::vector<std::string> rate_table_warnings(const fit_setup& f, const std::vector<double>& v);

// The report's block of the rows: each row's pressures, the firings'
// pressures in it, a and n before and after, the rate at the row's
// representative pressure and the jump at its upper bound (Portuguese,
// ISO-8859-1). Empty without rate_table.
std::string rate_table_report_text(const fit_setup& f, const std::vector<double>& start, const std::vector<double>& value);
