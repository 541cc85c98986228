#include "studio/case_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "input/case_reader.h"
#include "input/case_tokens.h"
#include "input/strict_check.h"
#include "input/text_lines.h"
#include "model/case_vocabulary.h"
#include "report/number_text.h"

namespace {

bool ends_bare(char ch) { return is_blank(ch) || ch == ',' || ch == '/'; }

// Lines of a text, as the reader enters them (a CR before the LF is not part
// of the line).
struct lines {
    std::string_view t;
    std::size_t next = 0, no = 0;
    std::size_t begin = 0, end = 0, pos = 0;
    bool enter() {
        if (next >= t.size()) return false;
        begin = next;
        ++no;
        const std::size_t nl = t.find('\n', begin);
        end = nl == std::string_view::npos ? t.size() : nl;
        next = nl == std::string_view::npos ? t.size() : nl + 1;
        if (end > begin && t[end - 1] == '\r') --end;
        pos = begin;
        return true;
    }
    // The next non-blank character, entering lines as needed.
    bool skip_to_value() {
        for (;;) {
            while (pos < end && is_blank(t[pos])) ++pos;
            if (pos < end) return true;
            if (!enter()) return false;
        }
    }
};

// Where a token stands: bytes [begin, end).
struct token_span {
    std::size_t begin = 0, end = 0;
};

// The title's token: quoted (a doubled quote inside) or bare.
token_span text_token(lines& l) {
    const char first = l.t[l.pos];
    if (first != '\'' && first != '"') {
        std::size_t q = l.pos;
        while (q < l.end && !ends_bare(l.t[q])) ++q;
        return {l.pos, q};
    }
    std::size_t q = l.pos + 1;
    while (q < l.end) {
        if (l.t[q] == first) {
            if (q + 1 < l.end && l.t[q + 1] == first) {
                q += 2;
                continue;
            }
            ++q;
            break;
        }
        ++q;
    }
    return {l.pos, q};
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The settings lines: where "+name" stands and where its values end (before
// a comment word "::..." or the end of the line).
struct setting_line {
    bool found = false;
    std::size_t line_begin = 0, line_next = 0;   // the whole line with its line end
    std::size_t values_begin = 0, values_end = 0;
};

setting_line find_setting(std::string_view text, std::size_t after, std::string_view name) {
    lines l{text};
    l.next = after;
    setting_line s;
    while (l.enter()) {
        std::size_t p = l.begin;
        while (p < l.end && is_blank(text[p])) ++p;
        if (p == l.end || text[p] != '+') continue;
        std::size_t q = p + 1;
        while (q < l.end && !is_blank(text[q])) ++q;
        if (text.substr(p + 1, q - p - 1) != name) continue;
        s.found = true;
        s.line_begin = l.begin;
        s.line_next = l.next;
        s.values_begin = q;
        // The values: words up to a comment word.
        std::size_t e = q;
        std::size_t w = q;
        for (;;) {
            while (w < l.end && is_blank(text[w])) ++w;
            if (w == l.end || text[w] == ':') break;
            while (w < l.end && !is_blank(text[w])) ++w;
            e = w;
        }
        s.values_end = e;
        return s;
    }
    return s;
}

struct edit {
    std::size_t begin, end;
    std::string with;
};

// Setting `name` made to hold `values` (`is_default`: the value the reader
// takes when the line is missing). The file's own line is the reference, so
// that a setting this reader does not know yet is kept or changed as well.
void set_setting(std::string_view text, std::size_t after, std::string_view name, bool is_default, bool flag,
                 const std::string& values, std::vector<edit>& edits, std::string& appended) {
    const setting_line s = find_setting(text, after, name);
    std::string with;
    if (!values.empty()) {
        with += ' ';
        with += values;
    }
    if (!s.found) {
        if (is_default) return;
        appended += '+';
        appended += name;
        appended += with;
        appended += '\n';
        return;
    }
    // A flag is on by its line alone.
    if (flag) {
        if (is_default) edits.push_back({s.line_begin, s.line_next, std::string()});
        return;
    }
    std::string_view now = text.substr(s.values_begin, s.values_end - s.values_begin);
    while (!now.empty() && is_blank(now.front())) now.remove_prefix(1);
    if (now == values) return;
    edits.push_back({s.values_begin, s.values_end, with});
}

}  // namespace

const std::array<const char*, 27>& value_names() {
    static const std::array<const char*, 27> names = [] {
        std::array<const char*, 27> n{};
        for (std::size_t k = 0; k < n.size(); ++k) n[k] = case_values()[k].name;
        return n;
    }();
    return names;
}

std::string value_on_line(std::string_view text, std::size_t line) {
    std::size_t lines[27];
    value_line_numbers(text, lines);
    for (int k = 1; k <= 26; ++k)
        if (lines[k] == line && line != 0) return value_names()[k - 1];
    return {};
}

std::string real_token(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string integer_token(int64_t v) { return std::to_string(v); }

std::string title_token(std::string_view stem) {
    std::string t = "'";
    for (const char ch : stem) {
        t += ch;
        if (ch == '\'') t += '\'';
    }
    return t + "'";
}

bool edited_case_text(std::string_view base_text, const case_input& e, std::string& out, std::string& error) {
    case_input b;
    const read_result br = parse_case(base_text, "base", b);
    if (!br.ok) {
        error = "the case file does not hold its 26 values: " + br.error;
        return false;
    }
    std::string titled(base_text);
    if (stem_of(e.titulo) != stem_of(b.titulo)) {
        // The title: the first token of the first line that holds more than blanks.
        lines l{base_text};
        if (base_text.substr(0, 3) == "\xEF\xBB\xBF") l.next = 3;
        if (!l.enter() || !l.skip_to_value()) {
            error = "the case file has no title";
            return false;
        }
        const token_span t = text_token(l);
        titled = std::string(base_text.substr(0, t.begin)) + title_token(stem_of(e.titulo)) + std::string(base_text.substr(t.end));
    }
    std::vector<std::pair<std::string, std::string>> changes;
    for (const case_value& v : case_values()) {
        if (v.type == value_type::text) continue;   // the title, above
        if (v.condition == value_condition::expansion_2) {
            // The exit diameter: written where mode 2 reads it, kept otherwise.
            if (e.expansion == 2 && (b.expansion != 2 || !same_bits(e.*v.real, b.*v.real)))
                changes.push_back({v.name, real_token(e.*v.real)});
        } else if (v.type == value_type::real) {
            if (!same_bits(e.*v.real, b.*v.real)) changes.push_back({v.name, real_token(e.*v.real)});
        } else if (e.*v.integer != b.*v.integer) {
            changes.push_back({v.name, integer_token(e.*v.integer)});
        }
    }
    std::string text;
    if (!replace_value_tokens(titled, changes, text, error)) return false;

    // The settings, after the expansion line.
    std::size_t value_lines[27];
    value_line_numbers(text, value_lines);
    std::size_t after = 0;
    for (std::size_t line = 1; line <= value_lines[26] && after != std::string::npos; ++line)
        after = text.find('\n', after) == std::string::npos ? text.size() : text.find('\n', after) + 1;
    std::vector<edit> edits;
    std::string appended;
    for (const case_setting& st : case_settings()) {
        bool is_default = setting_is_default(e, st.id);
        // A case without a +solver line takes the default (bracketed): the
        // solver it was read with, left as it was, writes no line.
        if (st.id == setting_id::solver) is_default = !b.solver_given && e.solver == b.solver;
        const bool flag = st.parts.size() == 1 && st.parts[0].kind == part_kind::flag;
        set_setting(text, after, st.name, is_default, flag, setting_text(e, st.id), edits, appended);
    }

    std::sort(edits.begin(), edits.end(), [](const edit& x, const edit& y) { return x.begin < y.begin; });
    out.clear();
    std::size_t from = 0;
    for (const edit& ed : edits) {
        out += std::string_view(text).substr(from, ed.begin - from);
        out += ed.with;
        from = ed.end;
    }
    out += std::string_view(text).substr(from);
    if (!appended.empty()) {
        if (!out.empty() && out.back() != '\n') out += (out.find("\r\n") != std::string::npos ? "\r\n" : "\n");
        if (out.find("\r\n") != std::string::npos) {
            std::string crlf;
            for (const char ch : appended) {
                if (ch == '\n') crlf += '\r';
                crlf += ch;
            }
            appended = crlf;
        }
        out += appended;
    }
    return true;
}

std::string case_name_refusal(std::string_view name) {
    if (name.empty()) return "the name is empty";
    if (name.size() > 128) return "the name is longer than 128 bytes";
    if (name[0] == '.') return "the name must not start with a dot";
    if (name.find('\\') != std::string_view::npos) return "the name must not contain '\\'";
    for (const char ch : name)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) return "the name must not contain control characters";
    return stem_refusal(name);
}
