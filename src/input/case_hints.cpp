#include "input/case_hints.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "input/text_lines.h"
#include "model/case_vocabulary.h"

namespace {

// Letters beyond ASCII count too: "Di" does not open "Diâmetro".
bool is_name_char(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'
           || static_cast<unsigned char>(ch) >= 0x80;
}

char lower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& ch : out) ch = lower(ch);
    return out;
}

// An accented ISO-8859-1 letter (0xC0 to 0xFF) as its plain lower-case
// letter; 0 for the other codes.
char plain_letter(unsigned cp) {
    static const char table[] = "aaaaaaaceeeeiiii"   // C0-CF
                                "dnooooo ouuuuyts"   // D0-DF
                                "aaaaaaaceeeeiiii"   // E0-EF
                                "dnooooo ouuuuyty";  // F0-FF
    if (cp < 0xC0 || cp > 0xFF) return 0;
    const char ch = table[cp - 0xC0];
    return ch == ' ' ? 0 : ch;
}

// The text in lower case without accents, whether it was written in
// ISO-8859-1 or in UTF-8; other bytes beyond ASCII are left out.
std::string folded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out.push_back(lower(static_cast<char>(b)));
            continue;
        }
        unsigned cp = b;
        if ((b == 0xC3 || b == 0xC2) && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
            cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            ++i;
        }
        if (const char ch = plain_letter(cp)) out.push_back(ch);
    }
    return out;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Levenshtein distance of two short names.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// How the comments usually describe a field, in lower case without accents:
// the descriptions of the example case and their near forms.
struct description {
    int field;
    const char* text;
};
const description descriptions[] = {
    {1, "titulo"},
    {2, "diametro da garganta"},     {2, "diametro de garganta"},      {2, "garganta"},
    {3, "diametro externo"},         {3, "diametro exterior"},
    {4, "diametro da alma"},         {4, "diametro interno"},          {4, "diametro do furo"},
    {5, "comprimento do grao"},      {5, "comprimento total do grao"},
    {6, "tipo de grao"},             {6, "tipo do grao"},
    {7, "frequencia"},
    {8, "taxa de ativacao"},
    {9, "diametro 1"},
    {10, "diametro 2"},
    {11, "comprimento da parte cilindrica"},
    {12, "massa especifica"},        {12, "densidade"},
    {15, "pressao atmosferica"},     {15, "pressao ambiente"},
    {16, "passo de tempo"},
    {17, "numero maximo de passos"},
    {18, "numero maximo de iteracoes"},
    {19, "tolerancia"},
    {20, "fator de relaxamento"},
    {21, "passo inicial"},
    {22, "coeficiente de descarga"},
    {23, "eficiencia"},
};

// The comment of a value line: what follows the first "::" after the value.
std::string_view comment_of(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i < line.size() && (line[i] == '\'' || line[i] == '"')) {
        const char q = line[i++];
        while (i < line.size()) {
            if (line[i] == q && !(i + 1 < line.size() && line[i + 1] == q)) {
                ++i;
                break;
            }
            i += line[i] == q ? 2 : 1;
        }
    } else {
        while (i < line.size() && !is_blank(line[i])) ++i;
    }
    std::size_t c = line.find("::", i);
    if (c == std::string_view::npos) return {};
    c += 2;
    while (c < line.size() && (is_blank(line[c]) || line[c] == ':')) ++c;
    return line.substr(c);
}

// A comment that opens with "P/ grao tipo 4:" is read after that remark.
std::string_view without_remark(std::string_view comment) {
    if (comment.size() >= 2 && (comment[0] == 'P' || comment[0] == 'p') && comment[1] == '/') {
        const std::size_t colon = comment.find(':');
        if (colon != std::string_view::npos) {
            comment.remove_prefix(colon + 1);
            while (!comment.empty() && is_blank(comment.front())) comment.remove_prefix(1);
        }
    }
    return comment;
}

// Whether the comment opens with the field's own name: a one-letter name
// followed by '=' or ':', a longer one by anything but a name character.
bool opens_with_name(std::string_view comment, std::string_view name) {
    if (!starts_with(comment, name)) return false;
    std::size_t i = name.size();
    if (name.size() == 1) {
        while (i < comment.size() && is_blank(comment[i])) ++i;
        return i < comment.size() && (comment[i] == '=' || comment[i] == ':');
    }
    return i == comment.size() || !is_name_char(comment[i]);
}

struct case_lines {
    std::vector<std::string_view> all;   // every line, without its line end
    std::vector<std::size_t> values;     // indices of the value lines: more than blanks, before the first '+' line
};

case_lines lines_of(std::string_view text) {
    case_lines out;
    out.all = case_text_lines(text);
    for (std::size_t i = 0; i < out.all.size(); ++i) {
        const std::string_view l = out.all[i];
        const std::size_t first = l.find_first_not_of(" \t");
        if (first == std::string_view::npos) continue;
        if (l[first] == '+') break;
        out.values.push_back(i);
    }
    return out;
}

std::string quoted_name(int field) { return std::string("`") + value_field_name(field) + "`"; }

// "the line of `n`" or "the lines of `n` to `dt`".
std::string lines_of_fields(int from, int to) {
    if (from == to) return "the line of " + quoted_name(from);
    return "the lines of " + quoted_name(from) + " to " + quoted_name(to);
}

}  // namespace

const char* value_field_name(int line) {
    const case_value* const v = case_value_on_line(line);
    return v ? v->name : "";
}

std::vector<std::string_view> case_text_lines(std::string_view text) {
    if (starts_with(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
    return text_lines(text);
}

std::string setting_suggestion(std::string_view name) {
    const std::string low = lowered(name);
    const char* best = nullptr;
    std::size_t best_distance = 3;
    for (const case_setting& s : case_settings()) {
        const char* const known = s.name;
        const std::size_t d = edit_distance(low, known);
        if (d < best_distance) {
            best = known;
            best_distance = d;
        }
    }
    if (best == nullptr) return {};
    return std::string("did you mean `+") + best + "`?";
}

const char* setting_named(std::string_view word) {
    const std::string low = lowered(word);
    for (const case_setting& s : case_settings())
        if (low == s.name) return s.name;
    return nullptr;
}

int field_of_comment(std::string_view line) {
    const std::string_view comment = without_remark(comment_of(line));
    if (comment.empty()) return 0;
    for (int k = 1; k <= 26; ++k)
        if (opens_with_name(comment, value_field_name(k))) return k;
    const std::string f = folded(comment);
    for (const description& d : descriptions)
        if (starts_with(f, d.text)) return d.field;
    return 0;
}

std::string shifted_lines_hint(std::string_view case_text, bool comments_only) {
    const case_lines c = lines_of(case_text);
    const std::size_t count = c.values.size();
    std::vector<std::string> parts;
    const int reach = static_cast<int>(std::min<std::size_t>(count, 26));
    std::vector<int> named(static_cast<std::size_t>(reach) + 1, 0);
    for (int i = 1; i <= reach; ++i) named[i] = field_of_comment(c.all[c.values[i - 1]]);
    auto line_no = [&](int i) { return std::to_string(c.values[i - 1] + 1); };

    int i = 1;
    while (i <= reach && (named[i] == 0 || named[i] == i)) ++i;
    // Fewer than 26 lines cannot hold the values. More may be notes after
    // them, so the count tells of a line too many only where the comments do
    // not say otherwise: every value line in its place, or a line missing.
    bool in_place = false;
    for (int j = 1; j <= reach && !in_place; ++j) in_place = named[j] == j;
    const bool comments_deny_extra = i <= reach ? named[i] > i : in_place;
    if (!comments_only && count > 0 && (count < 26 || (count > 26 && !comments_deny_extra)))
        parts.push_back("found " + std::to_string(count) + " value lines of 26");

    if (i <= reach) {
        const int f = named[i];
        const std::string head = "line " + line_no(i) + " holds the comment of " + quoted_name(f);
        if (f > i) {
            parts.push_back(head + ": " + lines_of_fields(i, f - 1) + " may be missing above it");
        } else {
            // The value line whose comment it repeats, or the last line above
            // that sits where its comment says.
            int twin = 0, last_in_place = 0;
            for (int j = i - 1; j >= 1 && twin == 0; --j)
                if (named[j] == f) twin = j;
            for (int j = i - 1; j >= 1 && last_in_place == 0; --j)
                if (named[j] == j) last_in_place = j;
            if (twin != 0) {
                parts.push_back(head + ", as line " + line_no(twin) + " does: one of them may be extra");
            } else {
                parts.push_back(head + " but is read as " + quoted_name(i) + ": a line above it"
                                + (last_in_place != 0 ? ", after line " + line_no(last_in_place) + "," : std::string())
                                + " may be extra");
            }
        }
    } else if (!comments_only && count < 26 && count > 0 && named[reach] == reach) {
        parts.push_back(lines_of_fields(reach + 1, 26) + " may be missing at the end");
    }

    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "; ") + p;
    return out;
}

std::string unquoted_title_warning(std::string_view line) {
    std::size_t b = 0;
    while (b < line.size() && is_blank(line[b])) ++b;
    if (b == line.size() || line[b] == '\'' || line[b] == '"') return {};
    std::size_t e = b;
    while (e < line.size() && !is_blank(line[e]) && line[e] != ',' && line[e] != '/') ++e;
    std::size_t rest = e;
    while (rest < line.size() && is_blank(line[rest])) ++rest;
    if (rest == line.size() || starts_with(line.substr(rest), "::")) return {};

    // The whole title as meant: up to the comment, without trailing blanks.
    std::size_t end = line.find("::", e);
    if (end == std::string_view::npos) end = line.size();
    while (end > b && is_blank(line[end - 1])) --end;
    const std::string_view taken = line.substr(b, e - b);
    std::string meant;
    for (const char ch : line.substr(b, end - b)) {
        meant.push_back(ch);
        if (ch == '\'') meant.push_back('\'');
    }
    return "the title is not between apostrophes, so only '" + std::string(taken)
           + "' is taken as the title and the stem of the output files; to keep it whole, write '" + meant + "'";
}
