#include "input/strict_check.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "input/case_hints.h"
#include "input/reader_text.h"
#include "input/text_lines.h"
#include "model/case_vocabulary.h"

namespace {

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

using reader_text::number;

bool has_core(int32_t grao) { return grao == 2 || grao == 3 || grao == 4 || grao == 6 || grao == 7 || grao == 11; }

bool holds_more_than_blanks(std::string_view line) {
    return std::any_of(line.begin(), line.end(), [](char ch) { return !is_blank(ch); });
}

// The bare token starting at `b` (after blanks) and, when it is followed by a
// comma and a digit, the whole "digits,digits" text; empty otherwise.
std::string decimal_comma_at(std::string_view line, std::size_t b) {
    while (b < line.size() && is_blank(line[b])) ++b;
    if (b < line.size() && (line[b] == '\'' || line[b] == '"')) return {};
    std::size_t q = b;
    while (q < line.size() && !ends_bare_value(line[q])) ++q;
    if (q == b || q + 1 >= line.size() || line[q] != ',' || !is_digit(line[q + 1])) return {};
    std::size_t e = q + 1;
    while (e < line.size() && !ends_bare_value(line[e])) ++e;
    std::string out(line.substr(b, std::min<std::size_t>(e - b, 40)));
    for (char& ch : out)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';
    return out;
}

// Where the second value of the expansion line starts: after the mode, its
// blanks and at most one comma.
std::size_t after_mode(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    while (i < line.size() && !ends_bare_value(line[i])) ++i;
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i < line.size() && line[i] == ',') ++i;
    return i;
}

struct collected {
    std::string_view file;
    const std::size_t (&lines)[27];
    std::vector<std::pair<std::size_t, std::string>> out;   // file line, text

    void add(int value_line, const std::string& text) { add_at(lines[value_line], text); }
    void add_at(std::size_t at, const std::string& text) {
        out.push_back({at, std::string(file) + ": line " + std::to_string(at) + ": " + text});
    }
};

void positive(collected& e, int line, double v, const char* what) {
    if (!(v > 0)) e.add(line, std::string(value_field_name(line)) + " = " + number(v) + " is not positive: " + what);
}

void positive(collected& e, int line, int32_t v, const char* what) {
    if (v <= 0) e.add(line, std::string(value_field_name(line)) + " = " + std::to_string(v) + " is not positive: " + what);
}

}  // namespace

void value_line_numbers(std::string_view case_text, std::size_t (&lines)[27]) {
    std::fill(std::begin(lines), std::end(lines), std::size_t(0));
    const std::vector<std::string_view> all = case_text_lines(case_text);
    std::size_t k = 0;
    for (std::size_t i = 0; i < all.size() && k < 26; ++i)
        if (holds_more_than_blanks(all[i])) lines[++k] = i + 1;
}

std::vector<std::string> strict_errors(const case_input& c, std::string_view case_text, std::string_view file) {
    std::size_t lines[27];
    value_line_numbers(case_text, lines);
    collected e{file, lines, {}};

    // A comma ends a number, so "0,006" is read as 0 and "20,000" as 20.
    const std::vector<std::string_view> all = case_text_lines(case_text);
    for (int k = 2; k <= 26; ++k) {
        if (lines[k] == 0) continue;
        const std::string_view line = all[lines[k] - 1];
        const std::string found = k < 26 ? decimal_comma_at(line, 0) : c.expansion == 2 ? decimal_comma_at(line, after_mode(line)) : "";
        if (found.empty()) continue;
        const char* const name = k < 26 ? value_field_name(k) : "Ds";
        e.add(k, "'" + found + "' (" + name + ") is written with a decimal comma, which ends the number; the decimal separator is a point");
    }

    positive(e, 2, c.Dt, "the throat has no area");
    positive(e, 3, c.De, "the grain has no outer diameter");
    if (has_core(c.grao) && c.Di >= c.De)
        e.add(4, "Di = " + number(c.Di) + " is not smaller than De = " + number(c.De) + ": grain type "
                     + std::to_string(c.grao) + " has a core, and the grain has no wall");
    if (c.grao == 11 && !(c.Di > 0)) e.add(4, "Di = " + number(c.Di) + " is not positive: grain type 11 burns from its core");
    positive(e, 5, c.L, "the grain has no length");
    if (c.grao < 1 || c.grao > 11) e.add(6, "grain type " + std::to_string(c.grao) + " is outside 1 to 11: no grain can be modelled");
    if (c.grao == 4) positive(e, 8, c.v_ativ, "the activation front of grain type 4 does not move");
    positive(e, 12, c.rho, "the propellant has no mass");
    positive(e, 15, c.Patm, "the ambient pressure is also the starting chamber pressure");
    positive(e, 16, c.dt, "time does not advance");
    positive(e, 17, c.max_passos, "the run takes no step");
    positive(e, 18, c.max_iter, "the pressure of a step is never solved");
    positive(e, 19, c.tol, "the pressure iteration cannot converge");
    if ((c.prop < 0 || c.prop > 3) && c.propellant.file.empty() && c.propellant.p.empty())
        e.add(25, "prop = " + std::to_string(c.prop) + " is outside 0 to 3 and no +propellant file is given: the propellant has no gas properties");
    if (c.expansion < 0 || c.expansion > 2)
        e.add(26, "expansion = " + std::to_string(c.expansion) + " is outside 0 to 2: the nozzle has no exit plane");
    else if (c.expansion == 2 && !(c.Ds > 0))
        e.add(26, "Ds = " + number(c.Ds) + " is not positive: expansion mode 2 needs the exit diameter after the mode");

    // A setting line with a name the reader does not know: the reader skips
    // it, so the run is not the one its author wrote.
    if (lines[26] != 0) {
        for (std::size_t i = lines[26]; i < all.size(); ++i) {
            const std::string_view line = all[i];
            std::size_t b = 0;
            while (b < line.size() && is_blank(line[b])) ++b;
            if (b == line.size() || line[b] != '+') continue;
            std::size_t q = b + 1;
            while (q < line.size() && !is_blank(line[q])) ++q;
            const std::string_view name = line.substr(b + 1, q - b - 1);
            if (find_setting(name) != nullptr) continue;
            std::string shown(line.substr(b, std::min<std::size_t>(q - b, 40)));
            for (char& ch : shown)
                if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';
            const std::string hint = setting_suggestion(name);
            e.add_at(i + 1, "unknown setting '" + shown + "': the reader skips it" + (hint.empty() ? "" : "; " + hint));
        }
    }

    std::stable_sort(e.out.begin(), e.out.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<std::string> out;
    for (auto& [at, text] : e.out) out.push_back(std::move(text));
    return out;
}
