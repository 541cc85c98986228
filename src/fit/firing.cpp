#include "fit/firing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fit/curve_figures.h"
#include "input/reader_text.h"
#include "input/text_lines.h"
#include "report/console.h"

namespace {

using reader_text::failure;
using reader_text::shown;


std::string_view trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (is_blank(s[b]) || s[b] == '\r')) ++b;
    while (e > b && (is_blank(s[e - 1]) || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// The separators in the order they are tried.
enum class separator { tab, semicolon, blanks, comma };

// The fields of a line split at `sep`, each without its surrounding blanks.
// Runs of blanks are one separator, and blanks at the ends separate nothing.
std::vector<std::string_view> split(std::string_view line, separator sep) {
    std::vector<std::string_view> out;
    if (sep == separator::blanks) {
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (is_blank(line[i]) || line[i] == '\r')) ++i;
            const std::size_t b = i;
            while (i < line.size() && !is_blank(line[i]) && line[i] != '\r') ++i;
            if (i > b) out.push_back(line.substr(b, i - b));
        }
        return out;
    }
    const char ch = sep == separator::tab ? '\t' : sep == separator::semicolon ? ';' : ',';
    std::size_t b = 0;
    for (;;) {
        const std::size_t e = line.find(ch, b);
        out.push_back(trimmed(line.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b)));
        if (e == std::string_view::npos) break;
        b = e + 1;
    }
    return out;
}

bool all_numbers(const std::vector<std::string_view>& fields, bool decimal_comma) {
    if (fields.size() < 2) return false;
    double v = 0;
    for (std::string_view f : fields)
        if (!parse_firing_number(f, decimal_comma, v)) return false;
    return true;
}

const char* separator_name(separator s) {
    switch (s) {
    case separator::tab: return "tab";
    case separator::semicolon: return "semicolon";
    case separator::blanks: return "blanks";
    case separator::comma: return "comma";
    }
    return "";
}

// A column given by 1-based number or by header name (exact, then ignoring
// ASCII case; a name typed in UTF-8 also matches an ISO-8859-1 header, as a
// spreadsheet in Brazil exports "pressão"); 0 when not found.
std::size_t column_index(std::string_view wanted, const std::vector<std::string_view>& header) {
    bool digits = !wanted.empty();
    for (char ch : wanted) digits = digits && ch >= '0' && ch <= '9';
    if (digits) {
        std::size_t v = 0;
        const auto r = std::from_chars(wanted.data(), wanted.data() + wanted.size(), v);
        return r.ec == std::errc() ? v : 0;
    }
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i] == wanted) return i + 1;
    auto lower = [](std::string_view s) {
        std::string o(s);
        for (char& ch : o)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        return o;
    };
    for (std::size_t i = 0; i < header.size(); ++i)
        if (lower(header[i]) == lower(wanted)) return i + 1;
    for (std::size_t i = 0; i < header.size(); ++i)
        if (lower(utf8_of_latin1(header[i])) == lower(wanted)) return i + 1;
    return 0;
}

bool unit_value(std::string_view v, const char* const* names, const double* factors, double& out) {
    for (std::size_t i = 0; names[i] != nullptr; ++i)
        if (v == names[i]) {
            out = factors[i];
            return true;
        }
    return false;
}

}  // namespace

bool parse_firing_number(std::string_view s, bool decimal_comma, double& v) {
    std::string t(s);
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    if (i < t.size() && (t[i] == '.' || (decimal_comma && t[i] == ','))) {
        // A decimal comma has a digit after it: "0," is a value and the comma
        // that separates it from the next ("0, 12.5"), not the number 0.
        const bool comma = t[i] == ',';
        t[i] = '.';
        ++i;
        const std::size_t before = digits;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
        if (comma && digits == before) return false;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t ed = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++ed;
        if (ed == 0) return false;
    }
    if (i != t.size()) return false;
    const char* b = t.data() + (t[0] == '+' ? 1 : 0);
    const auto r = std::from_chars(b, t.data() + t.size(), v, std::chars_format::general);
    return r.ec == std::errc() && std::isfinite(v);
}

bool is_firing_option(std::string_view name) {
    return name == "--time" || name == "--thrust" || name == "--pressure" || name == "--time-unit"
           || name == "--thrust-unit" || name == "--pressure-unit" || name == "--tare" || name == "--prop-mass-kg";
}

bool set_firing_option(firing_options& o, std::string_view name, std::string_view value, std::string& error) {
    static const char* const time_names[] = {"s", "ms", nullptr};
    static const double time_factors[] = {1, 1e-3};
    static const char* const thrust_names[] = {"N", "kN", "kgf", "gf", "lbf", nullptr};
    static const double thrust_factors[] = {1, 1e3, 9.80665, 9.80665e-3, 4.4482216152605};
    static const char* const pressure_names[] = {"Pa", "kPa", "MPa", "bar", "psi", nullptr};
    static const double pressure_factors[] = {1, 1e3, 1e6, 1e5, 6894.757293168361};
    const std::string opt(name);
    if (value.empty()) {
        error = opt + " needs a value";
        return false;
    }
    if (name == "--time") o.time_col = value;
    else if (name == "--thrust") o.thrust_col = value;
    else if (name == "--pressure") o.pressure_col = value;
    else if (name == "--time-unit") {
        if (!unit_value(value, time_names, time_factors, o.time_unit)) {
            error = opt + " takes s or ms, not '" + shown(value) + "'";
            return false;
        }
    } else if (name == "--thrust-unit") {
        if (!unit_value(value, thrust_names, thrust_factors, o.thrust_unit)) {
            error = opt + " takes N, kN, kgf, gf or lbf, not '" + shown(value) + "'";
            return false;
        }
    } else if (name == "--pressure-unit") {
        if (!unit_value(value, pressure_names, pressure_factors, o.pressure_unit)) {
            error = opt + " takes Pa, kPa, MPa, bar or psi, not '" + shown(value) + "'";
            return false;
        }
    } else if (name == "--tare") {
        if (value == "auto") o.tare = tare_mode::automatic;
        else if (value == "none") o.tare = tare_mode::none;
        else {
            error = opt + " takes auto or none, not '" + shown(value) + "'";
            return false;
        }
    } else if (name == "--prop-mass-kg") {
        double v = 0;
        if (!parse_firing_number(value, false, v) || !(v > 0)) {
            error = opt + " takes a mass in kg above 0, not '" + shown(value) + "'";
            return false;
        }
        o.prop_mass_kg = v;
    } else {
        error = "unknown option " + opt;
        return false;
    }
    return true;
}

namespace {

// A line of the file that holds something, numbered from 1.
struct text_line {
    std::size_t no;
    std::string_view s;
};

// Where the data starts: the first line that splits into numbers, and the
// separator that splits it.
struct data_layout {
    std::size_t first = 0;
    separator sep = separator::tab;
    bool decimal_comma = true;
};

// The 1-based columns of the three signals; 0 for a signal not read.
struct firing_columns {
    std::size_t time = 0, thrust = 0, pressure = 0;
};

std::string at_line(const std::string& file, std::size_t line) {
    return file + ": line " + std::to_string(line) + ": ";
}

// The lines, numbered from 1, without '#' lines and blank lines.
std::vector<text_line> content_lines(std::string_view text) {
    std::vector<text_line> lines;
    std::size_t next = 0, no = 1;
    std::string_view s;
    for (; next_line(text, next, s); ++no) {
        const std::string_view t = trimmed(s);
        if (!t.empty() && t[0] != '#') lines.push_back({no, s});
    }
    return lines;
}

// The first line that splits into numbers fixes the separator; false when
// no line does.
bool find_data(const std::vector<text_line>& lines, data_layout& d) {
    for (std::size_t k = 0; k < lines.size(); ++k)
        for (separator s : {separator::tab, separator::semicolon, separator::blanks, separator::comma})
            if (all_numbers(split(lines[k].s, s), s != separator::comma)) {
                d.first = k;
                d.sep = s;
                d.decimal_comma = s != separator::comma;
                return true;
            }
    return false;
}

// Why a file has no data line.
read_result no_data(const std::string& file, const std::vector<text_line>& lines) {
    if (lines.empty()) return failure(file + ": the file is empty: no data lines");
    // Rows of numbers but with an empty field (a separator at the end of
    // every row, as some spreadsheets write): name that field, not "a
    // header only".
    for (const text_line& l : lines)
        for (separator s : {separator::tab, separator::semicolon, separator::comma}) {
            const std::vector<std::string_view> fields = split(l.s, s);
            std::size_t numbers = 0, empty = 0;
            bool others = false;
            double v = 0;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].empty()) empty = empty == 0 ? i + 1 : empty;
                else if (parse_firing_number(fields[i], s != separator::comma, v)) ++numbers;
                else others = true;
            }
            if (numbers >= 2 && empty > 0 && !others)
                return failure(at_line(file, l.no) + "field " + std::to_string(empty) + " is empty (" + separator_name(s)
                               + "-separated data)");
        }
    return failure(file + ": no data lines (a header only: no line of two or more numbers)");
}

// The columns of the options, by number or by a name of the header line
// (the line before the data).
read_result find_columns(const std::string& file, const firing_options& o, const std::vector<text_line>& lines,
                         const data_layout& d, firing_columns& cols) {
    std::vector<std::string_view> header;
    if (d.first > 0) header = split(lines[d.first - 1].s, d.sep);
    const bool with_pressure = !o.pressure_col.empty();
    const bool with_thrust = !with_pressure || !o.thrust_col.empty();
    auto column = [&](const std::string& wanted, const char* fallback, const char* what, std::size_t& col,
                      std::string& err) {
        const std::string s = wanted.empty() ? fallback : wanted;
        col = column_index(s, header);
        if (col == 0) {
            err = file + ": no column '" + shown(s) + "' for the " + what
                  + (header.empty() ? " (the file has no header line to name columns)"
                                    : " in the header line " + std::to_string(lines[d.first - 1].no));
            return false;
        }
        return true;
    };
    std::string err;
    if (!column(o.time_col, "1", "time", cols.time, err)) return failure(err);
    if (with_thrust && !column(o.thrust_col, "2", "thrust", cols.thrust, err)) return failure(err);
    if (with_pressure && !column(o.pressure_col, "", "pressure", cols.pressure, err)) return failure(err);
    return {};
}

// The samples of the data lines in SI units, the pressure absolute; every
// row complete and the time increasing.
read_result read_samples(const std::string& file, const std::vector<text_line>& lines, const data_layout& d,
                         const firing_columns& cols, const firing_options& o, double Patm, firing& f,
                         std::vector<std::size_t>& line_of) {
    const double g = o.pressure_gauge ? Patm : 0.0;
    std::string err;
    for (std::size_t k = d.first; k < lines.size(); ++k) {
        const std::vector<std::string_view> fields = split(lines[k].s, d.sep);
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i].empty())
                return failure(at_line(file, lines[k].no) + "field " + std::to_string(i + 1) + " is empty ("
                               + separator_name(d.sep) + "-separated data)");
        auto get = [&](std::size_t col, const char* what, double& v) {
            if (col > fields.size()) {
                err = at_line(file, lines[k].no) + "no value for the " + what + " (column " + std::to_string(col)
                      + ", the row has " + std::to_string(fields.size()) + ")";
                return false;
            }
            if (!parse_firing_number(fields[col - 1], d.decimal_comma, v)) {
                err = at_line(file, lines[k].no) + "'" + shown(fields[col - 1]) + "' is not a number (" + what
                      + ", column " + std::to_string(col) + ")";
                return false;
            }
            return true;
        };
        double t = 0, F = 0, p = 0;
        if (!get(cols.time, "time", t)) return failure(err);
        if (cols.thrust != 0 && !get(cols.thrust, "thrust", F)) return failure(err);
        if (cols.pressure != 0 && !get(cols.pressure, "pressure", p)) return failure(err);
        t *= o.time_unit;
        if (!f.t.empty() && !(t > f.t.back()))
            return failure(at_line(file, lines[k].no) + "the time does not increase (" + shown(fields[cols.time - 1])
                           + " after the row before)");
        f.t.push_back(t);
        line_of.push_back(k);
        if (cols.thrust != 0) f.F.push_back(F * o.thrust_unit);
        if (cols.pressure != 0) f.p.push_back(p * o.pressure_unit + g);
    }
    return {};
}

// The median of the steps of a signal that are not 0 (0 when every step is).
double median_step(const std::vector<double>& x) {
    std::vector<double> steps;
    for (std::size_t i = 1; i < x.size(); ++i)
        if (const double s = std::fabs(x[i] - x[i - 1]); s > 0 && std::isfinite(s)) steps.push_back(s);
    if (steps.empty()) return 0;
    const std::size_t mid = steps.size() / 2;
    std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(mid), steps.end());
    return steps[mid];
}

// The first implausible sample of the trace as read (before the tare and
// with the pressure as the gauge gave it), named by its line and its value
// as written; ok when there is none.
read_result first_outlier(const std::string& file, const std::vector<text_line>& lines, const data_layout& d,
                          const firing_columns& cols, const firing_options& o, double Patm, const firing& f,
                          const std::vector<std::size_t>& line_of) {
    const double g = o.pressure_gauge ? Patm : 0.0;
    std::vector<double> reading(f.p.size());
    for (std::size_t i = 0; i < f.p.size(); ++i) reading[i] = f.p[i] - g;
    const double step_F = median_step(f.F), step_p = median_step(reading);
    const auto bad = [&](std::size_t i, std::size_t col, const char* what, const std::string& why) {
        const std::vector<std::string_view> fields = split(lines[line_of[i]].s, d.sep);
        return failure(at_line(file, lines[line_of[i]].no) + "an outlier: " + what + " '" + shown(fields[col - 1]) + "' " + why
                       + "; --keep-outliers takes the firing as it is");
    };
    for (std::size_t i = 0; i < f.t.size(); ++i) {
        if (!std::isfinite(f.t[i])) return bad(i, cols.time, "time", "is not finite in s");
        if (!f.F.empty()) {
            const double F = f.F[i];
            if (!std::isfinite(F)) return bad(i, cols.thrust, "thrust", "is not finite in N");
            if (std::fabs(F) > max_plausible_thrust) return bad(i, cols.thrust, "thrust", "is beyond 1e7 N");
            if (i > 0 && step_F > 0 && std::fabs(F - f.F[i - 1]) > max_jump_in_median_steps * step_F)
                return bad(i, cols.thrust, "thrust", "jumps by more than 100 times the median step of the thrust");
        }
        if (!reading.empty()) {
            const double p = reading[i];
            if (!std::isfinite(p)) return bad(i, cols.pressure, "pressure", "is not finite in Pa");
            if (std::fabs(p) > max_plausible_pressure) return bad(i, cols.pressure, "pressure", "is beyond 1e4 bar");
            if (i > 0 && step_p > 0 && std::fabs(p - reading[i - 1]) > max_jump_in_median_steps * step_p)
                return bad(i, cols.pressure, "pressure", "jumps by more than 100 times the median step of the pressure");
        }
    }
    return {};
}

// The signal the ignition is found on: the thrust, or without it the
// pressure above Patm.
std::vector<double> reference_signal(const firing& f, double Patm) {
    if (!f.F.empty()) return f.F;
    std::vector<double> r(f.p.size());
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = f.p[i] - Patm;
    return r;
}

// Ignition and end of the burn at ignition_fraction of the reference's peak.
bool find_ignition(const firing& f, double Patm, double& t0, double& t_end, std::size_t& i_first) {
    const std::vector<double> s = reference_signal(f, Patm);
    double peak = 0;
    for (double v : s) peak = std::max(peak, v);
    if (!(peak > 0)) return false;
    return ignition_and_end(f.t, s, ignition_fraction * peak, t0, t_end, i_first);
}

// The number of samples before the ignition at t0 that belong to the tare.
std::size_t samples_before_ignition(const firing& f, double Patm, const firing_options& o, double t0) {
    std::size_t before = 0;
    while (before < f.t.size() && f.t[before] < t0) ++before;
    // An offset above 5 % of the peak (a load cell not zeroed) lifts every
    // sample over the threshold from the start, so that the burn seems to
    // start at the first sample. Measured from the level of the first
    // samples, the ignition is found again, before the peak; the samples
    // before it are the tare's.
    const std::size_t need = static_cast<std::size_t>(min_tare_samples);
    if (o.tare == tare_mode::automatic && before < need && f.t.size() > need) {
        const std::vector<double> s = reference_signal(f, Patm);
        double base = 0;
        for (std::size_t i = 0; i < need; ++i) base += s[i];
        base /= static_cast<double>(need);
        const std::size_t i_peak = static_cast<std::size_t>(std::max_element(s.begin(), s.end()) - s.begin());
        const double level = base + ignition_fraction * (s[i_peak] - base);
        double t0b = 0, t_end_b = 0;
        std::size_t i_b = 0;
        if (s[i_peak] > base && ignition_and_end(f.t, s, level, t0b, t_end_b, i_b) && i_b <= i_peak) {
            std::size_t n = 0;
            while (n < f.t.size() && f.t[n] < t0b) ++n;
            if (n >= need) before = n;
        }
    }
    return before;
}

// Subtracts the mean of the first `before` samples: from the thrust, and
// from the pressure so that it becomes Patm (gauge and absolute alike).
void apply_tare(firing& f, double Patm, std::size_t before) {
    double sF = 0, sp = 0;
    for (std::size_t i = 0; i < before; ++i) {
        if (!f.F.empty()) sF += f.F[i];
        if (!f.p.empty()) sp += f.p[i];
    }
    const double nb = static_cast<double>(before);
    f.tared = true;
    f.tare_samples = static_cast<int>(before);
    if (!f.F.empty()) {
        f.tare_F = sF / nb;
        for (double& v : f.F) v -= f.tare_F;
    }
    if (!f.p.empty()) {
        f.tare_p = sp / nb - Patm;
        for (double& v : f.p) v -= f.tare_p;
    }
}

// Ignition on the signal as read, for the tare; then again after it; then
// enough samples in the burn.
read_result tare_and_check_burn(const std::string& file, const firing_options& o, double Patm, firing& f) {
    const char* signal = f.F.empty() ? "pressure" : "thrust";
    double t0 = 0, t_end = 0;
    std::size_t i_first = 0;
    if (!find_ignition(f, Patm, t0, t_end, i_first))
        return failure(file + ": no sample above the ignition threshold (5 % of the peak " + signal
                       + ", followed by two more samples above it)");
    const std::size_t before = samples_before_ignition(f, Patm, o, t0);
    if (o.tare == tare_mode::automatic && before >= static_cast<std::size_t>(min_tare_samples)) {
        apply_tare(f, Patm, before);
        if (!find_ignition(f, Patm, t0, t_end, i_first))
            return failure(file + ": no sample above the ignition threshold after the tare (5 % of the peak " + signal
                           + ")");
    }
    int in_burn = 0;
    for (double t : f.t)
        if (t >= t0 && t <= t_end) ++in_burn;
    if (in_burn < min_burn_samples)
        return failure(file + ": only " + std::to_string(in_burn) + " samples in the burn (at least "
                       + std::to_string(min_burn_samples) + " are needed)");
    return {};
}

}  // namespace

read_result parse_firing(std::string_view text, std::string_view file_name, const firing_options& o, double Patm,
                         firing& out) {
    const std::string file(file_name);
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const std::vector<text_line> lines = content_lines(text);
    data_layout d;
    if (!find_data(lines, d)) return no_data(file, lines);
    firing_columns cols;
    if (read_result r = find_columns(file, o, lines, d, cols); !r.ok) return r;
    firing f;
    f.file = file;
    std::vector<std::size_t> line_of;   // the line of each sample
    if (read_result r = read_samples(file, lines, d, cols, o, Patm, f, line_of); !r.ok) return r;
    if (!o.keep_outliers)
        if (read_result r = first_outlier(file, lines, d, cols, o, Patm, f, line_of); !r.ok) return r;
    if (read_result r = tare_and_check_burn(file, o, Patm, f); !r.ok) return r;
    out = std::move(f);
    return {};
}
