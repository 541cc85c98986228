// Burn-back animation of the activation-front grain. Every frame file that
// the burn phase left in ./temp/ holds the port outline (position, radius) of
// one moment; the script draws each over the outline of the unburned grain,
// one plot command per GIF frame, 10 hundredths of a second apart.
#include "report/animation.h"

#include "platform/platform.h"
#include "report/console.h"
#include "report/frames.h"
#include "report/number_text.h"
#include "report/plots.h"

namespace {

const char* const outline_path = "./temp/grao.txt";

void point(std::string& out, double x, double r) {
    put_free(out, x);
    out += ' ';
    put_free(out, r);
    out += '\n';
}

void plain(std::string& out, const std::string& text) {
    out += ' ';
    out += text;
    out += '\n';
}

// "[" lower ":" upper "]" with both bounds in fixed 13.4.
std::string range(double lo, double hi) {
    std::string s = "[";
    put_fixed(s, lo, 13, 4);
    s += ':';
    put_fixed(s, hi, 13, 4);
    s += ']';
    return s;
}

std::string animation_script_path(const std::string& stem) {
    return "./output/" + stem + "plot_gif.gnu";
}

}  // namespace

std::string grain_outline_text(const grain_geometry& g) {
    // The closed rectangle of the grain's wall in the (x, r) plane.
    std::string s;
    point(s, 0.0, g.Ri);
    point(s, g.L, g.Ri);
    point(s, g.L, g.Re);
    point(s, 0.0, g.Re);
    point(s, 0.0, g.Ri);
    return s;
}

std::string animation_script_text(const std::string& stem, const grain_geometry& g) {
    const std::string q = gnuplot_quoted(stem);
    std::string s;
    plain(s, "set terminal gif animate delay 10 size 1280, 720");
    plain(s, "set out './output/" + q + "progresso.gif'");
    plain(s, "set style data lines");
    plain(s, "set grid");
    plain(s, "set xlabel 'x (m)'");
    plain(s, "set ylabel 'r (m)'");
    // A margin of 1 mm around the grain on both axes.
    s += "set xrange " + range(-0.001, g.L + 0.001) + "\n";
    s += "set yrange " + range(-0.001, g.Re + 0.001) + "\n";

    const std::string grain_line = latin1(", './temp/grao.txt' using 1:2 title 'Grão-propelente' lw 2 ");
    for (int32_t n = 1; n <= g.n_quadro; ++n) {
        plain(s, "plot '" + frame_path(n) + "' using 1:2 title 'Frente de chama' \\");
        plain(s, grain_line);
    }
    return s;
}

write_result write_animation(const case_input& c, const grain_geometry& g, std::vector<std::string>& not_drawn) {
    if (g.grao != 4) return {};   // ./temp/ is left as it is

    if (g.freq >= 1) {
        const std::string stem = stem_of(c.titulo);
        write_result w = write_file(outline_path, grain_outline_text(g));
        if (!w.ok) return w;
        const std::string script = animation_script_path(stem);
        const std::string script_text = animation_script_text(stem, g);
        w = write_file(script, script_text);
        if (!w.ok) return w;
        // A missing GIF does not stop the run; it is reported.
        if (std::string why = draw_chart(script, chart_image(script_text)); !why.empty()) not_drawn.push_back(std::move(why));
    }
    // The frame files and the grain outline, also when no frame was drawn.
    delete_temp_text_files();
    return {};
}
