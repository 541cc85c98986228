/*
 * Parses the text of a results table, a summary report and a design report, and turns thrust
 * points into the text of an `.eng` file. Each reader takes a whole text and keeps no state
 * between calls; a refusal comes back as a flag with a message, or as a false result.
 * read_results_table yields points with strictly increasing times, and closed_curve, thin_curve,
 * curve_impulse and eng_text all work on such a list. parse_table_real is the number reader the
 * three kinds of text share. Numbers are written through std::to_chars, so the decimal sign is '.'
 * under any locale.
 */
#include "eng/eng.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <queue>

#include "input/case_reader.h"
#include "input/file_bytes.h"
#include "input/text_lines.h"
#include "platform/platform.h"
#include "report/console.h"

namespace {

// Only the blank character is trimmed, not tabs. The result is a view into `s`, so it lives no
// longer than the text it came from; an all-blank field gives an empty view.
std::string_view trim_blanks(std::string_view s) {
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    const std::size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// An empty text is refused, so a sign with nothing after it does not pass for an exponent.
bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string quoted(std::string_view s) {
    std::string q(1, '\'');
    q.append(s);
    q.push_back('\'');
    return q;
}

std::string line_prefix(const std::string& file_name, std::size_t line_no) {
    return file_name + ": line " + std::to_string(line_no) + ": ";
}

// The 19 fields of a results-table row: widths and header texts.
struct table_field {
    int width;
    bool integer;
    const char* name;
};

// The order here is the order of the columns: the reader walks the widths to find each field, and
// it takes time, thrust and burned distance by their positions 1, 2 and 7. Inserting or moving a
// field means changing those indices, the header columns and row_length too.
constexpr table_field row_fields[19] = {
    {8, true, "i"},           {15, false, "tempo (s)"}, {15, false, "Fd (N)"},
    {15, false, "r (mm/s)"},  {15, false, "p (bar)"},   {15, false, "K (adim.)"},
    {15, false, "fmt (kg/s)"}, {15, false, "x (mm)"},   {15, false, "Cf (adim.)"},
    {15, false, "Is (s)"},    {15, false, "dp (Pa)"},   {8, true, "it"},
    {15, false, "a"},         {15, false, "n"},         {15, false, "Fp"},
    {15, false, "FQML"},      {15, false, "Ve_p"},      {15, false, "Ve_QML"},
    {15, false, "Ve_total"},
};
// The sum of the widths above: 2 integer fields of 8 and 17 real fields of 15, 16 + 255 = 271.
constexpr std::size_t row_length = 271;

// The header texts that mark a results table, with their 0-based columns.
bool is_table_header(std::string_view line) {
    // The size test comes before the two substr calls, as substr throws when its start lies past
    // the end; 35 is the end of the second heading, 29 + 6. "tempo (s)" closes the second field:
    // columns 8 to 22, so its 9 characters start at 14.
    return !line.empty() && line[0] == '#' && line.size() >= 35 && line.substr(14, 9) == "tempo (s)" &&
           line.substr(29, 6) == "Fd (N)";
}

// A text matches a label given in UTF-8 when it equals the label either in the
// single-byte form the report is written in or in UTF-8.
bool ends_with_label(std::string_view line, std::string_view utf8_label, std::size_t& value_length) {
    // `value_length` is set only on a match; it counts the bytes before the label, and it differs
    // between the two forms because an accented letter takes two bytes in UTF-8 and one in
    // Latin-1.
    for (const std::string& label : {latin1(utf8_label), std::string(utf8_label)}) {
        if (line.size() >= label.size() && line.substr(line.size() - label.size()) == label) {
            value_length = line.size() - label.size();
            return true;
        }
    }
    return false;
}

// substr clamps the length, so a text shorter than the prefix compares unequal instead of reading
// past its end.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Digits of a number text by std::to_chars (no locale is involved).
std::string chars_of(double v, std::chars_format fmt, int precision) {
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, fmt, precision);
    return std::string(buf, r.ptr);
}

}  // namespace

// The special words are matched exactly, then the ordinary number forms are tried, and the form
// without a letter comes last, so it is reached only by a text parse_real has refused.
bool parse_table_real(std::string_view s, double& v) {
    if (s == "NaN") {
        v = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (s == "Infinity" || s == "-Infinity") {
        v = s[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    if (parse_real(s, v)) return true;
    // An exponent of 100 to 999 drops its letter: mantissa, sign, three digits.
    if (s.size() < 5) return false;
    // The last four characters are the exponent: "1.0000+100" splits into "1.0000" and "+100" and
    // is read again as "1.0000E+100".
    const std::string_view mantissa = s.substr(0, s.size() - 4);
    const std::string_view exponent = s.substr(s.size() - 4);
    if ((exponent[0] != '+' && exponent[0] != '-') || !all_digits(exponent.substr(1))) return false;
    // A mantissa with an exponent letter or another sign is refused, so a text holding two
    // exponents is not joined into a number. The search for '-' starts at 1 to let a negative
    // mantissa through.
    if (mantissa.find_first_of("EeDd+") != std::string_view::npos || mantissa.find('-', 1) != std::string_view::npos)
        return false;
    const std::string joined = std::string(mantissa) + "E" + std::string(exponent);
    return parse_real(joined, v);
}

// The first bad row ends the reading with `ok` false; the points and counts gathered before it
// stay in the result, so `ok` has to be tested before they are used.
table_curve read_results_table(std::string_view text, const std::string& file_name) {
    table_curve c;
    const std::vector<std::string_view> lines = text_lines(text);
    if (lines.empty() || !is_table_header(lines[0])) {
        c.ok = false;
        c.error = (lines.empty() ? file_name + ": empty file" : line_prefix(file_name, 1) + "no header line") +
                  ", not a results table (its first line starts with '#' and names \"tempo (s)\" and \"Fd (N)\")";
        return c;
    }
    // Times must be positive, so 0 lets the first row pass the order test below.
    double prev_time = 0;
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const std::string_view line = lines[k];
        const std::size_t line_no = k + 1;
        if (line.empty()) continue;
        // Checked before the fields are cut: with exactly 271 characters, each substr below stays
        // inside the line.
        if (line.size() != row_length) {
            c.ok = false;
            c.error = line_prefix(file_name, line_no) + "a row of a results table has 271 characters, this line has " +
                      std::to_string(line.size());
            return c;
        }
        double values[19] = {};
        std::size_t col = 0;
        for (int f = 0; f < 19; ++f) {
            const table_field& fd = row_fields[f];
            const std::string_view token = trim_blanks(line.substr(col, fd.width));
            col += fd.width;
            bool good;
            if (fd.integer) {
                int32_t iv = 0;
                // Eight asterisks: a number too wide for the field.
                good = token == "********" || parse_integer(token, iv);
                values[f] = iv;
            } else {
                // A blank left inside a trimmed field means two texts share it, a sign of shifted
                // columns.
                good = token.find(' ') == std::string_view::npos && parse_table_real(token, values[f]);
            }
            if (!good) {
                c.ok = false;
                c.error = line_prefix(file_name, line_no) + "field " + std::to_string(f + 1) + " (" + fd.name + ") " +
                          quoted(token) + " is not a number";
                return c;
            }
        }
        // Counted once all fields parse and before the tests on time and thrust, so it includes
        // the rows left out below. The final error message relies on this to tell an empty table
        // from one with no finite thrust.
        ++c.rows;
        const double t = values[1];
        const double F = values[2];
        if (!std::isfinite(t) || t <= 0) {
            c.ok = false;
            c.error = line_prefix(file_name, line_no) + "time " + quoted(trim_blanks(line.substr(8, 15))) +
                      " is not a positive number";
            return c;
        }
        if (t < prev_time) {
            c.ok = false;
            c.error = line_prefix(file_name, line_no) + "time " + quoted(trim_blanks(line.substr(8, 15))) +
                      " is before the time of the row above";
            return c;
        }
        // Updated before any row is left out, so a row with a non-finite thrust still takes part
        // in the order test of the next one.
        prev_time = t;
        if (!std::isfinite(F)) {
            ++c.non_finite;
            continue;
        }
        // Five significant digits can make neighbouring times equal; the
        // curve keeps the first row of such a run.
        if (!c.points.empty() && t <= c.points.back().t) {
            ++c.repeated;
            continue;
        }
        // Column 7 is in mm; the point holds metres.
        thrust_point p{t, F, values[7] / 1000};
        if (!(F > 0)) {
            // A motor does not pull: a negative thrust (exit pressure below the
            // ambient one at the start or the end) becomes zero, and so does -0.
            if (F < 0) ++c.negative;
            p.F = 0.0;
        }
        c.points.push_back(p);
    }
    if (c.points.empty()) {
        c.ok = false;
        c.error = c.rows == 0 ? file_name + ": the results table has no rows (the run completed no step)"
                              : file_name + ": no row of the results table has a finite thrust";
    }
    return c;
}

// Each line is tried against the title, the echo labels, the expansion, the grain type, the mass
// and the class, in that order. The `has_*` flags make the first matching line win. A missing
// value just leaves its flag false, but a labelled echo value, grain type or mass that does not
// parse refuses the report at once, before the heading is checked.
report_values read_summary_report(std::string_view text, const std::string& file_name) {
    report_values r;
    const std::vector<std::string_view> lines = text_lines(text);
    bool heading = false;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string_view line = lines[k];
        const std::size_t line_no = k + 1;
        // The section heading is UTF-8 in the report; its ASCII start suffices.
        if (starts_with(line, "::: PARAMETROS DE ENTRADA DA SIMULA")) heading = true;

        // The search runs from the end, so a quote inside the title stays part of it. In "'abc' ::
        // Titulo" the closing quote is at 4 and substr(1, 3) gives abc. A position of 0 would be
        // the opening quote itself, and the length 0 - 1 would wrap round.
        const std::size_t title_end = line.rfind("' :: Titulo");
        if (r.stem.empty() && starts_with(line, "'") && title_end != std::string_view::npos && title_end >= 1) {
            r.stem = std::string(line.substr(1, title_end - 1));
            continue;
        }

        // Echo lines: a value of 10 columns followed by its label.
        struct echo {
            const char* label;
            bool* has;
            double* value;
        };
        // The table points into `r`, so one loop can fill every field. The labels are matched at
        // the end of the line and must agree to the last character, including the trailing blank
        // of the two cone labels.
        const echo echoes[] = {
            {" :: Diâmetro externo do grão (m)", &r.has_De, &r.De},
            {" :: Comprimento do grão (m)", &r.has_L, &r.L},
            {" :: Diâmetro da garganta (m)", &r.has_Dt, &r.Dt},
            {" :: Diâmetro da alma do grão (m)", &r.has_Di, &r.Di},
            // The report shows the smaller end diameter first.
            {" :: P/ grao tipo 8 ou 9: Diâmetro 1 do tronco de cone ", &r.has_D2, &r.D2},
            {" :: P/ grao tipo 8 ou 9: Diâmetro 2 do tronco de cone ", &r.has_D1, &r.D1},
            {" :: Massa específica do propelente antes da queima(kg/m3)", &r.has_rho, &r.rho},
        };
        bool matched = false;
        for (const echo& e : echoes) {
            std::size_t n = 0;
            if (*e.has || !ends_with_label(line, e.label, n)) continue;
            const std::string_view token = trim_blanks(line.substr(0, n));
            // NaN and Infinity parse, so a `has_*` flag says that the value was read, not that it
            // is finite.
            if (!parse_table_real(token, *e.value)) {
                r.ok = false;
                r.error = line_prefix(file_name, line_no) + quoted(token) + " is not a number";
                return r;
            }
            *e.has = true;
            matched = true;
        }
        if (matched) continue;

        // "         1 :: expansion: ..." or "2;1.234E-02 :: expansion: ...".
        const std::size_t expansion_at = line.find(" :: expansion: 0:");
        if (!r.has_expansion && expansion_at != std::string_view::npos) {
            const std::string_view token = trim_blanks(line.substr(0, expansion_at));
            const std::size_t semi = token.find(';');
            int32_t e = 0;
            double Ds = 0;
            // "2;1.234E-02" gives mode 2 and Ds 0.01234. Without a ';', substr(0, npos) is the
            // whole token and Ds stays 0. A token that does not parse is passed over without an
            // error, and the flag stays false.
            if (parse_integer(token.substr(0, semi), e) &&
                (semi == std::string_view::npos || parse_table_real(token.substr(semi + 1), Ds))) {
                r.expansion = e;
                r.Ds = Ds;
                r.has_expansion = true;
            }
            continue;
        }

        const std::size_t grao_at = line.find(" :: grao  1 = ");
        if (!r.has_grao && grao_at != std::string_view::npos) {
            const std::string_view token = trim_blanks(line.substr(0, grao_at));
            int32_t g = 0;
            if (!parse_integer(token, g)) {
                r.ok = false;
                r.error = line_prefix(file_name, line_no) + "grain type " + quoted(token) + " is not an integer";
                return r;
            }
            r.grao = g;
            r.has_grao = true;
            continue;
        }

        const std::size_t mass_at = line.find(" = Massa total embarcada de propelente no motor");
        if (!r.has_mass && mass_at != std::string_view::npos) {
            const std::string_view token = trim_blanks(line.substr(0, mass_at));
            if (!parse_table_real(token, r.m_prop)) {
                r.ok = false;
                r.error = line_prefix(file_name, line_no) + "propellant mass " + quoted(token) + " is not a number";
                return r;
            }
            r.has_mass = true;
            continue;
        }

        if (!r.has_class && starts_with(line, "CLASSE:")) {
            r.designation = std::string(trim_blanks(line.substr(7)));
            r.has_class = true;
        }
    }
    // Tested after all the lines, so the heading may stand anywhere in the text.
    if (!heading) {
        r.ok = false;
        r.error = file_name + ": not a summary report (no \"::: PARAMETROS DE ENTRADA DA SIMULACAO :::\" heading)";
    }
    return r;
}

// A value that does not parse or is out of range is skipped like a missing line. When a label
// occurs again, the last usable value stands.
design_segments read_design_segments(std::string_view text) {
    design_segments d;
    bool has_N = false, has_gap = false;
    const std::string N_label = latin1("Número de segmentos"), gap_label = latin1("Espaço entre segmentos (m)");
    std::size_t at = 0;
    std::string_view line;
    while (next_line(text, at, line)) {
        const bool is_N = starts_with(line, N_label), is_gap = starts_with(line, gap_label);
        if (!is_N && !is_gap) continue;
        const std::size_t eq = line.find("= ");
        double v = 0;
        if (eq == std::string_view::npos || !parse_table_real(trim_blanks(line.substr(eq + 2)), v) || !std::isfinite(v)) continue;
        // The upper bound keeps the rounded count well inside an int.
        if (is_N && v >= 1 && v <= 1e6) {
            d.N = static_cast<int>(std::lround(v));
            has_N = true;
        } else if (is_gap && v >= 0) {
            d.gap = v;
            has_gap = true;
        }
    }
    d.has = has_N && has_gap;
    // Half a pair is dropped: a count without a gap, or a gap without a count, returns the
    // defaults of a grain in one piece.
    if (!d.has) d = design_segments{};
    return d;
}

// The first line that starts with the label decides, even when its value is unusable. `v` may have
// been overwritten on a false result, for instance with NaN, so it counts only when the result is
// true.
bool read_design_figure(std::string_view text, std::string_view utf8_label, double& v) {
    const std::string labels[] = {latin1(utf8_label), std::string(utf8_label)};
    std::size_t at = 0;
    std::string_view line;
    while (next_line(text, at, line)) {
        if (!starts_with(line, labels[0]) && !starts_with(line, labels[1])) continue;
        const std::size_t eq = line.find("= ");
        return eq != std::string_view::npos && parse_table_real(trim_blanks(line.substr(eq + 2)), v) && std::isfinite(v);
    }
    return false;
}

bool motor_name_from_designation(std::string_view designation, std::string& name) {
    std::string cls;
    std::string_view thrust = trim_blanks(designation);
    // Split at the first " - ", blanks included, so a minus sign directly before a digit is not
    // taken for the separator. Without one, the whole text is the thrust and the class stays
    // empty.
    const std::size_t dash = thrust.find(" - ");
    if (dash != std::string_view::npos) {
        for (char ch : thrust.substr(0, dash))
            if (ch != ' ') cls.push_back(ch);
        thrust = trim_blanks(thrust.substr(dash + 3));
    }
    double F = 0;
    // The bound keeps llround within the range of long long. `name` is written only after these
    // tests, so a refusal leaves it untouched.
    if (thrust.find(' ') != std::string_view::npos || !parse_table_real(thrust, F) || !std::isfinite(F) ||
        std::fabs(F) > 1e15)
        return false;
    // Halves round away from zero: 287.5 gives 288.
    const long long rounded = std::llround(F);
    name = cls + std::to_string(rounded);
    return true;
}

std::vector<thrust_point> closed_curve(const std::vector<thrust_point>& points) {
    std::vector<thrust_point> c = points;
    if (c.empty() || c.back().F == 0) return c;
    // Times at 1.9 and 2.0 s with thrust left at the end add a zero point at 2.1 s. Strictly
    // increasing times make the step positive.
    const double step = c.size() >= 2 ? c[c.size() - 1].t - c[c.size() - 2].t : c[0].t;
    // The burned distance is carried over unchanged, as the added point stands for no further
    // burning.
    c.push_back({c.back().t + step, 0.0, c.back().x});
    return c;
}

// Points (1, 10) and (2, 0) give 5 for the rise from the origin and 5 for the fall, 10 N.s. The
// times must not go back, or a stretch would count as negative.
double curve_impulse(const std::vector<thrust_point>& curve) {
    double I = 0;
    thrust_point prev{0, 0};
    for (const thrust_point& p : curve) {
        I += 0.5 * (prev.F + p.F) * (p.t - prev.t);
        prev = p;
    }
    return I;
}

namespace {

// A stretch of the curve between two kept points, with the point inside it
// that lies farthest from their chord.
struct span {
    // Starts below any distance, so the first inner point is taken even when it lies on the chord.
    double d = -1;          // that distance (scaled coordinates)
    std::size_t a = 0, b = 0;
    std::size_t far = 0;
};

// Largest distance first; among equal ones the earlier span.
bool operator<(const span& x, const span& y) { return x.d < y.d || (x.d == y.d && x.a > y.a); }

// Holds a pointer to the caller's points, which must outlive it. Both scales must be non-zero,
// since every distance divides by them.
struct scaled_curve {
    const std::vector<thrust_point>* points;
    double t_scale, F_scale;
};

// Distance of point i from the chord a-b, time divided by t_scale and thrust
// by F_scale so that neither unit dominates.
double chord_distance(const scaled_curve& c, std::size_t i, std::size_t a, std::size_t b) {
    const std::vector<thrust_point>& p = *c.points;
    const double ax = p[a].t / c.t_scale, ay = p[a].F / c.F_scale;
    const double bx = p[b].t / c.t_scale, by = p[b].F / c.F_scale;
    const double px = p[i].t / c.t_scale, py = p[i].F / c.F_scale;
    const double dx = bx - ax, dy = by - ay;
    const double len = std::sqrt(dx * dx + dy * dy);
    // Ends that coincide have no chord direction, and the formula below would divide by zero; the
    // distance to their common point serves instead.
    if (len == 0) return std::sqrt((px - ax) * (px - ax) + (py - ay) * (py - ay));
    // The cross product over the chord's length: for a chord from (0, 0) to (1, 0) and a point at
    // (0.5, 0.2), |1 * 0.2 - 0 * 0.5| / 1 = 0.2.
    return std::fabs(dx * (py - ay) - dy * (px - ax)) / len;
}

void push_span(std::priority_queue<span>& spans, const scaled_curve& c, std::size_t a, std::size_t b) {
    // Neighbouring points have nothing between them to add, so the queue holds only spans with a
    // valid `far`.
    if (b - a < 2) return;
    span s;
    s.a = a;
    s.b = b;
    s.far = a + 1;
    for (std::size_t i = a + 1; i < b; ++i) {
        const double d = chord_distance(c, i, a, b);
        // The strict comparison keeps the earliest of equally distant points.
        if (d > s.d) {
            s.d = d;
            s.far = i;
        }
    }
    spans.push(s);
}

}  // namespace

// Spans wait in a queue with the worst fitting one on top; taking it keeps its farthest point and
// replaces it with the two spans on either side. With 1000 points, a limit of 32 and the peak
// inside, 3 points are kept at the start and 29 splits follow.
std::vector<thrust_point> thin_curve(const std::vector<thrust_point>& curve, std::size_t max_points) {
    const std::size_t n = curve.size();
    if (n <= max_points || n < 3) return curve;

    std::size_t peak = 0;
    // The first of several equal peaks is taken.
    for (std::size_t i = 1; i < n; ++i)
        if (curve[i].F > curve[peak].F) peak = i;
    // A last time or peak that is not positive is replaced by 1, which keeps the divisions in
    // chord_distance defined.
    const scaled_curve c{&curve, curve[n - 1].t > 0 ? curve[n - 1].t : 1.0, curve[peak].F > 0 ? curve[peak].F : 1.0};

    std::vector<bool> keep(n, false);
    keep[0] = keep[peak] = keep[n - 1] = true;
    std::priority_queue<span> spans;
    std::size_t kept;
    // A peak at either end coincides with an end point, so only two distinct points are kept and
    // one span covers the curve. `kept` must equal the number of true flags, or the limit would be
    // missed.
    if (peak == 0 || peak == n - 1) {
        kept = 2;
        push_span(spans, c, 0, n - 1);
    } else {
        kept = 3;
        push_span(spans, c, 0, peak);
        push_span(spans, c, peak, n - 1);
    }
    while (kept < max_points && !spans.empty()) {
        // Copied, not referenced: pop destroys the top element, and `s` is still needed for the
        // split.
        const span s = spans.top();
        spans.pop();
        // The top has the largest distance, so when it is zero all the others are too.
        if (!(s.d > 0)) break;   // every point left out lies on the kept polyline
        keep[s.far] = true;
        ++kept;
        push_span(spans, c, s.a, s.far);
        push_span(spans, c, s.far, s.b);
    }
    std::vector<thrust_point> out;
    out.reserve(kept);
    // Walking the flags by index restores time order, whatever order the points were chosen in.
    for (std::size_t i = 0; i < n; ++i)
        if (keep[i]) out.push_back(curve[i]);
    return out;
}

std::string eng_number(double v) {
    // -0.0 == 0 holds, so this assignment removes the sign.
    if (v == 0) v = 0.0;   // no "-0"
    // The general format drops trailing zeros and turns to an exponent below 1e-4 and from 1e6 up:
    // 1234567 gives 1.23457e+06.
    return chars_of(v, std::chars_format::general, 6);
}

std::string eng_text(const std::vector<std::string>& comments, const eng_header& h,
                     const std::vector<thrust_point>& curve) {
    std::string out;
    for (const std::string& c : comments) out += "; " + c + "\n";
    // Single blanks separate the fields, so a blank within the name, the delays or the
    // manufacturer would shift the fields after it.
    out += h.name + " " + eng_number(h.diameter_mm) + " " + eng_number(h.length_mm) + " " + h.delays + " " +
           eng_number(h.prop_mass_kg) + " " + eng_number(h.total_mass_kg) + " " + h.manufacturer + "\n";
    // Lower than any time, so the first point is written with 6 digits. The variable then carries
    // each written time over to the next point.
    double prev_written = -std::numeric_limits<double>::infinity();
    for (const thrust_point& p : curve) out += "   " + increasing_time_text(p.t, prev_written) + " " + eng_number(p.F) + "\n";
    return out;
}

// It compares the value the text reads back as, not `t` itself, because a reader of the file sees
// only the text. After 0.123456, a time of 0.1234564 gives 0.123456 again with 6 digits, so it is
// written with 7.
std::string increasing_time_text(double t, double& prev_written) {
    std::string text;
    double back = 0;
    // 17 significant digits read back as exactly the same double, so trying more would change
    // nothing.
    for (int digits = 6; digits <= 17; ++digits) {
        text = chars_of(t, std::chars_format::general, digits);
        std::from_chars(text.data(), text.data() + text.size(), back);
        if (back > prev_written) break;
    }
    prev_written = back;
    return text;
}

std::string exact_number(double v) {
    if (v == 0) v = 0.0;
    char buf[64];
    // Without a format or precision, to_chars gives the shortest text that reads back exactly,
    // which fits easily in 64 characters for any double.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
