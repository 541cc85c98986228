#include "studio/report_html.h"

#include "model/case_vocabulary.h"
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
    for (const case_value& v : case_values()) {
        if (v.type == value_type::text) continue;
        if (v.condition == value_condition::expansion_2 && c.expansion != 2) continue;
        value(out, first, v.name, value_of(v, c), shown_unit(v, c).c_str());
    }
    // Each setting by its parts: words and flags always, numbers and texts
    // when the case holds more than the value of a case without the line.
    for (const case_setting& st : case_settings()) {
        const bool shown_always = st.parts[0].kind == part_kind::word || st.parts[0].kind == part_kind::flag;
        if (!shown_always && setting_is_default(c, st.id)) continue;
        const std::string name = std::string("+") + st.name;
        for (std::size_t k = 0; k < st.parts.size(); ++k) {
            const setting_part& p = st.parts[k];
            const part_value pv = get_part(c, st.id, k);
            const std::string label = k == 0 ? name : std::string(p.key);
            switch (p.kind) {
            case part_kind::word: word(out, label.c_str(), p.words[static_cast<std::size_t>(pv.number)]); break;
            case part_kind::flag: word(out, label.c_str(), pv.on ? "on" : "off"); break;
            case part_kind::text: word(out, label.c_str(), pv.text); break;
            case part_kind::integer:
            case part_kind::real: value(out, first, label.c_str(), pv.number, p.unit); break;
            }
        }
    }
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
