#include "input/case_tokens.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "input/case_hints.h"
#include "input/text_lines.h"

namespace {

// Value lines 1 to 26 at indices 0 to 25.
constexpr std::size_t value_count = 26;
const char* value_name(std::size_t k) { return value_field_name(static_cast<int>(k) + 1); }

// In the whole text a value also ends at its line's end.
bool ends_value(char ch) { return ends_bare_value(ch) || ch == '\r' || ch == '\n'; }

struct span {
    std::size_t begin = 0, end = 0;
};

// Byte spans of the value tokens of lines 2 to 26 and of Ds (index 26).
bool find_tokens(std::string_view text, span (&at)[value_count + 1], std::string& error) {
    std::size_t pos = 0;
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
    for (std::size_t k = 0; k < value_count; ++k) {
        // The next line that holds a non-blank character.
        std::size_t b = pos;
        for (;;) {
            if (b >= text.size()) {
                error = std::string("the file ends before the value ") + value_name(k);
                return false;
            }
            std::size_t e = text.find('\n', b);
            if (e == std::string_view::npos) e = text.size();
            std::size_t q = b;
            while (q < e && (is_blank(text[q]) || (text[q] == '\r' && q + 1 == e))) ++q;
            if (q < e) {
                b = q;
                pos = e == text.size() ? e : e + 1;
                break;
            }
            b = e + 1;
        }
        std::size_t q = b;
        if (k == 0) {
            at[k] = {b, b};   // the title is never replaced
            continue;
        }
        while (q < text.size() && !ends_value(text[q])) ++q;
        // A decimal comma ('0,008', read as 0 and warned): the digits after
        // it belong to the value as written, so a replacement takes them too
        // rather than leaving '0.0085,008'. Not on the expansion line, whose
        // comma may part the mode from Ds.
        if (k + 1 < value_count && q + 1 < text.size() && text[q] == ',' && text[q + 1] >= '0' && text[q + 1] <= '9') {
            ++q;
            while (q < text.size() && text[q] >= '0' && text[q] <= '9') ++q;
        }
        at[k] = {b, q};
        if (k + 1 == value_count) {
            // Ds: the token after the mode, on the same line.
            std::size_t d = q;
            while (d < text.size() && (is_blank(text[d]) || text[d] == ',')) ++d;
            std::size_t de = d;
            while (de < text.size() && !ends_value(text[de])) ++de;
            at[k + 1] = {d, de};
        }
    }
    return true;
}

}  // namespace

bool replace_value_tokens(std::string_view text, const std::vector<std::pair<std::string, std::string>>& replacements,
                          std::string& out, std::string& error) {
    span at[value_count + 1];
    if (!find_tokens(text, at, error)) return false;
    std::vector<std::pair<span, std::string>> edits;
    for (const auto& [name, token] : replacements) {
        std::size_t k = value_count + 1;
        for (std::size_t i = 1; i < value_count; ++i)
            if (name == value_name(i)) k = i;
        if (name == "Ds") k = value_count;
        if (k > value_count) {
            error = "no case value is named '" + name + "'";
            return false;
        }
        edits.push_back({at[k], token});
    }
    std::sort(edits.begin(), edits.end(), [](const auto& x, const auto& y) { return x.first.begin < y.first.begin; });
    out.clear();
    std::size_t from = 0;
    for (const auto& [s, token] : edits) {
        if (s.begin < from) continue;   // one value named twice: the first edit stands
        out.append(text.substr(from, s.begin - from));
        out += token;
        from = s.end;
    }
    out.append(text.substr(from));
    return true;
}
