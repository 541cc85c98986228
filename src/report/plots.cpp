// The chart scripts. Each one draws one time history of the results table
// ./output/<stem>.txt (x = column 2, the time) into a 1280 x 720 PNG next to
// it. The texts are fixed; only the stem and, for thrust and exhaust velocity,
// the expansion mode change them. The stem goes into single-quoted gnuplot
// strings with its apostrophes doubled, so a title cannot end the string.
#include "report/plots.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/platform.h"
#include "report/console.h"

namespace {

struct chart {
    const char* script_suffix;
    const char* image_suffix;     // closes the quoted image name
    const char* ylabel;           // UTF-8 here, ISO-8859-1 in the script
    const char* column;           // the single-curve column
    // The three-curve form (thrust and exhaust velocity when the nozzle
    // does not end at the throat): total, pressure part, momentum part.
    const char* parts[3][2];      // column, title; null when single-curve only
};

const chart charts[7] = {
    {"_F.gnu", "_F.png'", "set ylabel 'F (N)'", "3", {{"3", "TOTAL"}, {"15", "Fp"}, {"16", "FQML"}}},
    {"_r.gnu", "_r.png'", "set ylabel 'r (mm/s)'", "4", {}},
    {"_P.gnu", "_P.png'", "set ylabel 'Pressão (bar)'", "5", {}},
    {"_Kn.gnu", "_Kn.png'", "set ylabel 'Kn (adim)'", "6", {}},
    {"_fm.gnu", "_fm.png'", "set ylabel 'Fluxo de Massa (g/s)'", "7", {}},
    {"_ve.gnu", "_ve.png'", "set ylabel 'Velocidade de Ejeção (m/s)'", "19", {{"19", "TOTAL"}, {"17", "Vep"}, {"18", "VeQML"}}},
    {"_Cf.gnu", "_Cf.png'", "set ylabel 'Coeficiente de empuxo (adim)'", "9", {}},
};

// A plain script line: one blank, the text, the line ending.
void plain(std::string& out, const std::string& text) {
    out += ' ';
    out += text;
    out += '\n';
}

}  // namespace

std::string gnuplot_quoted(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        out += ch;
        if (ch == '\'') out += '\'';
    }
    return out;
}

std::string plot_script_path(int k, const std::string& stem) {
    return "./output/" + stem + charts[k].script_suffix;
}

std::string plot_script_text(int k, const std::string& stem, int32_t expansion) {
    const chart& ch = charts[k];
    const std::string q = gnuplot_quoted(stem);
    const std::string table = "'./output/" + q + ".txt' using 2:";

    std::string s;
    plain(s, "set term png nocrop enhanced size 1280, 720");
    plain(s, "set out './output/" + q + ch.image_suffix);
    plain(s, "set style data lines");
    plain(s, "set grid");
    plain(s, "set xlabel 't (s)'");
    plain(s, latin1(ch.ylabel));
    plain(s, "set time");

    if (ch.parts[0][0] == nullptr || expansion == 1) {
        s += "plot " + table + ch.column + " notitle with lines linetype -1 linewidth 2\n";
    } else {
        // Line types -1, 1, 2 for total, pressure part and momentum part;
        // the first two lines continue the command, the last ends in a blank.
        s += "plot " + table + ch.parts[0][0] + " title '" + ch.parts[0][1] + "' with lines linetype -1 linewidth 2 \\\n";
        s += ", " + table + ch.parts[1][0] + " title '" + ch.parts[1][1] + "' with lines linetype 1 linewidth 2 \\\n";
        s += ", " + table + ch.parts[2][0] + " title '" + ch.parts[2][1] + "' with lines linetype 2 linewidth 2 \n";
    }
    return s;
}

write_result write_plot_scripts(const std::string& stem, int32_t expansion, std::vector<std::string>& not_drawn) {
    std::vector<chart_script> charts;
    for (int k = 0; k < 7; ++k) charts.push_back({plot_script_path(k, stem), plot_script_text(k, stem, expansion)});
    return write_and_draw_charts(charts, not_drawn);
}

std::string chart_image(const std::string& script_text) {
    for (const char* key : {"set out '", "set output '"}) {
        std::size_t at = script_text.find(key);
        if (at == std::string::npos) continue;
        at += std::strlen(key);
        std::string name;
        for (std::size_t i = at; i < script_text.size() && script_text[i] != '\n'; ++i) {
            if (script_text[i] != '\'') {
                name.push_back(script_text[i]);
            } else if (i + 1 < script_text.size() && script_text[i + 1] == '\'') {
                name.push_back('\'');
                ++i;
            } else {
                return name;
            }
        }
    }
    return {};
}

std::string draw_chart(const std::string& script, const std::string& image) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path img = native_path(image);
    const bool existed = fs::exists(img, ec);
    const fs::file_time_type before = existed ? fs::last_write_time(img, ec) : fs::file_time_type::min();
    const int status = run_command(script);
    // No plotter, or a launcher with nothing behind it (127, a shell's
    // "command not found"): said by them, charts are not drawn.
    if (status == -1 || status == 127) return {};
    if (status != 0) return image + " (the plotter ended with status " + std::to_string(status) + ")";
    if (image.empty()) return {};
    if (!fs::exists(img, ec) || (existed && fs::last_write_time(img, ec) <= before))
        return image + " (the plotter ended without writing it)";
    return {};
}

write_result write_and_draw_charts(const std::vector<chart_script>& charts, std::vector<std::string>& not_drawn) {
    for (const chart_script& c : charts) {
        const write_result w = write_file(c.path, c.text);
        if (!w.ok) return w;
        if (std::string why = draw_chart(c.path, chart_image(c.text)); !why.empty()) not_drawn.push_back(std::move(why));
    }
    return {};
}
