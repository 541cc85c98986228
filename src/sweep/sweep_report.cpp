// The sweep's table, summary and chart scripts. The charts read the table
// itself (comma-separated, header line skipped), so no other data file is
// written. Texts are ASCII; the stem goes into single-quoted gnuplot strings
// with its apostrophes doubled.
#include "sweep/sweep_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/platform.h"
#include "report/number_text.h"
#include "report/plots.h"
#include "report/summary.h"

const sweep_figure sweep_figures[figure_count] = {
    {"I_total", "total impulse (N s)"},
    {"F_avg", "average thrust (N)"},
    {"F_max", "peak thrust (N)"},
    {"p_max", "peak pressure (bar)"},
    {"p_avg", "average pressure (bar)"},
    {"t_burn", "burn time (s)"},
    {"t_total", "total time (s)"},
    {"Isp", "specific impulse of the ejected gas (s)"},
    {"Isp_real", "specific impulse of the embarked propellant (s)"},
    {"Kn_peak", "peak Kn"},
    {"G_peak", "peak mass flux (kg/(m^2 s))"},
};

namespace {

// Index of Kn_peak in sweep_figures: the class column comes before it.
constexpr int first_design_figure = 9;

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

// A field of the table: quoted when it holds a comma, a quote or a line end.
void put_csv_text(std::string& out, const std::string& s) {
    if (s.find_first_of(",\"\n\r") == std::string::npos) {
        out += s;
        return;
    }
    out += '"';
    for (const char ch : s) {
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

std::string percent(int64_t part, int64_t whole) {
    if (whole <= 0) return "-";
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, 100.0 * static_cast<double>(part) / static_cast<double>(whole),
                                 std::chars_format::fixed, 1);
    return std::string(buf, r.ptr) + " %";
}

std::string right(const std::string& s, std::size_t w) { return s.size() >= w ? s : std::string(w - s.size(), ' ') + s; }
std::string left(const std::string& s, std::size_t w) { return s.size() >= w ? s : s + std::string(w - s.size(), ' '); }

// gnuplot's first lines of a sweep chart.
std::string chart_head(const std::string& stem, const char* figure, const std::string& title, const std::string& xlabel,
                       const std::string& ylabel) {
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

std::string table_ref(const std::string& stem) { return "'./output/" + gnuplot_quoted(stem) + "_sweep.csv' skip 1"; }

// 1-based column of a name in the table.
int column_of(const std::vector<std::string>& cols, const std::string& name) {
    for (std::size_t i = 0; i < cols.size(); ++i)
        if (cols[i] == name) return static_cast<int>(i) + 1;
    return 0;
}

bool any_port(const std::vector<variant_row>& rows) {
    for (const variant_row& r : rows)
        if (r.ran && r.valid && r.has_port) return true;
    return false;
}

chart_script histogram(const std::vector<variant_row>& rows, const std::string& stem,
                       const std::vector<std::string>& cols, int j) {
    std::vector<double> v;
    for (const variant_row& r : rows) {
        double x = 0;
        if (figure_of(r, j, x)) v.push_back(x);
    }
    const sweep_figure& f = sweep_figures[j];
    chart_script c;
    c.path = "./output/" + stem + "_sweep_" + f.name + ".gnu";
    c.text = chart_head(stem, f.name, stem + ": " + f.label + ", " + std::to_string(v.size()) + " variants", f.label,
                        "variants");
    if (v.empty()) {
        c.text += " set label 1 'no variant has a number here' at graph 0.5, 0.5 center\n";
        c.text += " plot [0:1] [0:1] NaN notitle\n";
        return c;
    }
    const auto [lo_it, hi_it] = std::minmax_element(v.begin(), v.end());
    double lo = *lo_it;
    const double hi = *hi_it;
    int bins = static_cast<int>(std::lround(std::sqrt(static_cast<double>(v.size()))));
    bins = std::clamp(bins, 1, 50);
    double width = (hi - lo) / bins;
    if (!(width > 0)) {
        bins = 1;
        width = lo != 0 ? std::fabs(lo) * 1e-3 : 1;
        lo = lo - width / 2;
    }
    c.text += " set style fill solid 0.5 border -1\n";
    c.text += " lo = " + free_form(lo) + "\n";
    c.text += " bw = " + free_form(width) + "\n";
    c.text += " nb = " + std::to_string(bins) + "\n";
    c.text += " bin(x) = lo + bw * ((floor((x - lo) / bw) < nb ? floor((x - lo) / bw) : nb - 1) + 0.5)\n";
    c.text += " set boxwidth bw\n";
    c.text += " set yrange [0:*]\n";
    c.text += "plot " + table_ref(stem) + " using (bin($" + std::to_string(column_of(cols, f.name))
              + ")):(1.0) smooth frequency with boxes notitle\n";
    return c;
}

}  // namespace

bool figure_of(const variant_row& r, int j, double& v) {
    if (!r.ran || !r.valid) return false;
    if (j == figure_count - 1 && !r.has_port) return false;
    v = raw_figure(r, j);
    return std::isfinite(v);
}

std::vector<std::string> csv_columns(const sweep_plan& p) {
    std::vector<std::string> cols = {"index"};
    for (const sweep_field* f : varied_fields(p)) cols.push_back(f->name);
    for (int j = 0; j < figure_count; ++j) {
        if (j == first_design_figure) cols.push_back("class");
        cols.push_back(sweep_figures[j].name);
    }
    cols.push_back("health");
    cols.push_back("note");
    return cols;
}

std::string csv_path(const std::string& stem) { return "./output/" + stem + "_sweep.csv"; }

std::string csv_text(const sweep_plan& p, const std::vector<variant_row>& rows) {
    const std::vector<const sweep_field*> fields = varied_fields(p);

    std::string out;
    out.reserve(rows.size() * 200 + 256);
    const std::vector<std::string> cols = csv_columns(p);
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (i > 0) out += ',';
        out += cols[i];
    }
    out += '\n';
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const variant_row& r = rows[k];
        if (!r.ran) continue;
        put_free(out, static_cast<int64_t>(k));
        for (std::size_t i = 0; i < fields.size(); ++i) {
            out += ',';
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
            if (!r.valid || (j == figure_count - 1 && !r.has_port)) continue;
            put_free(out, raw_figure(r, j));
        }
        out += ',';
        out += r.valid ? r.health : std::string("invalido");
        out += ',';
        put_csv_text(out, r.note);
        out += '\n';
    }
    return out;
}

double nearest_rank(const std::vector<double>& sorted, int q) {
    const int64_t n = static_cast<int64_t>(sorted.size());
    int64_t rank = (static_cast<int64_t>(q) * n + 99) / 100;   // ceil(q n / 100)
    rank = std::clamp<int64_t>(rank, 1, n);
    return sorted[static_cast<std::size_t>(rank - 1)];
}

std::string summary_table_text(const sweep_plan& p, const std::vector<variant_row>& rows, const std::string& stem) {
    int64_t ran = 0, valid = 0;
    for (const variant_row& r : rows) {
        ran += r.ran ? 1 : 0;
        valid += (r.ran && r.valid) ? 1 : 0;
    }
    std::string out;
    out += "'" + stem + "': " + std::to_string(rows.size()) + " variants, " + std::to_string(ran) + " ran, "
           + std::to_string(ran - valid) + " invalid\n\n";

    const std::size_t w = 13;
    out += left("figure", 10) + right("min", w) + right("5 %", w) + right("50 %", w) + right("95 %", w) + right("max", w)
           + right("not a number", 14) + "  unit\n";
    std::vector<double> v;
    for (int j = 0; j < figure_count; ++j) {
        v.clear();
        for (const variant_row& r : rows) {
            double x = 0;
            if (figure_of(r, j, x)) v.push_back(x);
        }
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
        out += right(std::to_string(ran - static_cast<int64_t>(v.size())), 14);
        out += "  ";
        out += sweep_figures[j].label;
        out += '\n';
    }

    if (p.has_p_limit) {
        int64_t above = 0;
        for (const variant_row& r : rows) above += (r.ran && r.valid && r.p_max > p.p_limit) ? 1 : 0;
        out += "\np_max above " + short_number(p.p_limit) + " bar: " + std::to_string(above) + " of "
               + std::to_string(ran) + " variants (" + percent(above, ran) + ")\n";
    }

    out += '\n';
    out += left("class", 10) + right("variants", w) + right("share", w) + "\n";
    int64_t no_class = 0;
    const std::vector<std::string> classes = impulse_class_names();
    std::vector<int64_t> counts(classes.size(), 0);
    for (const variant_row& r : rows) {
        if (!r.ran || !r.valid) continue;
        bool found = false;
        for (std::size_t i = 0; i < classes.size(); ++i) {
            if (r.class_text == classes[i]) {
                ++counts[i];
                found = true;
            }
        }
        if (!found) ++no_class;
    }
    for (std::size_t i = 0; i < classes.size(); ++i) {
        if (counts[i] == 0) continue;
        out += left(classes[i], 10) + right(std::to_string(counts[i]), w) + right(percent(counts[i], ran), w) + "\n";
    }
    if (no_class > 0) out += left("none", 10) + right(std::to_string(no_class), w) + right(percent(no_class, ran), w) + "\n";
    if (ran - valid > 0)
        out += left("invalid", 10) + right(std::to_string(ran - valid), w) + right(percent(ran - valid, ran), w) + "\n";
    return out;
}

std::vector<chart_script> sweep_charts(const sweep_plan& p, const std::vector<variant_row>& rows, const std::string& stem) {
    std::vector<chart_script> out;
    const std::vector<std::string> cols = csv_columns(p);
    if (!p.samples.empty()) {
        out.push_back(histogram(rows, stem, cols, 0));
        out.push_back(histogram(rows, stem, cols, 3));
        return out;
    }
    // The fields that take more than one value, and their columns.
    std::vector<std::size_t> axes;
    for (std::size_t i = 0; i < p.grids.size(); ++i)
        if (p.grids[i].count > 1) axes.push_back(i);
    if (axes.empty() || axes.size() > 2) return out;
    const grid_axis& x = p.grids[axes[0]];
    const std::string x_column = std::to_string(axes[0] + 2);
    const bool ports = any_port(rows);
    for (int j = 0; j < figure_count; ++j) {
        if (j == figure_count - 1 && !ports) continue;
        const sweep_figure& f = sweep_figures[j];
        const int col = column_of(cols, f.name);
        chart_script c;
        c.path = "./output/" + stem + "_sweep_" + f.name + ".gnu";
        c.text = chart_head(stem, f.name, stem + ": " + f.label + " against " + x.field->name, x.field->name, f.label);
        if (axes.size() == 1) {
            c.text += "plot " + table_ref(stem) + " using " + x_column + ":" + std::to_string(col)
                      + " notitle with linespoints linetype -1 linewidth 2 pointtype 7\n";
        } else {
            // The second field varies faster than the first (and the fields
            // of one value do not count): its value k is on every count-th
            // row from row k on.
            const grid_axis& y = p.grids[axes[1]];
            c.text += " set key outside right\n";
            for (int64_t k = 0; k < y.count; ++k) {
                c.text += k == 0 ? "plot " : ", ";
                c.text += table_ref(stem) + " every " + std::to_string(y.count) + "::" + std::to_string(k) + " using " + x_column + ":"
                          + std::to_string(col) + " title '" + y.field->name + " = " + free_form(grid_value(y, k))
                          + "' with linespoints linewidth 2 pointtype 7";
                c.text += k + 1 < y.count ? " \\\n" : "\n";
            }
        }
        out.push_back(std::move(c));
    }
    return out;
}

write_result write_sweep_charts(const std::vector<chart_script>& charts) {
    // As the run's own charts: each script written and closed, then drawn; a
    // chart the plotter cannot draw does not stop the sweep.
    for (const chart_script& c : charts) {
        const write_result w = write_file(c.path, c.text);
        if (!w.ok) return w;
        run_command(c.path);
    }
    return {};
}
