#include "studio/report_html.h"

#include "studio/json_text.h"
#include "studio/results_json.h"
#include "studio/web_assets.h"

namespace {

void value(std::string& out, bool& first, const char* name, double v, const char* unit) {
    if (!first) out += ',';
    first = false;
    out += "{\"name\":";
    put_json_string(out, name);
    out += ",\"value\":";
    put_json_number(out, v);
    out += ",\"unit\":";
    put_json_string(out, unit);
    out += '}';
}

void word(std::string& out, const char* name, const std::string& text) {
    out += ",{\"name\":";
    put_json_string(out, name);
    out += ",\"value\":";
    put_json_string(out, utf8_of_latin1(text));
    out += ",\"unit\":\"\"}";
}

// A script element's text must not hold "</script".
void script(std::string& out, std::string_view js) {
    out += "<script>";
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = js.find("</script", from);
        if (at == std::string_view::npos) break;
        out += js.substr(from, at - from);
        out += "<\\/script";
        from = at + 8;
    }
    out += js.substr(from);
    out += "</script>\n";
}

}  // namespace

std::string case_values_json(const case_input& c) {
    std::string out = "[";
    bool first = true;
    value(out, first, "Dt", c.Dt, "m");
    value(out, first, "De", c.De, "m");
    value(out, first, "Di", c.Di, "m");
    value(out, first, "L", c.L, "m");
    value(out, first, "grao", c.grao, "");
    value(out, first, "freq", c.freq, "passos");
    value(out, first, "v_ativ", c.v_ativ, "m/s");
    value(out, first, "D1", c.D1, "m");
    value(out, first, "D2", c.D2, "m");
    value(out, first, "Lc", c.Lc, "m");
    value(out, first, "rho", c.rho, "kg/m3");
    value(out, first, "a", c.a, "m/s/Pa^n");
    value(out, first, "n", c.n, "");
    value(out, first, "Patm", c.Patm, "Pa");
    value(out, first, "dt", c.dt, "s");
    value(out, first, "max_passos", c.max_passos, "");
    value(out, first, "max_iter", c.max_iter, "");
    value(out, first, "tol", c.tol, "");
    value(out, first, "relax", c.relax, "");
    value(out, first, "ho", c.ho, "Pa");
    value(out, first, "Cd", c.Cd, "");
    value(out, first, "Et", c.Et, "");
    value(out, first, "tab_pq", c.tab_pq, "");
    value(out, first, "prop", c.prop, "");
    value(out, first, "expansion", c.expansion, "");
    if (c.expansion == 2) value(out, first, "Ds", c.Ds, "m");
    word(out, "+solver", c.solver == solver_kind::bracketed ? "bracketed" : "relaxed");
    if (c.segments != 1 || c.segment_gap != 0) {
        value(out, first, "+segments", c.segments, "");
        value(out, first, "segment gap", c.segment_gap, "m");
    }
    word(out, "+condensed", c.condensed == condensed_mode::flowing ? "flowing" : "inert");
    if (!c.propellant.file.empty()) word(out, "+propellant", c.propellant.file);
    word(out, "+strict", c.strict ? "on" : "off");
    if (c.tab_pq == 1) {
        for (std::size_t i = 0; i < c.p_lim.size(); ++i) {
            const std::string row = "tabela_pq row " + std::to_string(i + 1);
            out += ",{\"name\":";
            put_json_string(out, row);
            out += ",\"value\":[";
            put_json_number(out, c.p_lim[i]);
            out += ',';
            put_json_number(out, c.n_tab[i]);
            out += ',';
            put_json_number(out, c.a_tab[i]);
            out += "],\"unit\":\"p_lim (Pa), n, a\"}";
        }
    }
    out += ']';
    return out;
}

std::string report_path(const case_input& c) { return "./output/" + stem_of(c.titulo) + ".html"; }

std::string report_html(const studio_run& r) {
    std::string title;
    // The title as HTML text.
    for (const char ch : utf8_of_latin1(stem_of(r.c.titulo))) {
        switch (ch) {
        case '<': title += "&lt;"; break;
        case '>': title += "&gt;"; break;
        case '&': title += "&amp;"; break;
        case '"': title += "&quot;"; break;
        default: title += ch;
        }
    }
    std::string out;
    out.reserve(embedded_uplot_js.size() + 256 * 1024 + r.rows.size() * 400);
    out += "<!DOCTYPE html>\n<html lang=\"pt\">\n<head>\n<meta charset=\"utf-8\">\n";
    // Nothing may be fetched: every part of the report is in this file.
    out += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           "script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += "<title>" + title + " - queima</title>\n<style>\n";
    out += embedded_uplot_css;
    out += '\n';
    out += embedded_studio_css;
    out += "</style>\n</head>\n<body class=\"report\">\n";
    out += "<h1>" + title + "</h1>\n";
    out += "<noscript><p>The charts and tables of this report are drawn by its scripts: allow them to run.</p></noscript>\n";
    out += "<div id=\"stale\"></div>\n<section id=\"health\"></section>\n";
    out += "<section class=\"figures\"><div id=\"figures\"></div><div id=\"design\"></div></section>\n";
    out += "<section id=\"charts\"></section>\n";
    out += "<section><h2>Caso</h2><div id=\"case\"></div></section>\n";
    out += "<section><h2>Relatórios</h2><details><summary>Relatório de resultados</summary><pre id=\"summary_text\"></pre></details>\n";
    out += "<details><summary>Relatório de projeto</summary><pre id=\"design_text\"></pre></details></section>\n";
    out += "<footer>queima-studio report. Charts: uPlot (MIT licence, included below).</footer>\n";
    script(out, embedded_uplot_js);
    script(out, embedded_charts_js);
    std::string data = "const QUEIMA_RUN = ";
    data += results_json(r);
    data += ";\nconst QUEIMA_CASE = ";
    data += case_values_json(r.c);
    data += ";\n";
    script(out, data);
    script(out, embedded_report_js);
    out += "<!-- uPlot licence:\n";
    out += embedded_uplot_license;
    out += "\n-->\n</body>\n</html>\n";
    return out;
}

write_result write_report(const studio_run& r) { return write_file(report_path(r.c), report_html(r)); }
