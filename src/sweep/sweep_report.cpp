// The sweep's table, summary and chart scripts. The charts read the table
// itself (comma-separated, header line skipped), so no other data file is
// written. Texts are ASCII; the stem goes into single-quoted gnuplot strings
// with its apostrophes doubled.
#include "sweep/sweep_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "input/text_lines.h"
#include "model/case_vocabulary.h"
#include "report/number_text.h"
#include "report/plots.h"
#include "report/summary.h"

namespace {

// The vocabulary key becomes the figure's name, and that one name serves as column title in
// csv_columns, as search text for column_of and as part of the chart file names.
sweep_figure figure_named(const char* key) { return {figure_row(key).key, figure_label(figure_row(key), true)}; }

}  // namespace

// The position in this array is the figure index j used throughout the file, so a new or moved
// entry has to be matched in raw_figure, set_raw_figure and the literal indices of the charts: 0
// is I_total, 3 is p_max, 4 is p_avg. G_peak has to stay last, because figure_count - 1 is the
// index tested against has_port.
const sweep_figure sweep_figures[figure_count] = {
    figure_named("I_total"), figure_named("F_avg"),  figure_named("F_max"),   figure_named("p_max"),
    figure_named("p_avg"),   figure_named("t_burn"), figure_named("t_total"), figure_named("Isp"),
    figure_named("Isp_real"), figure_named("Kn_peak"), figure_named("G_peak"),
};

// Reads by index without looking at ran, valid or has_port; figure_of is the checked way in. An
// index outside 0 to 9 falls through to G_peak.
double raw_figure(const variant_row& r, int j) {
    switch (j) {
    case 0: return r.I_total;
    case 1: return r.F_avg;
    case 2: return r.F_max;
    case 3: return r.p_max;
    case 4: return r.p_avg;
    case 5: return r.t_burn;
    case 6: return r.t_total;
    case 7: return r.Isp;
    case 8: return r.Isp_real;
    case 9: return r.Kn_peak;
    default: return r.G_peak;
    }
}

// The mirror of raw_figure, with the same numbering. Setting G_peak does not touch has_port, and
// while that flag is false figure_of and csv_text leave the value out, so a caller restoring a row
// has to set it as well.
void set_raw_figure(variant_row& r, int j, double v) {
    switch (j) {
    case 0: r.I_total = v; break;
    case 1: r.F_avg = v; break;
    case 2: r.F_max = v; break;
    case 3: r.p_max = v; break;
    case 4: r.p_avg = v; break;
    case 5: r.t_burn = v; break;
    case 6: r.t_total = v; break;
    case 7: r.Isp = v; break;
    case 8: r.Isp_real = v; break;
    case 9: r.Kn_peak = v; break;
    default: r.G_peak = v; break;
    }
}

namespace {

// A field of the table: quoted when it holds a comma, a quote or a line end.
void put_csv_text(std::string& out, const std::string& s) {
    // Plain text goes out unchanged; only the three cases that would break the column or line
    // structure pay for the quoting below.
    if (s.find_first_of(",\"\n\r") == std::string::npos) {
        out += s;
        return;
    }
    out += '"';
    for (const char ch : s) {
        // A quote inside a quoted cell is written twice, so a note reading a "b", c becomes "a
        // ""b"", c" and stays one cell.
        if (ch == '"') out += '"';
        out += ch;
    }
    out += '"';
}

std::string short_number(double v) {
    if (!std::isfinite(v)) return free_form(v);
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

// One decimal is kept, so 1 of 3 gives 33.3 %. An empty whole gives a dash, which avoids the
// division by zero.
std::string percent(int64_t part, int64_t whole) {
    if (whole <= 0) return "-";
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, 100.0 * static_cast<double>(part) / static_cast<double>(whole),
                                 std::chars_format::fixed, 1);
    return std::string(buf, r.ptr) + " %";
}

// Text already as wide as the column is returned whole: the line gets out of step but no digit is
// lost. The same holds for left.
std::string right(const std::string& s, std::size_t w) { return s.size() >= w ? s : std::string(w - s.size(), ' ') + s; }
std::string left(const std::string& s, std::size_t w) { return s.size() >= w ? s : s + std::string(w - s.size(), ' '); }

// gnuplot's first lines of a sweep chart.
std::string chart_head(const std::string& stem, const char* figure, const std::string& title, const std::string& xlabel,
                       const std::string& ylabel) {
    // The stem is doubled-quoted here because it lands inside a gnuplot string; the path of the
    // script file itself is built from the raw stem. The noenhanced terminal keeps names such as
    // p_max from being drawn with a subscript, and the comma separator has to be set before the
    // plot command reads the table.
    const std::string q = gnuplot_quoted(stem);
    std::string s;
    s += " set term png nocrop noenhanced size 1280, 720\n";
    s += " set out './output/" + q + "_sweep_" + figure + ".png'\n";
    s += " set datafile separator ','\n";
    s += " set grid\n";
    s += " set title '" + gnuplot_quoted(title) + "'\n";
    s += " set xlabel '" + gnuplot_quoted(xlabel) + "'\n";
    s += " set ylabel '" + gnuplot_quoted(ylabel) + "'\n";
    s += " set time\n";
    return s;
}

// The path is relative, so gnuplot has to be started in the directory that contains output. The
// words skip 1 drop the header line, which means that row numbers in an every clause start at the
// first variant.
std::string table_ref(const std::string& stem) { return "'./output/" + gnuplot_quoted(stem) + "_sweep.csv' skip 1"; }

// 1-based column of a name in the table.
int column_of(const std::vector<std::string>& cols, const std::string& name) {
    for (std::size_t i = 0; i < cols.size(); ++i)
        if (cols[i] == name) return static_cast<int>(i) + 1;
    // In gnuplot column 0 is the row number and not a data column, so 0 can stand for not found.
    // The names looked up in this file are ones that csv_columns itself puts in the list.
    return 0;
}

// Decides whether a G_peak chart is worth writing: one finished, valid run with a port is enough.
bool any_port(const std::vector<variant_row>& rows) {
    for (const variant_row& r : rows)
        if (r.ran && r.valid && r.has_port) return true;
    return false;
}

// The x value of a row in a chart, or undefined (1/0, which gnuplot skips)
// when the row is not covered by the statistics.
std::string covered_expr(const sweep_coverage& cov, int health_col, const std::string& expr) {
    // With every valid variant counted no filter is needed, since csv_text leaves the figure cells
    // of invalid rows empty. Otherwise the health text of the row is compared inside gnuplot,
    // which has to agree with what counted selects in memory.
    if (cov.every_valid) return "(" + expr + ")";
    return "(strcol(" + std::to_string(health_col) + ") eq 'limpa' ? " + expr + " : 1/0)";
}

// The axis text of a varied field, with its unit.
std::string field_axis(const sweep_field* f) {
    std::string s = f->name;
    if (f->unit[0] != '\0') s += std::string(" (") + f->unit + ")";
    return s;
}

std::string p_limit_title(const sweep_plan& p) { return "p-limit " + free_form(p.p_limit) + " bar"; }

// The script does the binning itself from the table. Only the lower edge, the bin width and the
// number of bins are worked out here, from the same rows that covered_expr lets through, so the
// two selections have to stay in step.
chart_script histogram(const sweep_plan& p, const sweep_coverage& cov, const std::vector<variant_row>& rows,
                       const std::string& stem, const std::vector<std::string>& cols, int j) {
    std::vector<double> v;
    for (const variant_row& r : rows) {
        double x = 0;
        if (counted(cov, r) && figure_of(r, j, x)) v.push_back(x);
    }
    const sweep_figure& f = sweep_figures[j];
    chart_script c;
    c.path = "./output/" + stem + "_sweep_" + f.name + ".gnu";
    const std::string which = cov.every_valid ? (cov.none_clean ? " variants, none clean" : " valid variants, clean or not")
                                              : " clean variants";
    c.text = chart_head(stem, f.name, stem + ": " + f.label + ", " + std::to_string(v.size()) + which, f.label, "variants");
    // This return has to come before the minimum and maximum are taken, as an empty list has
    // neither. The plot of NaN over a fixed range is there only because gnuplot shows a label with
    // a plot.
    if (v.empty()) {
        c.text += " set label 1 'no variant has a number here' at graph 0.5, 0.5 center\n";
        c.text += " plot [0:1] [0:1] NaN notitle\n";
        return c;
    }
    const auto [lo_it, hi_it] = std::minmax_element(v.begin(), v.end());
    double lo = *lo_it;
    const double hi = *hi_it;
    // The square-root rule: 1000 values give 31.6, rounded to 32 bins. The clamp holds the number
    // at 50 from 2451 values on.
    int bins = static_cast<int>(std::lround(std::sqrt(static_cast<double>(v.size()))));
    bins = std::clamp(bins, 1, 50);
    double width = (hi - lo) / bins;
    // When all values are equal the width is 0 and the script would divide by it. One bin is then
    // centred on the value: 60 gives a width of 0.06 and a lower edge of 59.97. A value of 0 has
    // no scale of its own and gets a width of 1, from -0.5 to 0.5.
    if (!(width > 0)) {
        bins = 1;
        width = lo != 0 ? std::fabs(lo) * 1e-3 : 1;
        lo = lo - width / 2;
    }
    c.text += " set style fill solid 0.5 border -1\n";
    c.text += " lo = " + free_form(lo) + "\n";
    c.text += " bw = " + free_form(width) + "\n";
    c.text += " nb = " + std::to_string(bins) + "\n";
    // Maps a value to the centre of its bin. The largest value lies exactly on the upper edge and
    // would open a bin of its own, so it is pulled back into the last one: with lo = 10, bw = 2
    // and nb = 5, the value 20 gives floor 5, is taken as bin 4 and lands at 19.
    c.text += " bin(x) = lo + bw * ((floor((x - lo) / bw) < nb ? floor((x - lo) / bw) : nb - 1) + 0.5)\n";
    c.text += " set boxwidth bw\n";
    c.text += " set yrange [0:*]\n";
    // Index 3 is p_max, the only histogram the pressure limit applies to.
    const bool limit = p.has_p_limit && j == 3;
    if (limit) {
        // The limit as a vertical line, inside the x range.
        const double x0 = std::min(lo, p.p_limit - width), x1 = std::max(lo + width * bins, p.p_limit + width);
        // The range reaches at least one bin width past the limit on both sides, so the line shows
        // even when it is far from the data: pressures from 40 to 50 in bins of 1 with a limit of
        // 70 give the range 40 to 71.
        c.text += " set xrange [" + free_form(x0) + ":" + free_form(x1) + "]\n";
        c.text += " set arrow 1 from " + free_form(p.p_limit) + ", graph 0 to " + free_form(p.p_limit)
                  + ", graph 1 nohead linecolor rgb 'red' dashtype 2 linewidth 2\n";
        c.text += " set label 1 '" + p_limit_title(p) + "' at " + free_form(p.p_limit) + ", graph 0.95 offset 1, 0 textcolor rgb 'red'\n";
    }
    const int health_col = column_of(cols, "health");
    // Each covered row contributes 1.0 at its bin centre, and smooth frequency adds up the entries
    // sharing an x, which makes the box heights counts of variants.
    c.text += "plot " + table_ref(stem) + " using " + covered_expr(cov, health_col, "bin($" + std::to_string(column_of(cols, f.name)) + ")")
              + ":(1.0) smooth frequency with boxes notitle\n";
    return c;
}

}  // namespace

// The value is usable only when this returns true. On false, v is either untouched (not run, not
// valid, no port) or holds the NaN or infinity that was refused.
bool figure_of(const variant_row& r, int j, double& v) {
    if (!r.ran || !r.valid) return false;
    if (j == figure_count - 1 && !r.has_port) return false;
    v = raw_figure(r, j);
    return std::isfinite(v);
}

// The order here has to match the order in which csv_text writes its cells. The index comes first
// and the varied fields follow, so field i (from 0) is gnuplot column i + 2, which sweep_charts
// relies on without searching.
std::vector<std::string> csv_columns(const sweep_plan& p) {
    std::vector<std::string> cols = {"index"};
    for (const sweep_field* f : varied_fields(p)) cols.push_back(f->name);
    for (int j = 0; j < figure_count; ++j) {
        // The impulse class is text and not one of the figures, so it is slipped in just before
        // the first design figure, here and in csv_text alike.
        if (j == first_design_figure) cols.push_back(figure_row("class").key);
        cols.push_back(sweep_figures[j].name);
    }
    cols.push_back(figure_row("health").key);
    cols.push_back("note");
    return cols;
}

std::string csv_path(const std::string& stem) { return "./output/" + stem + "_sweep.csv"; }

std::string csv_text(const sweep_plan& p, const std::vector<variant_row>& rows) {
    const std::vector<const sweep_field*> fields = varied_fields(p);

    std::string out;
    // A rough guess of 200 bytes a line to save reallocations; longer lines only make the string
    // grow.
    out.reserve(rows.size() * 200 + 256);
    const std::vector<std::string> cols = csv_columns(p);
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (i > 0) out += ',';
        out += cols[i];
    }
    out += '\n';
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const variant_row& r = rows[k];
        // A run stopped before its end leaves no line at all. The first cell carries the variant's
        // own number, so the gap can still be seen.
        if (!r.ran) continue;
        // Converts the position in rows to the index in the whole plan. In shard 2 of 4, row 3 is
        // variant 1 + 4 * 3 = 13.
        put_free(out, variant_index(p, static_cast<int64_t>(k)));
        for (std::size_t i = 0; i < fields.size(); ++i) {
            out += ',';
            // A row with fewer stored values than varied fields is filled up with 0, which keeps
            // the number of cells constant.
            const double v = i < r.values.size() ? r.values[i] : 0.0;
            if (fields[i]->kind == field_kind::integer) put_free(out, static_cast<int64_t>(v));
            else put_free(out, v);
        }
        for (int j = 0; j < figure_count; ++j) {
            if (j == first_design_figure) {
                out += ',';
                put_csv_text(out, r.class_text);
            }
            out += ',';
            // The comma is already written, so skipping the number leaves an empty cell and the
            // later columns keep their places.
            if (!r.valid || (j == figure_count - 1 && !r.has_port)) continue;
            put_free(out, raw_figure(r, j));
        }
        out += ',';
        // An invalid variant gets the word invalido in place of its health, which the charts'
        // comparison with limpa rejects. The text goes out unquoted; several health codes are
        // joined by a bar and not by a comma.
        out += r.valid ? r.health : std::string("invalido");
        out += ',';
        put_csv_text(out, r.note);
        out += '\n';
    }
    return out;
}

// The list has to be sorted ascending and hold at least one value: with n = 0 the clamp's bounds
// would be reversed and there would be nothing to index. The result is a value that occurred,
// without interpolation.
double nearest_rank(const std::vector<double>& sorted, int q) {
    const int64_t n = static_cast<int64_t>(sorted.size());
    // Adding 99 before the integer division rounds up: q = 5 with 30 values gives 249 / 100 = 2,
    // the second smallest. For q = 0 the result is 0, which the clamp lifts to the first value.
    int64_t rank = (static_cast<int64_t>(q) * n + 99) / 100;   // ceil(q n / 100)
    rank = std::clamp<int64_t>(rank, 1, n);
    return sorted[static_cast<std::size_t>(rank - 1)];
}

namespace {

// The health codes in the order of the run-health table; a code not listed
// here follows them in the order of its first row.
const char* const health_codes[] = {"nao_convergiu", "iteracao_nan", "faixa_corrigida", "sem_raiz",     "max_passos",
                                    "balanco_massa", "massa_criada", "alem_da_alma",    "sem_modelo",   "gas_invalido",
                                    "fora_da_tabela", "erosiva_sem_solucao", "mach_saida", "resultado_nan"};

// Meant for small magnitudes, as the fixed form of a huge number would not fit the buffer. The
// callers pass percentages between 0 and 100.
std::string fixed2(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    return std::string(buf, r.ptr);
}

std::string plural(int64_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

}  // namespace

// The health has to be exactly limpa; a run carrying any code, or an empty health, is not clean.
bool is_clean(const variant_row& r) { return r.ran && r.valid && r.health == "limpa"; }

// The three counts are nested: a clean variant is also valid, and a valid one has also run.
// Differences between them are therefore counts too, as used by the summary.
sweep_coverage coverage_of(const sweep_plan& p, const std::vector<variant_row>& rows) {
    sweep_coverage c;
    for (const variant_row& r : rows) {
        c.ran += r.ran ? 1 : 0;
        c.valid += (r.ran && r.valid) ? 1 : 0;
        c.clean += is_clean(r) ? 1 : 0;
    }
    // When there are valid variants but no clean one, the statistics fall back to all valid ones
    // even without --include-unhealthy. The separate flag lets the texts and charts say so: 5
    // valid and 0 clean sets both none_clean and every_valid.
    c.none_clean = c.clean == 0 && c.valid > 0;
    c.every_valid = p.include_unhealthy || c.none_clean;
    return c;
}

// The one test of whether a variant enters the statistics. The summary, the histograms and the
// envelopes all go through it, so that their numbers refer to the same set.
bool counted(const sweep_coverage& c, const variant_row& r) { return c.every_valid ? (r.ran && r.valid) : is_clean(r); }

// Needs n above 0, since k / n is taken first; share_with_interval checks that. The constant z is
// the two-sided 95 % point of the normal distribution. Unlike the plain normal interval, this one
// keeps a width when k is 0: with n = 100 centre and half are both about 0.0185, giving 0 to
// 0.0370.
void wilson_interval(int64_t k, int64_t n, double& lo, double& hi) {
    const double z = 1.959964, z2 = z * z;
    const double nn = static_cast<double>(n), ph = static_cast<double>(k) / nn;
    const double d = 1 + z2 / nn;
    const double centre = (ph + z2 / (2 * nn)) / d;
    const double half = z * std::sqrt(ph * (1 - ph) / nn + z2 / (4 * nn * nn)) / d;
    // At k = 0 or k = n the exact bound is 0 or 1, and rounding could put it just outside; the
    // limits keep the printed percentages within 0 to 100.
    lo = std::max(0.0, centre - half);
    hi = std::min(1.0, centre + half);
}

// For k = 0 and n = 100 the text is: 0 of 100 (0.00 %, 95 % interval 0.00-3.70 %). Without any
// variant a dash takes the place of the numbers and wilson_interval is not called.
std::string share_with_interval(int64_t k, int64_t n) {
    std::string s = std::to_string(k) + " of " + std::to_string(n) + " (";
    if (n <= 0) return s + "-)";
    double lo = 0, hi = 0;
    wilson_interval(k, n, lo, hi);
    return s + fixed2(100.0 * static_cast<double>(k) / static_cast<double>(n)) + " %, 95 % interval " + fixed2(100 * lo) + "-"
           + fixed2(100 * hi) + " %)";
}

// The path functions below take the stem with the tag already joined on, so a sweep tagged a of
// the stem motor writes under motor_a.
std::string output_stem(const std::string& stem, const sweep_plan& p) { return p.tag.empty() ? stem : stem + "_" + p.tag; }

std::string summary_path(const std::string& out_stem) { return "./output/" + out_stem + "_sweep_resumo.txt"; }

// Writes the settings that determine the results, with unset options spelled out as well. The
// number of worker threads, the shard and the merge list are left out, so the shards of one plan
// produce the same text.
std::string plan_text(const sweep_plan& p) {
    std::string s = "plan\n";
    s += "case: " + p.case_path + "\n";
    for (const grid_axis& g : p.grids) {
        s += std::string("vary: ") + g.field->name + "=";
        if (g.field->kind == field_kind::integer) {
            // Integer fields are held as doubles in the plan and are converted back here, so they
            // read as whole numbers.
            s += std::to_string(static_cast<int64_t>(g.from)) + ":" + std::to_string(static_cast<int64_t>(g.to));
        } else {
            s += free_form(g.from) + ":" + free_form(g.to);
        }
        s += ':';
        s += std::to_string(g.count);
        s += '\n';
    }
    for (const sample_axis& a : p.samples) {
        s += std::string("sample: ") + a.field->name + "=";
        switch (a.dist) {
        case distribution::normal: s += "normal:" + free_form(a.p1) + ":" + free_form(a.p2); break;
        case distribution::uniform: s += "uniform:" + free_form(a.p1) + ":" + free_form(a.p2); break;
        case distribution::triangular:
            s += "triangular:" + free_form(a.p1) + ":" + free_form(a.p2) + ":" + free_form(a.p3);
            break;
        }
        s += "\n";
    }
    s += "runs: " + std::to_string(p.runs) + "\n";
    s += "seed: " + std::to_string(p.seed) + "\n";
    // The plan's solver means something only when has_solver is set; otherwise its default value
    // must not be reported as a choice. The condensed mode below is treated in the same way.
    s += std::string("solver: ") + (!p.has_solver ? "the case's" : p.solver == solver_kind::bracketed ? "bracketed" : "relaxed") + "\n";
    s += std::string("condensed: ")
         + (!p.has_condensed ? "the case's" : p.condensed == condensed_mode::flowing ? "flowing" : "inert") + "\n";
    s += std::string("strict: ") + (p.strict ? "yes" : "the case's") + "\n";
    s += std::string("statistics: ") + (p.include_unhealthy ? "every valid variant (--include-unhealthy)" : "the clean variants") + "\n";
    s += "p-limit: " + (p.has_p_limit ? free_form(p.p_limit) + " bar" : std::string("none")) + "\n";
    if (!p.envelopes) {
        s += "envelopes: none\n";
    } else {
        s += "envelopes: " + std::to_string(p.envelope_points) + " points from 0 to "
             + (p.has_envelope_until ? free_form(p.envelope_until) + " s" : std::string("1.5 times the total time of the unvaried case"))
             + "\n";
    }
    s += "tag: " + (p.tag.empty() ? std::string("none") : p.tag) + "\n";
    return s;
}

std::string solver_hint(const sweep_plan& p, const case_input& base, const std::vector<variant_row>& rows) {
    // The solver of the variants, as make_variant_case sets it.
    case_input c = base;
    // The --solver choice is applied after set_condensed so that it has the last word, and the
    // solver is read only once both are in place.
    if (p.has_condensed) set_condensed(c, p.condensed);
    if (p.has_solver) c.solver = p.solver;
    const solver_kind used = c.solver;
    // The hint suggests leaving the relaxed solver, so it has nothing to offer a sweep that
    // already uses another one.
    if (used != solver_kind::relaxed) return {};
    int64_t valid = 0, unclean = 0;
    for (const variant_row& r : rows) {
        if (!r.ran || !r.valid) continue;
        ++valid;
        unclean += r.health != "limpa" ? 1 : 0;
    }
    if (unclean == 0) return {};
    return std::to_string(unclean) + " of " + std::to_string(valid)
           + " valid variants are not clean with the relaxed solver; --solver bracketed solves their steps again";
}

// An empty result means that all finished variants are clean. A variant is counted either as not
// valid or as not clean, since health is looked at only when the run is valid. With 2 and 1 of
// them among 50 the text says 2 not clean and 1 not valid of 50 variants.
std::string unclean_line(const std::vector<variant_row>& rows) {
    int64_t ran = 0, unclean = 0, invalid = 0;
    for (const variant_row& r : rows) {
        if (!r.ran) continue;
        ++ran;
        if (!r.valid) ++invalid;
        else if (r.health != "limpa") ++unclean;
    }
    if (unclean == 0 && invalid == 0) return {};
    std::string what;
    if (unclean > 0) what = std::to_string(unclean) + " not clean";
    if (invalid > 0) what += (what.empty() ? "" : " and ") + std::to_string(invalid) + " not valid";
    return "exit status 3: " + what + " of " + std::to_string(ran)
           + " variants (the health and note columns of the table name them)";
}

// Builds the text from top to bottom: the counts, which variants the figures cover, the
// percentiles, the shares above the pressure limit, the impulse classes and the health codes. The
// argument more is appended unchanged at the end.
std::string summary_table_text(const sweep_plan& p, const std::vector<variant_row>& rows, const std::string& stem,
                               const std::string& more) {
    const sweep_coverage cov = coverage_of(p, rows);
    const int64_t ran = cov.ran, valid = cov.valid, unclean = valid - cov.clean;
    // The denominator of the shares below. It equals the number of rows for which counted is true,
    // so the two have to change together.
    int64_t n_counted = cov.every_valid ? valid : cov.clean;
    std::string out;
    // The first number includes variants that were stopped, while the invalid ones are counted
    // among those that ran.
    out += "'" + stem + "': " + std::to_string(rows.size()) + " variants, " + std::to_string(ran) + " ran, "
           + std::to_string(ran - valid) + " invalid\n";
    // The order of these cases matters: none_clean is tested before include_unhealthy, so the
    // strong warning appears even when the option was given.
    if (valid == 0) out += "no variant is valid: there are no figures\n";
    else if (cov.none_clean)
        out += "NO VARIANT IS CLEAN: the figures below cover all " + plural(valid, "valid variant", "valid variants")
               + ", none of them clean, and cannot be trusted\n";
    else if (p.include_unhealthy)
        out += "figures over all " + plural(valid, "valid variant", "valid variants") + ", " + std::to_string(unclean)
               + " of them not clean (--include-unhealthy)\n";
    else if (unclean > 0)
        out += "figures over the " + plural(cov.clean, "clean variant", "clean variants") + "; " + std::to_string(unclean)
               + " not clean left out (see the health table; --include-unhealthy counts them)\n";
    else out += "figures over the " + plural(cov.clean, "clean variant", "clean variants") + "\n";
    out += "\n";

    const std::size_t w = 13;
    const std::string first = cov.none_clean ? "NOT CLEAN" : "figure";
    out += left(first, 10) + right("min", w) + right("5 %", w) + right("50 %", w) + right("95 %", w) + right("max", w)
           + right("not a number", 14) + "  unit\n";
    std::vector<double> v;
    for (int j = 0; j < figure_count; ++j) {
        v.clear();
        for (const variant_row& r : rows) {
            double x = 0;
            if (counted(cov, r) && figure_of(r, j, x)) v.push_back(x);
        }
        // nearest_rank needs ascending order, and the minimum and maximum are simply read from the
        // two ends.
        std::sort(v.begin(), v.end());
        out += left(sweep_figures[j].name, 10);
        if (v.empty()) {
            for (int k = 0; k < 5; ++k) out += right("-", w);
        } else {
            out += right(short_number(v.front()), w);
            out += right(short_number(nearest_rank(v, 5)), w);
            out += right(short_number(nearest_rank(v, 50)), w);
            out += right(short_number(nearest_rank(v, 95)), w);
            out += right(short_number(v.back()), w);
        }
        // Counted variants that gave no finite value: 50 counted with 48 numbers shows 2. In the
        // G_peak line this also includes the variants without a port.
        out += right(std::to_string(n_counted - static_cast<int64_t>(v.size())), 14);
        out += "  ";
        out += sweep_figures[j].label;
        out += '\n';
    }

    if (p.has_p_limit) {
        int64_t above = 0, above_clean = 0;
        for (const variant_row& r : rows) {
            // A p_max that is NaN compares false, so such a variant is not above the limit but
            // stays in the denominator.
            const bool over = r.ran && r.valid && r.p_max > p.p_limit;
            above += (counted(cov, r) && over) ? 1 : 0;
            above_clean += (is_clean(r) && over) ? 1 : 0;
        }
        out += "\np_max above " + short_number(p.p_limit) + " bar: " + share_with_interval(above, n_counted) + "\n";
        // An upper estimate that takes each unclean run as exceeding the limit, whatever pressure
        // it reported. With 100 valid variants, 90 of them clean and 3 of those above, the line
        // before says 3 of 90 and this one says 13 of 100. Adding to above instead of above_clean
        // could count an unclean variant twice.
        out += "with the " + std::to_string(unclean) + " unclean counted as above: "
               + share_with_interval(above_clean + unclean, valid) + "\n";
    }

    out += '\n';
    out += left(cov.none_clean ? "NOT CLEAN" : "class", 10) + right("variants", w) + right("share", w) + "\n";
    int64_t no_class = 0;
    const std::vector<std::string> classes = impulse_class_names();
    std::vector<int64_t> counts(classes.size(), 0);
    for (const variant_row& r : rows) {
        if (!counted(cov, r)) continue;
        bool found = false;
        for (std::size_t i = 0; i < classes.size(); ++i) {
            // The class has to match a known name exactly. An empty or unknown class leaves found
            // false and goes to the line none, so the shares still cover all counted variants.
            if (r.class_text == classes[i]) {
                ++counts[i];
                found = true;
            }
        }
        if (!found) ++no_class;
    }
    for (std::size_t i = 0; i < classes.size(); ++i) {
        if (counts[i] == 0) continue;
        out += left(classes[i], 10) + right(std::to_string(counts[i]), w) + right(percent(counts[i], n_counted), w) + "\n";
    }
    if (no_class > 0) out += left("none", 10) + right(std::to_string(no_class), w) + right(percent(no_class, n_counted), w) + "\n";

    // The health codes, each with the variants whose health carries it.
    std::vector<std::string> codes(std::begin(health_codes), std::end(health_codes));
    std::vector<int64_t> carried(codes.size(), 0);
    for (const variant_row& r : rows) {
        // This table covers all valid variants, also those the figures leave out, so it explains
        // what was excluded.
        if (!r.ran || !r.valid || r.health == "limpa") continue;
        std::size_t b = 0;
        // Splits the health at its bars. For sem_raiz|max_passos the first pass takes characters 0
        // to 7 and sets b to 9, the second ends at 19 and sets b to 20, which stops the loop. A
        // variant with two codes is counted under both, so the lines may add up to more than the
        // unclean variants.
        while (b <= r.health.size()) {
            std::size_t e = r.health.find('|', b);
            if (e == std::string::npos) e = r.health.size();
            const std::string code = r.health.substr(b, e - b);
            b = e + 1;
            if (code.empty()) continue;
            const auto it = std::find(codes.begin(), codes.end(), code);
            if (it == codes.end()) {
                // The two vectors run in parallel, so a new code needs its counter in the same
                // step.
                codes.push_back(code);
                carried.push_back(1);
            } else {
                ++carried[static_cast<std::size_t>(it - codes.begin())];
            }
        }
    }
    out += '\n';
    out += left("health", 18) + right("variants", w) + "\n";
    // Printed even at 0, unlike the code lines, so that a sweep without a clean run shows it here.
    out += left("limpa", 18) + right(std::to_string(cov.clean), w) + "\n";
    for (std::size_t i = 0; i < codes.size(); ++i)
        if (carried[i] > 0) out += left(codes[i], 18) + right(std::to_string(carried[i]), w) + "\n";
    if (ran - valid > 0) out += left("invalido", 18) + right(std::to_string(ran - valid), w) + "\n";
    out += more;
    return out;
}

// Sampled plans get two histograms. Plans of grids alone get a curve chart per figure when one or
// two fields really vary; with none or more than two there is no chart and the list is empty.
std::vector<chart_script> sweep_charts(const sweep_plan& p, const std::vector<variant_row>& rows, const std::string& stem) {
    std::vector<chart_script> out;
    const std::vector<std::string> cols = csv_columns(p);
    const sweep_coverage cov = coverage_of(p, rows);
    if (!p.samples.empty()) {
        // Indices 0 and 3 of sweep_figures: the total impulse and the peak pressure.
        out.push_back(histogram(p, cov, rows, stem, cols, 0));
        out.push_back(histogram(p, cov, rows, stem, cols, 3));
        return out;
    }
    // The fields that take more than one value, and their columns.
    std::vector<std::size_t> axes;
    // A grid of one value is a constant for the whole sweep. It takes no axis, but it still has
    // its column, so the original position i is what gets stored.
    for (std::size_t i = 0; i < p.grids.size(); ++i)
        if (p.grids[i].count > 1) axes.push_back(i);
    if (axes.empty() || axes.size() > 2) return out;
    const grid_axis& x = p.grids[axes[0]];
    // Column 1 is the index, so a field's position counted from 0 is shifted by 2: the second
    // --vary field is column 3.
    const std::string x_column = std::to_string(axes[0] + 2);
    const bool ports = any_port(rows);
    const int health_col = column_of(cols, "health");
    const std::string h = std::to_string(health_col);
    bool any_unclean = false;
    for (const variant_row& r : rows) any_unclean = any_unclean || (r.ran && r.valid && r.health != "limpa");
    // Unclean variants as open red points, off the curve unless counted.
    const std::string marks_title = cov.every_valid ? "not clean (counted: " + std::string(cov.none_clean ? "none is clean" : "--include-unhealthy") + ")"
                                                    : "not clean (left off the curve)";
    for (int j = 0; j < figure_count; ++j) {
        if (j == figure_count - 1 && !ports) continue;
        const sweep_figure& f = sweep_figures[j];
        const std::string col = std::to_string(column_of(cols, f.name));
        const std::string y_curve = covered_expr(cov, health_col, "$" + col);
        // Also true for rows marked invalido, but their figure cells are empty, so no point is
        // drawn for them.
        const std::string y_marks = "(strcol(" + h + ") ne 'limpa' ? $" + col + " : 1/0)";
        // The limit is a chamber pressure and is drawn only in the charts of p_max and p_avg.
        const bool limit = p.has_p_limit && (j == 3 || j == 4);
        chart_script c;
        c.path = "./output/" + stem + "_sweep_" + f.name + ".gnu";
        c.text = chart_head(stem, f.name, stem + ": " + f.label + " against " + x.field->name, field_axis(x.field), f.label);
        // Collects what follows the curves, the red marks and the limit line. It starts with a
        // comma and so can only be appended after a first curve.
        std::string tail;
        if (any_unclean)
            tail += ", " + table_ref(stem) + " using " + x_column + ":" + y_marks + " title '" + marks_title
                    + "' with points pointtype 6 pointsize 1.5 linecolor rgb 'red'";
        if (limit) tail += ", " + free_form(p.p_limit) + " title '" + p_limit_title(p) + "' with lines dashtype 2 linewidth 2 linecolor rgb 'red'";
        if (axes.size() == 1) {
            if (!tail.empty()) c.text += " set key outside right\n";
            c.text += "plot " + table_ref(stem) + " using " + x_column + ":" + y_curve
                      + (tail.empty() ? " notitle" : " title 'clean variants'")
                      + " with linespoints linetype -1 linewidth 2 pointtype 7" + tail + "\n";
        } else {
            // The second field varies faster than the first (and the fields
            // of one value do not count): its value k is on every count-th
            // row from row k on.
            const grid_axis& y = p.grids[axes[1]];
            c.text += " set key outside right\n";
            // One curve for each value of the second field. With 3 values, k = 1 gives every 3::1,
            // which picks rows 1, 4 and 7, one for each value of the first field. This holds for a
            // table with a line for each variant in index order.
            for (int64_t k = 0; k < y.count; ++k) {
                c.text += k == 0 ? "plot " : ", ";
                c.text += table_ref(stem) + " every " + std::to_string(y.count) + "::" + std::to_string(k) + " using " + x_column + ":"
                          + y_curve + " title '" + y.field->name + " = " + free_form(grid_value(y, k))
                          + "' with linespoints linewidth 2 pointtype 7";
                // The curves form a single plot command, so each but the last ends in a
                // comma-ready line continuation; the last takes the tail and closes the command.
                c.text += k + 1 < y.count ? " \\\n" : tail + "\n";
            }
        }
        out.push_back(std::move(c));
    }
    return out;
}


std::string manifest_path(const std::string& out_stem) { return "./output/" + out_stem + "_sweep_arquivos.txt"; }

// One path a line, the form that manifest_files reads back.
std::string manifest_text(const std::vector<std::string>& files) {
    std::string s;
    for (const std::string& f : files) s += f + "\n";
    return s;
}

std::vector<std::string> manifest_files(const std::string& text) {
    std::vector<std::string> out;
    // Empty lines are dropped, so the line end after the last path does not produce an empty name.
    for (const std::string_view line : text_lines(text))
        if (!line.empty()) out.emplace_back(line);
    return out;
}

// Compares the file list of an earlier sweep with that of the present one and returns the paths no
// longer written, in their old order and without repeats. Nothing is removed here.
std::vector<std::string> stale_files(const std::vector<std::string>& old, const std::vector<std::string>& now,
                                     const std::string& out_stem) {
    const std::string dir = "./output/", prefix = dir + out_stem + "_sweep";
    std::vector<std::string> out;
    for (const std::string& f : old) {
        // Only paths that begin with this sweep's own prefix qualify. For the stem motor,
        // ./output/motor_sweep.csv passes, while ./output/motor_b_sweep.csv belongs to another
        // stem and is passed over.
        if (f.rfind(prefix, 0) != 0) continue;
        const std::string name = f.substr(dir.size());
        // The prefix alone is not enough: a path such as ./output/motor_sweep/../../x begins
        // correctly and still leads out of the directory. The rest of the name may therefore hold
        // no separator of either kind.
        if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "." || name == "..") continue;
        if (std::find(now.begin(), now.end(), f) != now.end()) continue;
        // The list itself need not appear in now, and it must not be reported as left over.
        if (f == manifest_path(out_stem)) continue;
        if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
    }
    return out;
}

// ---- Envelopes ----------------------------------------------------------------------

bool read_curve_part(curve_source& src, int64_t k, int g0, int g1, double* p, double* F) {
    // With n shard files, variant k is in file k % n at record k / n, because shard K holds the
    // variants K - 1 + n i. For n = 4, variant 13 is record 3 of the second file. The files
    // therefore have to be in shard order and there must be at least one; with a single file the
    // record is simply k.
    const int64_t n = static_cast<int64_t>(src.files.size());
    std::fstream& f = *src.files[static_cast<std::size_t>(k % n)];
    // Computed from the same curve_record_doubles as the layout's description: 501 points make
    // 1003 doubles, or 8024 bytes where a double has 8.
    const std::streamoff record = static_cast<std::streamoff>(curve_record_doubles(src.points) * sizeof(double));
    const std::streamoff at = static_cast<std::streamoff>(k / n) * record;
    const std::streamsize count = static_cast<std::streamsize>(g1 - g0) * static_cast<std::streamsize>(sizeof(double));
    f.seekg(at + static_cast<std::streamoff>(g0) * static_cast<std::streamoff>(sizeof(double)));
    f.read(reinterpret_cast<char*>(p), count);
    // The thrusts follow the complete block of pressures, hence the extra src.points doubles. Both
    // buffers need room for g1 - g0 values.
    f.seekg(at + static_cast<std::streamoff>(src.points + g0) * static_cast<std::streamoff>(sizeof(double)));
    f.read(reinterpret_cast<char*>(F), count);
    // A short read leaves the stream in its failed state, which is not cleared here, so later
    // reads from that file report failure too.
    return static_cast<bool>(f);
}

bool read_curve_cut(curve_source& src, int64_t k, bool& cut) {
    const int64_t n = static_cast<int64_t>(src.files.size());
    std::fstream& f = *src.files[static_cast<std::size_t>(k % n)];
    const std::streamoff record = static_cast<std::streamoff>(curve_record_doubles(src.points) * sizeof(double));
    // The mark is the last double of the record, found by going to the record's end and one double
    // back.
    f.seekg(static_cast<std::streamoff>(k / n) * record + record - static_cast<std::streamoff>(sizeof(double)));
    double v = 0;
    f.read(reinterpret_cast<char*>(&v), sizeof v);
    cut = v != 0;
    return static_cast<bool>(f);
}

std::string envelope_path(const std::string& out_stem) { return "./output/" + out_stem + "_sweep_envelope.csv"; }

// Takes the grid points one after another: picks the counted variants of the group, reads their
// curves back in slices of time and writes one line per time. Rows are addressed by the variant
// index of the whole plan, so they have to be those of a complete sweep and not of a single shard.
envelope_result envelope_table(const sweep_plan& p, const envelope_grid& e, const std::vector<variant_row>& rows,
                               curve_source& src) {
    envelope_result res;
    const sweep_coverage cov = coverage_of(p, rows);
    std::string& out = res.csv;
    out = "point";
    for (const grid_axis& g : p.grids) out += std::string(",") + g.field->name;
    out += ",t,variants,p_min,p_5,p_50,p_95,p_max,F_min,F_5,F_50,F_95,F_max\n";
    std::vector<double> point_values;
    std::vector<int64_t> members;
    std::vector<double> pv, Fv, one_p, one_F;
    for (int64_t g = 0; g < e.groups; ++g) {
        members.clear();
        // A group is a run of per_group consecutive variants. The second bound keeps the index
        // inside rows if there are fewer than the plan's groups ask for.
        for (int64_t k = g * e.per_group; k < (g + 1) * e.per_group && k < static_cast<int64_t>(rows.size()); ++k) {
            const variant_row& r = rows[static_cast<std::size_t>(k)];
            if (!counted(cov, r)) continue;
            members.push_back(k);
            res.covered += 1;
            res.cut += r.cut ? 1 : 0;
        }
        // The grid values are the same throughout a group, so its first variant can supply them.
        // The draws that follow them in the list are not used.
        variant_values(p, g * e.per_group, point_values);
        const std::size_t m = members.size();
        // Stored for empty groups as well, so that position g in the list stays group g for
        // envelope_charts.
        res.group_counts.push_back(static_cast<int64_t>(m));
        // Grid points per chunk: the pressures and thrusts of every member.
        int chunk = e.points;
        if (m > 0) {
            // Each time needs two doubles per member, so 10000 members take 160000 bytes for one
            // time. The slice is as many times as fit into envelope_memory, but at least 1: with 0
            // the loop below would not advance. An empty group skips the division by m.
            const std::size_t fit = envelope_memory / (2 * sizeof(double) * m);
            chunk = static_cast<int>(std::clamp<std::size_t>(fit, 1, static_cast<std::size_t>(e.points)));
        }
        for (int g0 = 0; g0 < e.points; g0 += chunk) {
            const int g1 = std::min(e.points, g0 + chunk);
            const std::size_t w = static_cast<std::size_t>(g1 - g0);
            // The values are arranged by time first, so the m members at time j lie side by side
            // from j * m and can be taken as one block, although the files are read member by
            // member.
            pv.assign(w * m, 0.0);
            Fv.assign(w * m, 0.0);
            one_p.resize(w);
            one_F.resize(w);
            for (std::size_t i = 0; i < m; ++i) {
                if (!read_curve_part(src, members[i], g0, g1, one_p.data(), one_F.data())) {
                    // The text gathered so far stays in res.csv, so a caller has to look at ok
                    // before using it.
                    res.ok = false;
                    res.error = "the gridded curves cannot be read back";
                    return res;
                }
                for (std::size_t j = 0; j < w; ++j) {
                    pv[j * m + i] = one_p[j];
                    Fv[j * m + i] = one_F[j];
                }
            }
            for (std::size_t j = 0; j < w; ++j) {
                put_free(out, g);
                for (std::size_t a = 0; a < p.grids.size(); ++a) {
                    out += ',';
                    if (p.grids[a].field->kind == field_kind::integer) put_free(out, static_cast<int64_t>(point_values[a]));
                    else put_free(out, point_values[a]);
                }
                out += ',';
                put_free(out, envelope_time(e, g0 + static_cast<int>(j)));
                out += ',';
                // The number of counted members, which can be larger than the number of values
                // behind the percentiles at this time when some are NaN.
                put_free(out, static_cast<int64_t>(m));
                // Pressure before thrust, in the order of the header's columns.
                for (std::vector<double>* q : {&pv, &Fv}) {
                    // The numbers at this time: a run whose rows hold no
                    // number here (resultado_nan) is left out, as the
                    // summary leaves out its figures.
                    const auto b = q->begin() + static_cast<std::ptrdiff_t>(j * m);
                    std::vector<double> v;
                    v.reserve(m);
                    for (auto x = b; x != b + static_cast<std::ptrdiff_t>(m); ++x)
                        if (!std::isnan(*x)) v.push_back(*x);
                    std::sort(v.begin(), v.end());
                    // Here 0 and 100 stand for the minimum and the maximum; for 100 nearest_rank
                    // arrives at rank n, the last value.
                    for (int pc : {0, 5, 50, 95, 100}) {
                        out += ',';
                        // The comma is written first, so a time without numbers gives five empty
                        // cells and the columns do not shift.
                        if (v.empty()) continue;
                        put_free(out, pc == 0 ? v.front() : nearest_rank(v, pc));
                    }
                }
                out += '\n';
            }
        }
    }
    return res;
}

std::string envelope_summary_lines(const envelope_grid& e, const envelope_result& r, const sweep_coverage& cov) {
    // Envelopes that were asked for but could not be made give their reason; envelopes that were
    // not asked for give no text.
    if (!e.on) return e.why_not.empty() ? std::string() : "\n" + e.why_not + "\n";
    std::string s = "\nenvelopes: " + std::to_string(e.points) + " points from 0 to " + short_number(e.until) + " s over "
                    + plural(r.covered, cov.every_valid ? "variant" : "clean variant", cov.every_valid ? "variants" : "clean variants");
    s += "; " + plural(r.cut, "run goes", "runs go") + " beyond " + short_number(e.until) + " s and " + (r.cut == 1 ? "is" : "are")
         + " cut there\n";
    return s;
}

// Writes two scripts, one for pressure and one for thrust, that read the envelope table by column
// and line number. A change to the header or the line count in envelope_table has to be carried
// over here.
std::vector<chart_script> envelope_charts(const sweep_plan& p, const envelope_grid& e, const sweep_coverage& cov,
                                          const envelope_result& r, const std::string& out_stem) {
    std::vector<chart_script> out;
    if (!e.on) return out;
    const int G = static_cast<int>(p.grids.size());
    const std::string table = "'./output/" + gnuplot_quoted(out_stem) + "_sweep_envelope.csv' skip 1";
    // The columns are the point, the G grid fields, the time, the member count, five pressures and
    // five thrusts. With G = 1 the time is column 3, the pressures are 5 to 9 and the thrusts 10
    // to 14.
    const std::string t = std::to_string(G + 2);
    const char* const colours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b", "#e377c2",
                                   "#7f7f7f", "#bcbd22", "#17becf", "#393b79", "#637939", "#8c6d31", "#843c39",
                                   "#7b4173", "#3182bd", "#e6550d", "#31a354", "#756bb1", "#636363"};
    const std::string which = cov.every_valid ? (cov.none_clean ? "variants, none clean" : "valid variants, clean or not") : "clean variants";
    for (int q = 0; q < 2; ++q) {
        const bool pressure = q == 0;
        const char* figure = pressure ? "envelope_pressao" : "envelope_empuxo";
        // The column of the minimum; the 5, 50 and 95 % values and the maximum follow it, so
        // col(2) is the median.
        const int base = G + (pressure ? 4 : 9);
        const auto col = [&](int i) { return std::to_string(base + i); };   // 0 min, 1 5 %, 2 50 %, 3 95 %, 4 max
        chart_script c;
        c.path = "./output/" + out_stem + "_sweep_" + figure + ".gnu";
        const std::string what = pressure ? "chamber pressure" : "thrust";
        c.text = chart_head(out_stem, figure,
                            out_stem + ": " + what + (p.samples.empty() ? " of every grid value, " + which : " over time, " + which),
                            "t (s)", pressure ? "chamber pressure (bar)" : "thrust (N)");
        c.text += " set key outside right\n";
        c.text += " set xrange [0:" + free_form(e.until) + "]\n";
        c.text += " set style fill transparent solid 0.5 noborder\n";
        std::string plot;
        // The first part opens the plot command and the later ones are joined by a comma and a
        // line continuation, so callers need not know whether they come first.
        const auto add = [&](const std::string& part) { plot += (plot.empty() ? "plot " : ", \\\n     ") + part; };
        for (int64_t g = 0; g < e.groups; ++g) {
            // A group without members has lines in the table but no numbers, so it would only add
            // an empty entry to the key.
            if (static_cast<std::size_t>(g) < r.group_counts.size() && r.group_counts[static_cast<std::size_t>(g)] == 0) continue;
            const std::string every = e.groups > 1 ? " every ::" + std::to_string(g * e.points) + "::" + std::to_string((g + 1) * e.points - 1) : "";
            const std::string colour = std::string(" linecolor rgb '") + colours[g % 20] + "'";
            std::string name;
            if (e.groups > 1) {
                std::vector<double> v;
                variant_values(p, g * e.per_group, v);
                for (int a = 0; a < G; ++a) {
                    // A field of one value would repeat the same text in each title.
                    if (p.grids[static_cast<std::size_t>(a)].count <= 1) continue;
                    if (!name.empty()) name += ", ";
                    name += std::string(p.grids[static_cast<std::size_t>(a)].field->name) + " = " + free_form(v[static_cast<std::size_t>(a)]);
                }
            }
            // Without samples a group is a single variant, so its percentiles coincide and one
            // line, the median column, shows the whole curve.
            if (p.samples.empty()) {
                add(table + every + " using " + t + ":" + col(2) + " title '" + gnuplot_quoted(name) + "' with lines linewidth 2" + colour);
                continue;
            }
            const std::string pre = name.empty() ? "" : gnuplot_quoted(name) + ": ";
            const std::string band_colour = e.groups > 1 ? std::string(" fillcolor rgb '") + colours[g % 20] + "'" : " fillcolor rgb '#9ecae1'";
            // The band goes in before the lines so that they are drawn on top of it.
            add(table + every + " using " + t + ":" + col(1) + ":" + col(3) + " title '" + pre + "5-95 %' with filledcurves" + band_colour);
            add(table + every + " using " + t + ":" + col(2) + " title '" + pre + "median' with lines linewidth 2"
                + (e.groups > 1 ? colour : std::string(" linetype -1")));
            add(table + every + " using " + t + ":" + col(0) + " title '" + pre + "min and max' with lines linewidth 1"
                + (e.groups > 1 ? colour : std::string(" linecolor rgb '#3182bd'")));
            // The maximum looks like the minimum and shares its entry in the key, so it has no
            // title of its own.
            add(table + every + " using " + t + ":" + col(4) + " notitle with lines linewidth 1"
                + (e.groups > 1 ? colour : std::string(" linecolor rgb '#3182bd'")));
        }
        if (plot.empty()) {
            c.text += " set label 1 'no variant to draw' at graph 0.5, 0.5 center\n";
            // The ranges have to stand directly after the word plot, so this part must be added
            // while the command is still empty, before the limit line.
            add("[0:1] [0:1] NaN notitle");
        }
        if (pressure && p.has_p_limit)
            add(free_form(p.p_limit) + " title '" + p_limit_title(p) + "' with lines dashtype 2 linewidth 2 linecolor rgb 'red'");
        c.text += plot + "\n";
        out.push_back(std::move(c));
    }
    return out;
}
