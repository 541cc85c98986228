#include "studio/results_json.h"

#include <algorithm>
#include <cstddef>

#include "report/design_report.h"
#include "model/case_vocabulary.h"
#include "report/number_text.h"
#include "studio/json_text.h"

namespace {

void key(std::string& out, const char* k) {
    put_json_string(out, k);
    out += ':';
}

// The number as the summary report writes it (fixed 15.4), without its blanks.
std::string fixed_text(double v) {
    const std::string s = fixed_form(v, 15, 4);
    const std::size_t b = s.find_first_not_of(' ');
    return b == std::string::npos ? s : s.substr(b);
}

struct column {
    const char* key;
    const char* label;
    double step_record::*field;
};

// fmt: the table's header says kg/s, its number is g/s.
const column columns[] = {
    {"Fd", "Fd (N)", &step_record::Fd},           {"p", "p (bar)", &step_record::p},
    {"K", "K (adim.)", &step_record::K},          {"fmt", "fmt (g/s)", &step_record::fmt},
    {"r", "r (mm/s)", &step_record::r},           {"x", "x (mm)", &step_record::x},
    {"Cf", "Cf (adim.)", &step_record::Cf},       {"Is", "Is (s)", &step_record::Is},
    {"dp", "dp (Pa)", &step_record::dp},          {"a", "a", &step_record::a},
    {"n", "n", &step_record::n},                  {"Fp", "Fp (N)", &step_record::Fp},
    {"FQML", "FQML (N)", &step_record::FQML},     {"Ve_p", "Ve_p (m/s)", &step_record::Ve_p},
    {"Ve_QML", "Ve_QML (m/s)", &step_record::Ve_QML}, {"Ve_total", "Ve_total (m/s)", &step_record::Ve_total},
};

// One figure of the run-figure table: its key, its Portuguese label with
// the unit, its value and, for the figures of the summary report, the
// number as that report writes it.
void figure(std::string& out, bool& first, const char* k, double v) {
    const run_figure& f = figure_row(k);
    if (!first) out += ',';
    first = false;
    out += '{';
    key(out, "key");
    put_json_string(out, f.key);
    out += ',';
    key(out, "label");
    put_json_string(out, figure_label(f, false));
    out += ',';
    key(out, "value");
    put_json_number(out, v);
    if (f.form == figure_form::fixed_15_4) {
        out += ',';
        key(out, "text");
        put_json_string(out, fixed_text(v));
    }
    out += '}';
}

template <class F>
void series(std::string& out, const char* k, std::size_t n, F value) {
    key(out, k);
    out += '[';
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) out += ',';
        put_json_number(out, value(i));
    }
    out += ']';
}

const char* stop_word(run_stop s) {
    switch (s) {
    case run_stop::finished: return "finished";
    case run_stop::cancelled: return "cancelled";
    case run_stop::wall_cap: return "wall_cap";
    case run_stop::cell_cap: return "cell_cap";
    case run_stop::iteration_cap: return "iteration_cap";
    case run_stop::not_started: return "not_started";
    }
    return "not_started";
}

}  // namespace

std::string results_json(const studio_run& r, const std::vector<std::string>& only) {
    const std::size_t n = r.rows.size();
    std::string out;
    out.reserve(64 * 1024 + n * 20 * 24);
    out += '{';
    key(out, "stem");
    put_json_string(out, utf8_of_latin1(stem_of(r.c.titulo)));
    out += ',';
    key(out, "stop");
    put_json_string(out, stop_word(r.stop));
    out += ',';
    key(out, "finished");
    out += r.stop == run_stop::finished ? "true" : "false";
    out += ',';
    key(out, "stop_text");
    put_json_string(out, utf8_of_latin1(r.stop_text));
    out += ',';

    const bool ran = r.stop != run_stop::not_started && r.stop != run_stop::cell_cap && r.stop != run_stop::iteration_cap;
    const summary_figures& f = r.summary;
    key(out, "figures");
    out += '[';
    if (ran) {
        bool first = true;
        figure(out, first, "I_total", r.totals.I_total);
        figure(out, first, "F_avg", f.Fd_medio);
        figure(out, first, "F_max", r.totals.Fd_max);
        figure(out, first, "p_max", f.p_max);
        figure(out, first, "p_avg", f.p_medio);
        figure(out, first, "t_total", f.tempo);
        figure(out, first, "t_depress", f.t_depress);
        figure(out, first, "Isp", f.Is_med);
        figure(out, first, "Isp_real", f.Is_real);
    }
    out += "],";
    key(out, "classe");
    put_json_string(out, ran ? utf8_of_latin1(class_designation(r.totals.I_total, f.Fd_medio)) : std::string());
    out += ',';

    const design_figures& d = r.design;
    key(out, "design");
    out += '[';
    if (ran) {
        bool first = true;
        figure(out, first, "Kn_first", d.Kn_first);
        figure(out, first, "Kn_peak", d.Kn_peak);
        if (d.has_port) {
            figure(out, first, "port_to_throat", d.port_to_throat);
            figure(out, first, "G_peak", d.G_peak);
        }
        figure(out, first, "eps_peak", d.eps_peak);
        figure(out, first, "Ds_peak", d.Ds_peak);
        figure(out, first, "c_star", d.c_star);
        figure(out, first, "Cf_avg", d.Cf_avg);
        figure(out, first, "loading", d.loading);
        figure(out, first, "m_prop", f.m_prop);
    }
    out += "],";

    key(out, "clean");
    out += ran && r.warnings.empty() && r.stop == run_stop::finished ? "true" : "false";
    out += ',';
    key(out, "health");
    out += '[';
    for (std::size_t i = 0; i < r.warnings.size(); ++i) {
        const health_warning& h = r.warnings[i];
        if (i > 0) out += ',';
        out += '{';
        key(out, "code");
        put_json_string(out, h.code);
        out += ',';
        key(out, "count");
        put_json_number(out, static_cast<double>(h.count));
        out += ',';
        key(out, "first");
        put_json_number(out, static_cast<double>(h.first));
        out += ',';
        key(out, "text");
        put_json_string(out, utf8_of_latin1("run: " + h.text));
        out += '}';
    }
    out += "],";

    key(out, "rows");
    put_json_number(out, static_cast<double>(n));
    out += ',';
    key(out, "labels");
    out += '{';
    key(out, "t");
    put_json_string(out, "tempo (s)");
    for (const column& col : columns) {
        out += ',';
        key(out, col.key);
        put_json_string(out, col.label);
    }
    out += ',';
    key(out, "it");
    put_json_string(out, "it");
    if (r.has_port) {
        out += ',';
        key(out, "G");
        put_json_string(out, "G porta (kg/(m2.s))");
        out += ',';
        key(out, "A_port");
        put_json_string(out, "área da porta (mm2)");
    }
    out += "},";
    key(out, "series");
    out += '{';
    auto wanted = [&](const char* k) { return only.empty() || std::find(only.begin(), only.end(), k) != only.end(); };
    series(out, "t", n, [&](std::size_t i) { return r.rows[i].tempo; });
    for (const column& col : columns) {
        if (!wanted(col.key)) continue;
        out += ',';
        series(out, col.key, n, [&](std::size_t i) { return r.rows[i].*col.field; });
    }
    if (wanted("it")) {
        out += ',';
        series(out, "it", n, [&](std::size_t i) { return static_cast<double>(r.rows[i].it); });
    }
    if (r.has_port && wanted("G")) {
        out += ',';
        series(out, "G", r.G.size(), [&](std::size_t i) { return r.G[i]; });
    }
    if (r.has_port && wanted("A_port")) {
        out += ',';
        series(out, "A_port", r.A_port.size(), [&](std::size_t i) { return r.A_port[i] * 1e6; });
    }
    out += "},";

    key(out, "summary_text");
    put_json_string(out, ran ? utf8_of_mixed(summary_text(r.c, r.totals)) : std::string());
    out += ',';
    key(out, "design_text");
    put_json_string(out, ran ? utf8_of_latin1(design_report_text(r.c, r.totals, r.health, r.design, r.warnings))
                             : std::string());
    out += '}';
    return out;
}
