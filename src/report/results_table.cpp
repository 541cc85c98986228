// The per-step results table. Rows are fixed-width fields with no separator:
// step number (8), ten E 15.4 values, iteration count (8), seven E 15.4
// values, 271 characters in all. The plot scripts count blank-separated
// fields, which works because every E 15.4 field starts with at least one
// blank (a negative value: "-1.2346E+03" is 11 wide) and the right-aligned
// integers keep a blank before them up to seven digits.
#include "report/results_table.h"

#include "report/number_text.h"

namespace {

// Two integers of 8 and seventeen E 15.4 fields.
constexpr std::size_t row_width = 2 * 8 + 17 * 15;

struct header_text {
    const char* text;
    int column;   // 1-based first column
};

// Header texts and where each begins. Up to "it" they sit at the right end
// of their field or near it; from "it" to "a" the step is 10 columns.
constexpr header_text header_texts[] = {
    {"#", 1},          {"i", 8},          {"tempo (s)", 15}, {"Fd (N)", 30},   {"r (mm/s)", 45},
    {"p (bar)", 60},   {"K (adim.)", 75}, {"fmt (kg/s)", 90}, {"x (mm)", 105},  {"Cf (adim.)", 120},
    {"Is (s)", 135},   {"dp (Pa)", 150},  {"it", 165},        {"a", 175},       {"n", 190},
    {"Fp", 205},       {"FQML", 220},     {"Ve_p", 235},      {"Ve_QML", 250},  {"Ve_total", 265},
};

std::string make_header() {
    std::string h;
    for (const header_text& t : header_texts) {
        const auto at = static_cast<std::size_t>(t.column - 1);
        if (h.size() < at) h.append(at - h.size(), ' ');
        h += t.text;
    }
    return h;
}

}  // namespace

const std::string& results_header() {
    static const std::string h = make_header();
    return h;
}

void append_row(std::string& line, const step_record& s) {
    // The row's length is set once and each field written in its place.
    const std::size_t at = line.size();
    line.resize(at + row_width);
    char* p = &line[at];
    p = write_integer(p, s.i, 8);
    p = write_e_form(p, s.tempo, 15, 4);
    p = write_e_form(p, s.Fd, 15, 4);
    p = write_e_form(p, s.r, 15, 4);
    p = write_e_form(p, s.p, 15, 4);
    p = write_e_form(p, s.K, 15, 4);
    p = write_e_form(p, s.fmt, 15, 4);
    p = write_e_form(p, s.x, 15, 4);
    p = write_e_form(p, s.Cf, 15, 4);
    p = write_e_form(p, s.Is, 15, 4);
    p = write_e_form(p, s.dp, 15, 4);
    p = write_integer(p, s.it, 8);
    p = write_e_form(p, s.a, 15, 4);
    p = write_e_form(p, s.n, 15, 4);
    p = write_e_form(p, s.Fp, 15, 4);
    p = write_e_form(p, s.FQML, 15, 4);
    p = write_e_form(p, s.Ve_p, 15, 4);
    p = write_e_form(p, s.Ve_QML, 15, 4);
    write_e_form(p, s.Ve_total, 15, 4);
}

bool open_results_table(results_table& t, const std::string& stem) {
    if (!stream_open(t.out, "./output/" + stem + ".txt")) return false;
    t.out.buf += results_header();
    t.out.buf += '\n';
    return true;
}

bool write_row(results_table& t, const step_record& s) {
    if (t.out.failed) return false;
    append_row(t.out.buf, s);
    t.out.buf += '\n';
    return stream_flush_if_full(t.out);
}

bool close_results_table(results_table& t) {
    return stream_close(t.out);
}
