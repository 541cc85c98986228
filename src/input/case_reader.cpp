// Reading the three input files. Every value is taken by a list-directed read
// step over the lines of the file:
//   - a step starts at the beginning of the line after the one where the
//     previous step ended, and skips blanks (space and tab) and blank lines;
//   - a number is the run of characters up to a blank, comma, slash or end of
//     line; a text is quoted (apostrophes or double quotes, a doubled quote
//     standing for one) or bare up to the same terminators;
//   - two values of one step are separated by blanks with at most one comma
//     among them, across line ends if need be;
//   - a slash ends the step: values still to come are empty texts, or missing
//     numbers (an error);
//   - the rest of the line after the step's last value is ignored.
// Lines end at '\n'; one '\r' right before it (or before the end of the file)
// is dropped. Any other byte, NUL included, is an ordinary character.
#include "input/case_reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <span>
#include <system_error>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "input/case_hints.h"
#include "input/case_warnings.h"
#include "input/file_bytes.h"
#include "input/propellant_file.h"
#include "input/reader_text.h"
#include "input/text_lines.h"
#include "model/case_vocabulary.h"
#include "platform/platform.h"

namespace {

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

using reader_text::failure;

// A text value as stored: exactly text_length characters.
std::string padded(std::string s) {
    s.resize(text_length, ' ');
    return s;
}

using reader_text::shown;

enum class value_kind { real, integer, text };

// One value of a read step and where it goes.
struct field {
    const char* name;
    value_kind kind;
    double* real = nullptr;
    int32_t* integer = nullptr;
    std::string* text = nullptr;
};

field real_field(const char* name, double& v) { return {name, value_kind::real, &v, nullptr, nullptr}; }
field integer_field(const char* name, int32_t& v) { return {name, value_kind::integer, nullptr, &v, nullptr}; }
field text_field(const char* name, std::string& v) { return {name, value_kind::text, nullptr, nullptr, &v}; }

// Position in a file's text, line by line.
struct cursor {
    std::string_view text;
    std::size_t next = 0;      // offset of the next line not yet entered
    std::size_t next_no = 1;   // its line number (1-based)
    std::size_t begin = 0, end = 0, pos = 0;   // current line [begin, end), read position
    std::size_t no = 0;        // current line number
    std::vector<std::string>* warnings = nullptr;   // where a read step notes a decimal comma
};

// Enters the next line; false at the end of the file.
bool enter_next_line(cursor& c) {
    if (c.next >= c.text.size()) return false;
    const std::size_t size = c.text.size();
    c.begin = c.next;
    c.no = c.next_no;
    const void* nl = std::memchr(c.text.data() + c.begin, '\n', size - c.begin);
    const std::size_t stop = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - c.text.data()) : size;
    c.next = nl ? stop + 1 : size;
    c.next_no = c.no + 1;
    c.end = stop;
    if (c.end > c.begin && c.text[c.end - 1] == '\r') --c.end;
    c.pos = c.begin;
    return true;
}

struct step_notes {
    std::string value_note;   // appended to the field name in a value error
    std::string eof_note;     // appended to the field name in the end-of-file error
};

std::string line_prefix(std::string_view file, std::size_t line) {
    return std::string(file) + ": line " + std::to_string(line) + ": ";
}

std::string eof_error(std::string_view file, const field& f, const step_notes& notes) {
    return std::string(file) + ": ends before all values were read (" + f.name + notes.eof_note + ")";
}

// The text value at the read position: quoted or bare; the position moves past it.
std::string take_text(cursor& c) {
    const std::string_view t = c.text;
    std::string v;
    const char first = t[c.pos];
    if (first == '\'' || first == '"') {
        std::size_t q = c.pos + 1;
        while (q < c.end) {
            if (t[q] == first) {
                if (q + 1 < c.end && t[q + 1] == first) {
                    if (v.size() < text_length) v += first;
                    q += 2;
                    continue;
                }
                ++q;   // past the closing quote
                break;
            }
            if (v.size() < text_length) v += t[q];
            ++q;
        }
        c.pos = q;   // an unclosed quote takes the rest of the line
        return v;
    }
    std::size_t q = c.pos;
    while (q < c.end && !ends_bare_value(t[q])) ++q;
    v.assign(t.substr(c.pos, std::min(q - c.pos, text_length)));
    c.pos = q;
    return v;
}

// Stores a number token into its field; an error text when it is not a number
// of the field's type.
std::string store_number(std::string_view token, const field& f, std::string_view file, std::size_t line,
                         const step_notes& notes) {
    const std::string label = std::string(" (") + f.name + notes.value_note + ")";
    if (token.empty()) return line_prefix(file, line) + "value missing" + label;
    if (f.kind == value_kind::real) {
        if (!parse_real(token, *f.real)) return line_prefix(file, line) + "'" + shown(token) + "' is not a real number" + label;
        return {};
    }
    if (!parse_integer(token, *f.integer)) {
        if (is_whole_number(token))
            return line_prefix(file, line) + "'" + shown(token) + "' is beyond the 32-bit integer range" + label;
        return line_prefix(file, line) + "'" + shown(token) + "' is not an integer" + label;
    }
    return {};
}

// One read step for the values `f[0..n)`, starting at the next line.
read_result read_step(cursor& c, std::string_view file, const field* f, std::size_t n, const step_notes& notes) {
    if (n == 0) return {};
    if (!enter_next_line(c)) return failure(eof_error(file, f[0], notes));
    bool slash = false;
    for (std::size_t k = 0; k < n; ++k) {
        if (!slash) {
            // Blanks and line ends; between two values also one comma.
            bool comma_taken = (k == 0);
            for (;;) {
                while (c.pos < c.end && is_blank(c.text[c.pos])) ++c.pos;
                if (c.pos == c.end) {
                    if (!enter_next_line(c)) return failure(eof_error(file, f[k], notes));
                    continue;
                }
                if (c.text[c.pos] == ',' && !comma_taken) {
                    comma_taken = true;
                    ++c.pos;
                    continue;
                }
                break;
            }
            slash = c.text[c.pos] == '/';
        }
        if (f[k].kind == value_kind::text) {
            *f[k].text = padded(slash ? std::string() : take_text(c));
            continue;
        }
        if (slash) return failure(line_prefix(file, c.no) + "value missing (" + f[k].name + notes.value_note + ")");
        std::size_t q = c.pos;
        while (q < c.end && !ends_bare_value(c.text[q])) ++q;
        const std::string_view token = c.text.substr(c.pos, q - c.pos);
        c.pos = q;
        const std::string err = store_number(token, f[k], file, c.no, notes);
        if (!err.empty()) return failure(err);
        // A comma ends a number: "0,005" is read as 0. The last value of a step
        // followed by a comma and a digit was most likely written with a
        // decimal comma.
        if (c.warnings != nullptr && k + 1 == n && q + 1 < c.end && c.text[q] == ',' && is_digit(c.text[q + 1])) {
            std::size_t e = q + 1;
            while (e < c.end && !ends_bare_value(c.text[e])) ++e;
            c.warnings->push_back(line_prefix(file, c.no) + "'" + shown(c.text.substr(c.pos - token.size(), e - (c.pos - token.size())))
                                  + "' was read as " + shown(token) + ": the decimal separator is a point");
        }
    }
    return {};
}

// A UTF-8 byte-order mark is not part of the text.
std::string_view without_bom(std::string_view text) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") return text.substr(3);
    return text;
}

// The blank-separated words of the rest of the current line.
std::vector<std::string_view> words_of_line(const cursor& c) {
    std::vector<std::string_view> out;
    std::size_t i = c.pos;
    while (i < c.end) {
        while (i < c.end && is_blank(c.text[i])) ++i;
        const std::size_t b = i;
        while (i < c.end && !is_blank(c.text[i])) ++i;
        if (i > b) out.push_back(c.text.substr(b, i - b));
    }
    return out;
}

bool is_comment_word(std::string_view w) { return !w.empty() && w[0] == ':'; }

// The value of +condensed: one word, inert or flowing.
bool read_condensed(const std::vector<std::string_view>& values, condensed_mode& mode) {
    if (values.size() != 1) return false;
    if (values[0] == "inert") mode = condensed_mode::inert;
    else if (values[0] == "flowing") mode = condensed_mode::flowing;
    else return false;
    return true;
}

// A path relative to the working directory that stays inside it: no root or
// drive, no ".." part (either slash separating the parts).
bool stays_inside(std::string_view path) {
    if (path.empty() || path[0] == '/' || path[0] == '\\') return false;
    if (path.size() >= 2 && path[1] == ':') return false;
    std::size_t b = 0;
    while (b <= path.size()) {
        std::size_t e = path.find_first_of("/\\", b);
        if (e == std::string_view::npos) e = path.size();
        if (path.substr(b, e - b) == "..") return false;
        b = e + 1;
    }
    return true;
}

// "+propellant FILE": the path quoted with ' or " (a doubled quote standing
// for one) or bare up to a blank; after it at most a note opened by ':'.
// The read position is at the '+' of the setting.
read_result propellant_setting(cursor& cur, const std::string& at, case_input& c) {
    const char* const usage = "'+propellant' takes the path of a propellant file, as +propellant propellants/KNSB_65_35.txt";
    const std::string_view t = cur.text;
    std::size_t q = cur.pos + std::string_view("+propellant").size();
    while (q < cur.end && is_blank(t[q])) ++q;
    if (q == cur.end || t[q] == ':') return failure(at + usage);
    std::string path;
    if (t[q] == '\'' || t[q] == '"') {
        const char quote = t[q++];
        bool closed = false;
        while (q < cur.end) {
            if (t[q] == quote) {
                if (q + 1 < cur.end && t[q + 1] == quote) {
                    path += quote;
                    q += 2;
                    continue;
                }
                ++q;
                closed = true;
                break;
            }
            path += t[q++];
        }
        if (!closed) return failure(at + "'+propellant': the quoted path is not closed");
    } else {
        while (q < cur.end && !is_blank(t[q])) path += t[q++];
    }
    while (q < cur.end && is_blank(t[q])) ++q;
    if (q < cur.end && t[q] != ':')
        return failure(at + "'+propellant' takes one path; quote a path that holds blanks, as +propellant 'meus propelentes/KNSB.txt'");
    if (path.empty()) return failure(at + usage);
    if (path.find('\0') != std::string::npos) return failure(at + "'+propellant': the path contains a NUL byte");
    if (!stays_inside(path))
        return failure(at + "'+propellant': the path must be relative to the working directory and stay inside it "
                            "(no leading / or \\, no drive, no ..), as propellants/KNSB_65_35.txt");
    c.propellant = propellant_table{};
    c.propellant.file = std::move(path);
    return {};
}

// ---- The physics settings ------------------------------------------------------
// Each is read here alone, into its fields of the case; physics_refusal then
// checks the values and the grain type together.

struct physics_setting_form {
    const char* name;
    std::size_t min_values, max_values;
    const char* usage;   // the reason of a line that cannot be read
};

constexpr physics_setting_form physics_forms[] = {
    {"grain_temperature", 3, 3,
     "'+grain_temperature' takes the grain's temperature and the reference temperature (both in degrees C) and the "
     "temperature sensitivity sigma_p (1/K), as +grain_temperature -20 20 0.002"},
    {"divergence", 1, 1, "'+divergence' takes the half-angle of the conical divergent in degrees, as +divergence 15"},
    {"throat_erosion", 1, 2,
     "'+throat_erosion' takes the radial regression rate of the throat wall (m/s) and, optionally, the reference "
     "pressure (Pa) that scales it, as +throat_erosion 2e-5 5e6"},
    {"stations", 1, 1, "'+stations' takes the number of axial stations per segment, a whole number from 1 to 1000"},
    {"ignition", 2, 3,
     "'+ignition' takes the ignition delay (s), the flame-spread speed (m/s) and, optionally, the igniter's gas mass "
     "(kg), as +ignition 0.05 20 0.002"},
    {"erosive", 1, 2,
     "'+erosive' takes the erosive coefficient alpha (SI) and, optionally, beta (53 unless given), as +erosive 2e-5"},
};

const physics_setting_form* physics_form(std::string_view name) {
    for (const physics_setting_form& f : physics_forms)
        if (name == f.name) return &f;
    return nullptr;
}

// The values of one physics setting into the case; false when a value is
// not a number of its kind.
bool read_physics_values(std::string_view name, const std::vector<std::string_view>& v, case_input& c) {
    double d[3] = {0, 0, 0};
    if (name == "stations") {
        int32_t N = 0;
        if (!parse_integer(v[0], N)) return false;
        c.stations = N;
        return true;
    }
    for (std::size_t k = 0; k < v.size(); ++k)
        if (!parse_real(v[k], d[k])) return false;
    if (name == "grain_temperature") {
        c.grain_temperature = true;
        c.T_grain = d[0];
        c.T_ref = d[1];
        c.sigma_p = d[2];
    } else if (name == "divergence") {
        c.divergence = true;
        c.half_angle = d[0];
    } else if (name == "throat_erosion") {
        c.throat_erosion = true;
        c.erosion_rate = d[0];
        // A reference pressure that is given must be above 0; 0 stands for none.
        c.erosion_p_ref = v.size() == 1 ? 0 : (d[1] > 0 ? d[1] : std::nan(""));
    } else if (name == "ignition") {
        c.ignition = true;
        c.t_ign = d[0];
        c.v_spread = d[1];
        c.m_ign = v.size() > 2 ? d[2] : 0;
    } else if (name == "erosive") {
        c.erosive = true;
        c.erosive_alpha = d[0];
        c.erosive_beta = v.size() > 1 ? d[1] : 53;
    }
    return true;
}

// A physics setting's line: its form, its values, the refusal of what it
// set. False and `error` set when the line is refused.
bool physics_setting_line(std::string_view name, const std::vector<std::string_view>& values, const std::string& at,
                          case_input& c, std::string& error) {
    const physics_setting_form* f = physics_form(name);
    if (values.size() < f->min_values || values.size() > f->max_values || !read_physics_values(name, values, c)) {
        error = at + f->usage;
        return false;
    }
    const std::string why = physics_refusal(c);
    if (!why.empty()) {
        error = at + why;
        return false;
    }
    return true;
}

// "+casing_rating PRESSURE_BAR [SAFETY_FACTOR]": the casing's rated pressure
// in bar and the factor the peak must stay under it by (1.5 unless given).
// An empty text when it reads, else why not.
std::string read_casing_rating(const std::vector<std::string_view>& values, case_input& c) {
    const char* usage = "'+casing_rating' takes the casing's rated pressure in bar and, optionally, the safety factor (1.5 unless given)";
    if (values.empty() || values.size() > 2) return usage;
    double p = 0, f = 1.5;
    if (!parse_real(values[0], p) || !std::isfinite(p) || p <= 0)
        return "'+casing_rating': the rated pressure '" + shown(values[0]) + "' is not a positive number of bar";
    if (values.size() == 2 && (!parse_real(values[1], f) || !std::isfinite(f) || f < 1))
        return "'+casing_rating': the safety factor '" + shown(values[1]) + "' is not a number of at least 1";
    c.casing_rating_bar = p;
    c.casing_safety_factor = f;
    return {};
}

// The settings after the last value line: "+name values", each name once.
// Words after the values are a note.
read_result parse_settings(cursor& cur, std::string_view file, case_input& c, std::vector<std::string>& warnings) {
    // The line of each setting read so far (0: not given), by its row in case_settings().
    const std::span<const case_setting> known_settings = case_settings();
    std::vector<std::size_t> given(known_settings.size(), 0);
    std::size_t solver_line = 0;
    while (enter_next_line(cur)) {
        while (cur.pos < cur.end && is_blank(cur.text[cur.pos])) ++cur.pos;
        if (cur.pos == cur.end) continue;
        if (cur.text[cur.pos] != '+') {
            // A note; one that opens with a setting's name lacks its '+'.
            const std::vector<std::string_view> note = words_of_line(cur);
            if (const char* known = setting_named(note[0]))
                warnings.push_back(line_prefix(file, cur.no) + "'" + shown(note[0]) + "' is read as a note: a setting starts with '+', as '+"
                                   + known + (note.size() > 1 ? " " + shown(note[1]) : std::string()) + "'");
            continue;
        }
        std::vector<std::string_view> w = words_of_line(cur);
        const std::string_view name = w[0].substr(1);
        std::vector<std::string_view> values;
        for (std::size_t k = 1; k < w.size() && !is_comment_word(w[k]); ++k) values.push_back(w[k]);
        const std::string at = line_prefix(file, cur.no);
        const case_setting* const row = find_setting(name);
        if (row == nullptr) {
            const std::string hint = setting_suggestion(name);
            warnings.push_back(at + "unknown setting '" + shown(w[0]) + "' is ignored" + (hint.empty() ? "" : "; " + hint));
            continue;
        }
        std::size_t& line = given[static_cast<std::size_t>(row - known_settings.data())];
        if (line != 0)
            return failure(at + "'+" + std::string(name) + "' is given twice (first on line " + std::to_string(line) + ")");
        line = cur.no;
        switch (row->id) {
        case setting_id::solver:
            solver_line = cur.no;
            if (values.size() == 1 && values[0] == "relaxed") {
                c.solver = solver_kind::relaxed;
            } else if (values.size() == 1 && values[0] == "bracketed") {
                c.solver = solver_kind::bracketed;
            } else {
                return failure(at + "'+solver' takes one word: relaxed or bracketed");
            }
            break;
        case setting_id::segments: {
            if (values.empty() || values.size() > 2)
                return failure(at + "'+segments' takes the number of segments and, optionally, the gap between them (m)");
            int32_t N = 0;
            double gap = 0;
            const bool N_read = parse_integer(values[0], N);
            const bool gap_read = values.size() == 1 || parse_real(values[1], gap);
            const std::string why = segments_refusal(N_read ? std::optional(N) : std::nullopt,
                                                     gap_read ? std::optional(gap) : std::nullopt, c.grao,
                                                     shown(values[0]), values.size() == 1 ? "" : shown(values[1]));
            if (!why.empty()) return failure(at + why);
            c.segments = N;
            c.segment_gap = gap;
            break;
        }
        case setting_id::condensed:
            if (!read_condensed(values, c.condensed)) return failure(at + "'+condensed' takes one word: inert or flowing");
            break;
        case setting_id::propellant:
            if (const read_result r = propellant_setting(cur, at, c); !r.ok) return r;
            break;
        case setting_id::strict:
            if (!values.empty()) return failure(at + "'+strict' takes no value");
            c.strict = true;
            break;
        case setting_id::grain_temperature:
        case setting_id::divergence:
        case setting_id::throat_erosion:
        case setting_id::stations:
        case setting_id::ignition:
        case setting_id::erosive: {
            std::string error;
            if (!physics_setting_line(name, values, at, c, error)) return failure(error);
            break;
        }
        case setting_id::casing_rating:
            if (const std::string why = read_casing_rating(values, c); !why.empty()) return failure(at + why);
            break;
        }
    }
    c.solver_given = solver_line != 0;
    set_condensed(c, c.condensed);
    if (const std::string why = erosive_flow_refusal(c); !why.empty()) {
        const case_setting* const erosive = find_setting("erosive");
        return failure(line_prefix(file, given[static_cast<std::size_t>(erosive - known_settings.data())]) + why);
    }
    return {};
}

// The case file, also telling the line each value came from (value_lines[1]
// the title's, value_lines[26] the expansion line's).
read_result parse_case_at(std::string_view text, std::string_view file_name, case_input& c,
                          std::size_t (&value_lines)[27]) {
    // Lines 1 to 25, one value each, as the vocabulary lists them.
    std::vector<field> singles;
    for (const case_value& v : case_values()) {
        if (v.line > 25) break;
        switch (v.type) {
        case value_type::real: singles.push_back(real_field(v.name, c.*v.real)); break;
        case value_type::integer: singles.push_back(integer_field(v.name, c.*v.integer)); break;
        case value_type::text: singles.push_back(text_field(v.name, c.*v.text)); break;
        }
    }
    std::vector<std::string> warnings;
    cursor cur{without_bom(text)};
    cur.warnings = &warnings;
    // A value that cannot be read is often a line missing or given twice
    // above it: the error says where the lines seem shifted.
    auto with_hint = [&](read_result r) {
        if (const std::string hint = shifted_lines_hint(text); !hint.empty()) r.error += "; " + hint;
        return r;
    };
    std::vector<std::size_t> warned;   // lines of the warnings about values
    std::size_t value_line = 0;
    for (const field& f : singles) {
        ++value_line;
        const std::size_t noted = warnings.size();
        const read_result r = read_step(cur, file_name, &f, 1, {"", ", line " + std::to_string(value_line)});
        if (!r.ok) return with_hint(r);
        value_lines[value_line] = cur.no;
        if (warnings.size() > noted) warned.push_back(cur.no);
        if (value_line == 1) {
            const std::string_view line = cur.text.substr(cur.begin, cur.end - cur.begin);
            if (const std::string w = unquoted_title_warning(line); !w.empty()) warnings.push_back(line_prefix(file_name, cur.no) + shown(w, 400));
        }
    }

    // Line 26: the mode, then a text (the exit diameter in mode 2, otherwise
    // whatever word follows the mode, usually the comment's opening "::").
    const field expansion_line[] = {integer_field("expansion", c.expansion),
                                    text_field("expansion_texto", c.expansion_texto)};
    const std::size_t noted = warnings.size();
    read_result r = read_step(cur, file_name, expansion_line, 2, {"", ", line 26"});
    if (!r.ok) return with_hint(r);
    value_lines[26] = cur.no;
    if (warnings.size() > noted) warned.push_back(cur.no);

    if (c.expansion == 2) {
        // The text read again as one real: its first token.
        const std::string_view t = c.expansion_texto;
        std::size_t b = 0;
        while (b < t.size() && is_blank(t[b])) ++b;
        std::size_t e = b;
        while (e < t.size() && !ends_bare_value(t[e])) ++e;
        const std::string_view token = t.substr(b, e - b);
        const char* const what = " (Ds, the nozzle exit diameter after expansion mode 2)";
        if (token.empty()) return with_hint(failure(line_prefix(file_name, cur.no) + "value missing" + what));
        if (!parse_real(token, c.Ds))
            return with_hint(failure(line_prefix(file_name, cur.no) + "'" + shown(token) + "' is not a real number" + what));
    }

    // Read through, but a comment that names another field than the value
    // beside it tells of a line missing and one too many.
    if (const std::string hint = shifted_lines_hint(text, true); !hint.empty())
        warnings.push_back(std::string(file_name) + ": the value lines may be shifted: " + hint);
    r = parse_settings(cur, file_name, c, warnings);
    if (!r.ok) return r;
    const std::string prefix = std::string(file_name) + ": line ";
    std::size_t implausible = 0;
    for (std::string& w : case_warnings(c, file_name, value_lines, &implausible)) {
        warned.push_back(std::strtoul(w.c_str() + prefix.size(), nullptr, 10));
        warnings.push_back(std::move(w));
    }
    std::sort(warned.begin(), warned.end());
    warned.erase(std::unique(warned.begin(), warned.end()), warned.end());
    r.warnings = std::move(warnings);
    r.value_warning_lines = std::move(warned);
    r.implausible = implausible;
    std::copy(std::begin(value_lines), std::end(value_lines), r.value_lines.begin());
    return r;
}

// Whether the pointer file's path is written bare and was ended by a slash.
bool bare_path_cut_at_slash(std::string_view text) {
    cursor cur{without_bom(text)};
    while (enter_next_line(cur)) {
        while (cur.pos < cur.end && is_blank(cur.text[cur.pos])) ++cur.pos;
        if (cur.pos == cur.end) continue;
        const char first = cur.text[cur.pos];
        if (first == '\'' || first == '"') return false;
        std::size_t q = cur.pos;
        while (q < cur.end && !ends_bare_value(cur.text[q])) ++q;
        return q < cur.end && cur.text[q] == '/';
    }
    return false;
}

// Trailing blanks are not part of a path.
std::string path_of(const std::string& value) {
    std::size_t e = value.size();
    while (e > 0 && is_blank(value[e - 1])) --e;
    return value.substr(0, e);
}

// Largest input file taken in; far beyond any real case or table.
constexpr std::size_t max_file_bytes = std::size_t(64) << 20;

// The whole file at `path` (binary), or an error naming `name`.
read_result read_file(const std::string& path, std::string_view name, std::string& out) {
    int e = 0;
    std::string refusal;
    switch (read_file_bytes(path, max_file_bytes, out, e, refusal)) {
    case file_fault::none: return {};
    case file_fault::refused: return failure(refused_text(std::string(name), refusal));
    case file_fault::cannot_open: return failure(std::string(name) + ": cannot open: " + std::strerror(e));
    case file_fault::too_large: return failure(std::string(name) + ": cannot read: larger than 64 MiB");
    case file_fault::cannot_read: break;
    }
    return failure(std::string(name) + ": cannot read: " + std::strerror(e));
}

}  // namespace

std::string segments_refusal(std::optional<int32_t> N, std::optional<double> gap, int32_t grao,
                             std::string_view N_text, std::string_view gap_text) {
    if (!N || *N < 1)
        return "'+segments': the number of segments must be a whole number of at least 1, not '" + std::string(N_text) + "'";
    if (!gap || !(*gap >= 0) || std::isinf(*gap))
        return "'+segments': the gap must be a number of metres, 0 or more, not '" + std::string(gap_text) + "'";
    if (!takes_segments(grao))
        return "'+segments': grain type " + std::to_string(grao)
               + " cannot be segmented; only the types whose end faces burn (3, 5, 6, 7, 9) can";
    return {};
}

std::string physics_refusal(const case_input& c) {
    auto finite = [](double v) { return std::isfinite(v); };
    const char* const station_types = "only the grain types with a port along the axis (2, 3, 6, 7, 8, 9, 10, 11) take it";
    // A grain type without stations, or a cone closed at an end: an end
    // diameter of 0 or less leaves no port along its axis (type 10 burns
    // as an end burner then).
    auto type_refusal = [&](const char* name) {
        if (!takes_stations(c.grao))
            return std::string("'+") + name + "': grain type " + std::to_string(c.grao) + " has no axial stations; "
                   + station_types;
        if (is_cone(c.grao) && !(std::min(c.D1, c.D2) > 0))
            return std::string("'+") + name + "': the cone of grain type " + std::to_string(c.grao)
                   + " has an end diameter of 0 or less, so no port runs along its axis; axial stations need D1 and "
                     "D2 above 0";
        return std::string();
    };
    if (c.grain_temperature) {
        if (!finite(c.T_grain) || !finite(c.T_ref) || !(c.T_grain > -273.15) || !(c.T_ref > -273.15))
            return "'+grain_temperature': the temperatures must be numbers of degrees C above -273.15";
        if (!finite(c.sigma_p) || !(std::fabs(c.sigma_p) <= 0.1))
            return "'+grain_temperature': sigma_p must be a number of 1/K from -0.1 to 0.1 (KNSu about 0.002)";
    }
    if (c.divergence) {
        if (!(c.half_angle >= 0 && c.half_angle < 90))
            return "'+divergence': the half-angle must be a number of degrees, 0 or more and below 90";
        if (c.expansion == 0)
            return "'+divergence': expansion mode 0 ends the nozzle at the throat, which has no divergent; use mode 1 or 2";
    }
    if (c.throat_erosion) {
        if (!(c.erosion_rate >= 0) || !finite(c.erosion_rate))
            return "'+throat_erosion': the rate must be a number of m/s, 0 or more";
        if (!(c.erosion_p_ref >= 0) || !finite(c.erosion_p_ref))
            return "'+throat_erosion': the reference pressure must be a number of Pa above 0";
    }
    if (c.stations != 1) {
        if (c.stations < 1 || c.stations > 1000)
            return "'+stations': the number of stations must be a whole number from 1 to 1000, not "
                   + std::to_string(c.stations);
        if (const std::string why = type_refusal("stations"); !why.empty()) return why;
    }
    if (c.ignition) {
        if (const std::string why = type_refusal("ignition"); !why.empty()) return why;
        if (!(c.t_ign >= 0) || !finite(c.t_ign)) return "'+ignition': the delay must be a number of seconds, 0 or more";
        if (!(c.v_spread > 0) || !finite(c.v_spread)) return "'+ignition': the flame-spread speed must be a number of m/s above 0";
        if (!(c.m_ign >= 0) || !finite(c.m_ign)) return "'+ignition': the igniter mass must be a number of kg, 0 or more";
        if (c.m_ign > 0 && !(c.t_ign > 0))
            return "'+ignition': an igniter mass is added over the delay, which must then be above 0";
    }
    if (c.erosive) {
        if (const std::string why = type_refusal("erosive"); !why.empty()) return why;
        if (!(c.erosive_alpha >= 0) || !finite(c.erosive_alpha))
            return "'+erosive': alpha must be a number, 0 or more";
        if (!(c.erosive_beta >= 0) || !finite(c.erosive_beta)) return "'+erosive': beta must be a number, 0 or more";
    }
    return {};
}

std::string erosive_flow_refusal(const case_input& c) {
    if (!c.erosive || !takes_stations(c.grao)) return {};
    if (static_cast<int64_t>(c.segments) * c.stations >= 2) return {};
    return "'+erosive': a grain of one station has no port flow ahead of it and would burn as without the setting; "
           "cut it into stations with +stations N (10 is usual)";
}

read_result parse_pointer(std::string_view text, std::string_view file_name, case_input& c) {
    cursor cur{without_bom(text)};
    const field f = text_field("case-file path", c.arquivo_caso);
    const read_result r = read_step(cur, file_name, &f, 1, {});
    if (!r.ok) return r;
    const std::string path = path_of(c.arquivo_caso);
    if (path.empty()) return failure(line_prefix(file_name, cur.no) + "the case-file path is empty");
    if (path.find('\0') != std::string::npos)
        return failure(line_prefix(file_name, cur.no) + "the case-file path contains a NUL byte");
    return {};
}

read_result parse_case(std::string_view text, std::string_view file_name, case_input& c) {
    std::size_t value_lines[27] = {};
    return parse_case_at(text, file_name, c, value_lines);
}

read_result parse_table(std::string_view text, std::string_view file_name, case_input& c) {
    // First pass: the header line, then the lines after it, at most max_table_rows.
    // A last line without a line end counts when it holds any character.
    cursor cur{without_bom(text)};
    if (!enter_next_line(cur)) return failure(std::string(file_name) + ": ends before all values were read (header line)");
    std::size_t m = 0;
    {
        cursor count = cur;
        while (m < max_table_rows && enter_next_line(count)) ++m;
    }
    if (m == 0) return failure(std::string(file_name) + ": no data rows after the header line");

    // Second pass: m read steps of p_lim, n, a.
    std::vector<double> p_lim(m), n_tab(m), a_tab(m);
    std::vector<std::string> warnings;
    cur.warnings = &warnings;
    for (std::size_t i = 0; i < m; ++i) {
        const field row[] = {real_field("p_lim", p_lim[i]), real_field("n", n_tab[i]), real_field("a", a_tab[i])};
        const std::string note = ", row " + std::to_string(i + 1);
        const read_result r = read_step(cur, file_name, row, 3, {note, note});
        if (!r.ok) return r;
    }
    c.p_lim = std::move(p_lim);
    c.n_tab = std::move(n_tab);
    c.a_tab = std::move(a_tab);
    read_result r;
    r.warnings = std::move(warnings);
    return r;
}

std::string stem_refusal(std::string_view stem) {
    if (stem.find('/') != std::string_view::npos) return "the title must not contain '/'";
    if (stem.find('\0') != std::string_view::npos) return "the title must not contain a NUL byte";
    // The names this system cannot give a file (none on Linux).
    return title_refusal(stem);
}

read_result read_case(case_input& c) {
    std::string text;
    read_result r = read_file("empuxo.in", "empuxo.in", text);
    if (!r.ok) return r;
    r = parse_pointer(text, "empuxo.in", c);
    if (!r.ok) return r;
    const bool cut_at_slash = bare_path_cut_at_slash(text);

    const std::string path = path_of(c.arquivo_caso);
    r = read_case_file(path, c);
    if (!r.ok && (r.error.starts_with(shown(path, path.size()) + ": cannot")
                  || r.error.starts_with(shown(path, path.size()) + ": refused"))) {
        // An unquoted path ends at its first slash: 'casos/x.txt' read bare is "casos".
        std::error_code ec;
        if (cut_at_slash && std::filesystem::is_directory(native_path(path), ec))
            r.error += "; a path with a slash must be written between apostrophes in empuxo.in, as 'casos/caso.txt'";
    }
    return r;
}

read_result read_case_file(const std::string& path, case_input& c) {
    const std::string name = shown(path, path.size());   // the path as written, for the messages
    std::string text;
    const read_result r = read_file(path, name, text);
    if (!r.ok) return r;
    return read_case_text(text, name, c);
}

read_result read_case_text(std::string_view text, std::string_view name, case_input& c) {
    std::size_t value_lines[27] = {};
    read_result r = parse_case_at(text, name, c, value_lines);
    if (!r.ok) return r;
    std::vector<std::string> warnings = std::move(r.warnings);
    std::vector<std::size_t> value_warning_lines = std::move(r.value_warning_lines);
    const std::size_t implausible = r.implausible;
    const std::array<std::size_t, 27> lines = r.value_lines;
    std::string case_text(text);
    const std::size_t title_line = value_lines[1];

    // The stem becomes part of every output path: it must stay inside ./output/.
    if (const std::string why = stem_refusal(stem_of(c.titulo)); !why.empty())
        return failure(line_prefix(name, title_line) + why);

    if (c.tab_pq == 1) {
        std::string table;
        r = read_file("tabela_pq.txt", "tabela_pq.txt", table);
        if (!r.ok) return r;
        r = parse_table(table, "tabela_pq.txt", c);
        if (!r.ok) return r;
        for (std::string& w : r.warnings) warnings.push_back(std::move(w));
    }
    r = load_propellant(c);
    if (!r.ok) return r;
    read_result done;
    done.warnings = std::move(warnings);
    done.value_warning_lines = std::move(value_warning_lines);
    done.implausible = implausible;
    done.value_lines = lines;
    done.case_text = std::move(case_text);
    done.case_name = name;
    return done;
}
