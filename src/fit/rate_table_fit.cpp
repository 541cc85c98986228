/*
 * Fits a burn-rate table row by row, with an a, and unless n is kept an n, for each pressure
 * range. add_rate_table_params must run first: it checks the tables, sorts the firings' burn
 * pressures into the rows and fills f.ranges and f.params, which the other functions read. The
 * search works on the log10 of the burn rate at a row's mean pressure p_rep rather than on a, and
 * three functions give its box and convert both ways. The jump between neighbouring rows feeds
 * both the warnings and the report. An n that is not fitted comes from the row's n0 in f.ranges.
 */
#include "fit/rate_table_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/case_vocabulary.h"
#include "physics/exact_math.h"
#include "physics/propellant.h"
#include "report/console.h"
#include "report/number_text.h"

namespace {

// A pressure in bar, as the messages give it.
std::string bar_text(double p) { return free_form(p / 1e5); }

// The pressures row j is selected for, in words.
std::string range_words(const rate_range& r, std::size_t j, std::size_t rows) {
    // Bounds out of order leave a row empty: after a bound of 30 bar, one of 20 bar gives p_from =
    // 30 and p_to = 20. Tested first, since the phrases below would describe such a row as a real
    // range.
    if (j + 1 < rows && !(r.p_from < r.p_to))
        return "bound " + bar_text(r.p_to) + " bar, which no pressure selects: an earlier row's bound is at or above it";
    if (rows == 1) return "every pressure";
    if (j == 0) return "up to " + bar_text(r.p_to) + " bar";
    if (j + 1 == rows) return "above " + bar_text(r.p_from) + " bar";
    return "above " + bar_text(r.p_from) + " bar up to " + bar_text(r.p_to) + " bar";
}

// Returns -1 when the row has no such value, as for n under fix_n; callers test the sign before
// casting to an index.
int param_index(const fit_setup& f, param_kind k, std::size_t row) {
    for (std::size_t i = 0; i < f.params.size(); ++i)
        if (f.params[i].kind == k && f.params[i].row == row) return static_cast<int>(i);
    return -1;
}

// Counts bytes, so accented headings must go through latin1() before they get here.
std::string right(const std::string& s, std::size_t w) { return s.size() >= w ? s : std::string(w - s.size(), ' ') + s; }

// Fixed d decimals, without the blanks of a width.
std::string fixed_text(double v, int d) {
    // Formats in a width of 30 and strips the blanks; the min keeps substr in range if nothing but
    // blanks came back.
    const std::string t = fixed_form(v, 30, d);
    return t.substr(std::min(t.find_first_not_of(' '), t.size()));
}

}  // namespace

// Returns an empty list when the figures or the run fail. That is no error here: the firing just
// adds no samples, and add_rate_table_params reports the rows left without one.
std::vector<double> burn_pressures(const fit_pair& p) {
    std::vector<double> out;
    if (!p.meas.p.empty()) {
        const curve_figures m = measured_figures(p);
        if (!m.ok) return out;
        for (std::size_t i = 0; i < p.meas.t.size(); ++i)
            if (p.meas.t[i] >= m.t0 && p.meas.t[i] <= m.t_end) out.push_back(p.meas.p[i]);
        return out;
    }
    // A thrust-only firing: the pressures of the case's run, with the solver
    // of the fit, over its own burn.
    case_input c = p.c;
    // Set on a copy, so the pair keeps the solver of its own case.
    c.solver = solver_kind::bracketed;
    const sim_run s = simulate(c, p.m_prop);
    if (!s.ok) return out;
    for (std::size_t i = 0; i < s.tr.t.size(); ++i)
        if (s.tr.t[i] >= s.fig.t0 && s.tr.t[i] <= s.fig.t_end) out.push_back(s.tr.p[i]);
    return out;
}

// No pairs is a success that leaves f as it was. On failure `error` holds the message and no
// parameter has been added, though f.ranges may already be overwritten.
bool add_rate_table_params(const std::vector<fit_pair>& pairs, fit_setup& f, bool fix_n, std::string& error) {
    if (pairs.empty()) return true;
    const case_input& c0 = pairs[0].c;
    for (const fit_pair& p : pairs) {
        if (p.c.tab_pq != 1) {
            error = "--fit rate_table: " + p.case_path
                    + " has no burn-rate table (tab_pq = 1): its one law is fitted by --fit a,n";
            return false;
        }
        // Compared without a tolerance: one fitted a and n per row can serve the cases only if
        // their tables start out the same.
        if (p.c.p_lim != c0.p_lim || p.c.n_tab != c0.n_tab || p.c.a_tab != c0.a_tab) {
            error = "--fit rate_table: " + p.case_path + " and " + pairs[0].case_path
                    + " have different burn-rate tables: the fitted rows are shared by every case";
            return false;
        }
    }
    // A row needs its bound, its n and its a, so the shortest of the three columns sets the count.
    const std::size_t rows = std::min({c0.p_lim.size(), c0.n_tab.size(), c0.a_tab.size()});
    if (rows == 0) {
        error = "--fit rate_table: the burn-rate table has no rows";
        return false;
    }
    // The pressures each row's lookup selects: above every earlier bound, up
    // to its own (the last row also above every bound).
    f.ranges.assign(rows, rate_range{});
    double below = 0;
    for (std::size_t j = 0; j < rows; ++j) {
        rate_range& r = f.ranges[j];
        r.p_from = below;
        r.p_to = j + 1 == rows ? std::numeric_limits<double>::infinity() : c0.p_lim[j];
        r.a0 = c0.a_tab[j];
        r.n0 = c0.n_tab[j];
        // The running maximum, not the previous bound: with bounds of 20, 50, 40 and 80 bar the
        // third row gets p_from = 50 and p_to = 40, an empty range, and the fourth starts at 50.
        below = std::max(below, c0.p_lim[j]);
    }
    // The firings' pressures during their burns, each counted in the row
    // the table's own lookup selects for it.
    std::vector<double> sum(rows, 0.0);
    // p_max still 0 after the loop means no sample was seen, which the message below uses to say
    // that no firing has a burn.
    double p_min = std::numeric_limits<double>::infinity(), p_max = 0;
    for (const fit_pair& p : pairs)
        for (const double x : burn_pressures(p)) {
            if (!std::isfinite(x)) continue;
            const std::size_t j = burn_rate_row(c0, x);
            sum[j] += x;
            ++f.ranges[j].samples;
            p_min = std::min(p_min, x);
            p_max = std::max(p_max, x);
        }
    std::string missing;
    std::size_t n_missing = 0;
    for (std::size_t j = 0; j < rows; ++j) {
        rate_range& r = f.ranges[j];
        if (r.samples > 0) {
            // The plain mean of the row's samples: 30, 40 and 50 bar give 40. The bounds of a and
            // the searched rate refer to this pressure.
            r.p_rep = sum[j] / static_cast<double>(r.samples);
            continue;
        }
        // The rows are gathered before failing, so one message names them together.
        missing += std::string(n_missing > 0 ? "; " : "") + "row " + std::to_string(j + 1) + " ("
                   + range_words(r, j, rows) + ")";
        ++n_missing;
    }
    if (n_missing > 0) {
        error = "--fit rate_table: no firing's burn has a pressure in " + missing + " of tabela_pq.txt, so "
                + (n_missing == 1 ? "its a and n cannot" : "their a and n cannot") + " be fitted ("
                + (p_max > 0 ? "the burns' pressures lie from " + fixed_text(p_min / 1e5, 2) + " to " + fixed_text(p_max / 1e5, 2) + " bar"
                             : "no firing has a burn")
                + "); merge " + (n_missing == 1 ? "that row" : "those rows")
                + " into a neighbour, or add a firing whose pressures reach " + (n_missing == 1 ? "it" : "them");
        return false;
    }
    f.rate_table = true;
    f.fix_n = fix_n;
    for (std::size_t j = 0; j < rows; ++j) {
        const std::string tag = "[" + std::to_string(j + 1) + "]";
        // The zeros for lo and hi are filled in two lines further on: table_a_bounds finds the row
        // through f.params, so the value must be in the list first. With no values passed, it uses
        // the row's n0.
        fit_param a{param_kind::table_a, 0, c0.a_tab[j], 0, 0, "a_tab" + tag, j};
        f.params.push_back(a);
        table_a_bounds(f, {}, f.params.size() - 1, f.params.back().lo, f.params.back().hi);
        // n from 0 (a rate that does not depend on pressure) to 1 (above it
        // the chamber pressure has no stable equilibrium), as the one law's.
        if (!fix_n) f.params.push_back({param_kind::table_n, 0, c0.n_tab[j], 0.0, 1.0, "n_tab" + tag, j});
    }
    return true;
}

int rate_table_max_evaluations(const fit_setup& f) {
    // The larger of the setup's own limit and a budget that grows with the number of values: three
    // rows with n fitted make 6 values, plus whatever else is fitted.
    return std::max(f.max_evaluations, evaluations_per_value * static_cast<int>(f.params.size()));
}

// The fitted n if v holds one, else the row's n0. An empty v is allowed, which is how the bounds
// are found before there are values; n0 also serves for n kept by fix_n or held at a profile
// point.
double table_n_at(const fit_setup& f, const std::vector<double>& v, std::size_t row) {
    const int in = param_index(f, param_kind::table_n, row);
    if (in >= 0 && static_cast<std::size_t>(in) < v.size()) return v[static_cast<std::size_t>(in)];
    return row < f.ranges.size() ? f.ranges[row].n0 : 0.0;
}

// Divides the limits of the rate by p_rep^n. Limits of 0.0005 and 0.1 m/s at p_rep = 4e6 Pa and n
// = 0.5, where p^n = 2000, give a from 2.5e-7 to 5e-5. The box moves with n, so v must hold the
// current one.
void table_a_bounds(const fit_setup& f, const std::vector<double>& v, std::size_t i, double& lo, double& hi) {
    const plausible_range r = plausible_burn_rate_at_1_bar();
    const std::size_t row = f.params[i].row;
    const double pn = qm::pow(f.ranges[row].p_rep, table_n_at(f, v, row));
    lo = r.lo / pn;
    hi = r.hi / pn;
}

// log10(a p^n) as a sum: a = 5e-6 with p_rep = 4e6 and n = 0.5 is a rate of 0.01, so -2. Changing
// n at a fixed result leaves the rate at p_rep alone. v[i] must be above zero.
double table_rate_log(const fit_setup& f, const std::vector<double>& v, std::size_t i) {
    const std::size_t row = f.params[i].row;
    return qm::log10(v[i]) + table_n_at(f, v, row) * qm::log10(f.ranges[row].p_rep);
}

double table_a_from_log(const fit_setup& f, const std::vector<double>& v, std::size_t i, double x) {
    const std::size_t row = f.params[i].row;
    double lo = 0, hi = 0;
    table_a_bounds(f, v, i, lo, hi);
    // The inverse of table_rate_log at the same n: -2 - 0.5 * 6.602 = -5.301 gives back a = 5e-6.
    // The clamp catches an x outside the box, and rounding at its edges.
    return std::clamp(qm::pow(10.0, x - table_n_at(f, v, row) * qm::log10(f.ranges[row].p_rep)), lo, hi);
}

// The box in log10 of the rate is the same for each row and does not move with n, unlike the box
// of a.
void table_rate_box(const fit_setup& f, std::size_t i, double& x0, double& lo, double& hi, double& step) {
    const plausible_range r = plausible_burn_rate_at_1_bar();
    lo = qm::log10(r.lo);
    hi = qm::log10(r.hi);
    std::vector<double> starts;
    for (const fit_param& q : f.params) starts.push_back(std::clamp(q.start, q.lo, q.hi));
    // This value's own start goes in unclipped; the clamp on x0 below acts on its rate, computed
    // with the clipped n.
    starts[i] = f.params[i].start;
    x0 = std::clamp(table_rate_log(f, starts, i), lo, hi);
    // A factor of 10^0.05 = 1.12, about 12 % in the rate.
    step = 0.05;
}

bool table_fitted(const fit_setup& f) {
    if (f.rate_table) return true;
    if (!f.table) return false;
    for (const fit_param& q : f.params)
        if (q.kind == param_kind::a) return true;
    return false;
}

std::string fitted_table_text(const fit_pair& p, std::size_t k, const fit_setup& f, const std::vector<double>& v) {
    // A factor of 1 leaves every a's bits as case_with put them.
    return scaled_table_text(case_with(p, k, f, v), 1.0);
}

// Compares the laws of rows j and j + 1 at the bound they share: 8 mm/s below and 10 mm/s above
// give +25, a drop comes out negative. The last row has no neighbour above and gives NaN.
double table_jump_percent(const fit_setup& f, const std::vector<double>& v, std::size_t j) {
    if (j + 1 >= f.ranges.size()) return std::numeric_limits<double>::quiet_NaN();
    const double p = f.ranges[j].p_to;
    auto a_of = [&](std::size_t row) {
        const int ia = param_index(f, param_kind::table_a, row);
        return ia >= 0 ? v[static_cast<std::size_t>(ia)] : f.ranges[row].a0;
    };
    const double below = burn_rate(a_of(j), table_n_at(f, v, j), p);
    const double above = burn_rate(a_of(j + 1), table_n_at(f, v, j + 1), p);
    return 100 * (above / below - 1);
}

std::vector<std::string> rate_table_warnings(const fit_setup& f, const std::vector<double>& v) {
    std::vector<std::string> out;
    if (!f.rate_table) return out;
    for (std::size_t j = 0; j + 1 < f.ranges.size(); ++j) {
        const double jump = table_jump_percent(f, v, j);
        // Tested on the size, so a drop counts like a rise; the message keeps the sign.
        if (std::fabs(jump) > max_table_jump_percent)
            out.push_back("the fitted burn rate jumps by " + fixed_text(jump, 1) + " % at " + bar_text(f.ranges[j].p_to)
                          + " bar, from row " + std::to_string(j + 1) + " to row " + std::to_string(j + 2)
                          + " of the table: a real propellant's rate is continuous in pressure (few of the firings' "
                            "pressures near the bound, or the model missing an effect)");
    }
    return out;
}

// start and value are in the order of f.params, since param_index gives the place in both.
std::string rate_table_report_text(const fit_setup& f, const std::vector<double>& start, const std::vector<double>& value) {
    if (!f.rate_table) return "";
    bool n_fitted = false;
    for (const fit_param& q : f.params) n_fitted = n_fitted || q.kind == param_kind::table_n;
    std::string out;
    out += latin1(n_fitted ? "Tabela da taxa de queima ajustada por faixa (--fit rate_table): a e n de cada faixa\n"
                           : "Tabela da taxa de queima ajustada por faixa (--fit rate_table --fix-n): a de cada faixa, n mantido\n");
    out += latin1("  faixa") + right(latin1("p acima de (bar)"), 17) + right(latin1("p até (bar)"), 13)
           + right("amostras", 10) + right("p repr. (bar)", 15) + right("a inicial", 15) + right("a ajustado", 15)
           + right("n inicial", 12) + right("n ajustado", 12) + right("r (mm/s)", 12) + right("salto (%)", 11) + "\n";
    const std::size_t rows = f.ranges.size();
    for (std::size_t j = 0; j < rows; ++j) {
        const rate_range& r = f.ranges[j];
        const int ia = param_index(f, param_kind::table_a, j);
        const double a0 = ia >= 0 ? start[static_cast<std::size_t>(ia)] : r.a0;
        const double a = ia >= 0 ? value[static_cast<std::size_t>(ia)] : r.a0;
        const double n = table_n_at(f, value, j);
        // The first row's lower edge and the last row's upper edge print as "-", the latter
        // because its p_to is infinite.
        out += right(std::to_string(j + 1), 7) + (j == 0 ? right("-", 17) : fixed_form(r.p_from / 1e5, 17, 3))
               + (j + 1 == rows ? right("-", 13) : fixed_form(r.p_to / 1e5, 13, 3)) + right(std::to_string(r.samples), 10)
               + fixed_form(r.p_rep / 1e5, 15, 3) + e_form(a0, 15, 4) + e_form(a, 15, 4) + fixed_form(r.n0, 12, 4)
               + fixed_form(n, 12, 4) + fixed_form(1e3 * burn_rate(a, n, r.p_rep), 12, 3)
               + (j + 1 == rows ? right("-", 11) : fixed_form(table_jump_percent(f, value, j), 11, 2)) + "\n";
    }
    // The 0,5 to 100 mm/s and the 0 to 1 for n are typed here, while the fit takes them from
    // plausible_burn_rate_at_1_bar and add_rate_table_params: keep them in step.
    out += latin1("Cada faixa tem a sua lei r = a.p^n, escolhida como a tabela é lida: a primeira linha cujo p_lim >= p,\n"
                  "a última acima de todos os limites. As faixas não são ligadas entre si: a taxa pode saltar no limite\n"
                  "superior de uma faixa (salto: a taxa da faixa seguinte contra a desta, no limite).\n"
                  "Amostras: as pressões medidas de t0 ao fim da queima (sem pressão medida, as da simulação do caso\n"
                  "como dado) que caem na faixa; p repr.: a média delas. Limites de a de cada faixa: taxa de queima\n"
                  "de 0,5 a 100 mm/s em p repr.; n de 0 a 1. r: a taxa ajustada em p repr.\n");
    // Uses the same jump and limit as rate_table_warnings, so the report and the warnings name the
    // same rows.
    for (std::size_t j = 0; j + 1 < rows; ++j) {
        const double jump = table_jump_percent(f, value, j);
        if (std::fabs(jump) > max_table_jump_percent)
            out += latin1("ATENÇÃO: a taxa ajustada salta ") + fixed_text(jump, 1) + latin1(" % em ")
                   + free_form(f.ranges[j].p_to / 1e5) + latin1(" bar, da faixa ") + std::to_string(j + 1) + " para a "
                   + std::to_string(j + 2) + latin1(": a lei de um propelente real é contínua na pressão.\n");
    }
    return out;
}
