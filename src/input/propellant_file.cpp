#include "input/propellant_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "input/case_numbers.h"
#include "input/file_bytes.h"
#include "input/reader_text.h"
#include "input/text_lines.h"
#include "platform/platform.h"

namespace {

using reader_text::failure;
using reader_text::shown;

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

const char* const column_names[5] = {"p", "k", "Rg", "T0", "Xc"};

// Why value v of column j cannot be a propellant's, or empty.
std::string refusal(std::size_t j, double v) {
    if (!std::isfinite(v)) return "is not a finite number";
    switch (j) {
    case 0: return v > 0 ? "" : "must be positive (Pa)";
    case 1: return v > 1 ? "" : "must be larger than 1";
    case 2: return v > 0 ? "" : "must be positive (J/(kg K))";
    case 3: return v > 0 ? "" : "must be positive (K)";
    default: return (v >= 0 && v < 1) ? "" : "must lie in [0, 1)";
    }
}

// Largest propellant file taken in; a table of 10^5 rows is far smaller.
constexpr std::size_t max_file_bytes = std::size_t(16) << 20;

read_result read_text(const std::string& path, std::string& out) {
    const std::string name = shown(path, path.size());
    int e = 0;
    std::string refusal;
    switch (read_file_bytes(path, max_file_bytes, out, e, refusal)) {
    case file_fault::none: return {};
    case file_fault::refused: return failure(refused_text(name, refusal) + " (the propellant file named by +propellant)");
    case file_fault::cannot_open:
        return failure(name + ": cannot open: " + std::strerror(e) + " (the propellant file named by +propellant)");
    case file_fault::too_large: return failure(name + ": cannot read: larger than 16 MiB");
    case file_fault::cannot_read: break;
    }
    return failure(name + ": cannot read: " + std::strerror(e));
}

}  // namespace

read_result parse_propellant(std::string_view text, std::string_view file_name, propellant_table& t) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const std::string file(file_name);
    auto at = [&](std::size_t line) { return file + ": line " + std::to_string(line) + ": "; };

    propellant_table out;
    std::size_t nome_line = 0;
    std::string prev_p;   // the last row's pressure as written
    std::size_t line_no = 0;
    std::size_t next = 0;
    std::string_view line;
    while (next_line(text, next, line)) {
        ++line_no;
        // Anything from a '#' on is a comment.
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        const std::string_view body = trimmed(line);
        if (body.empty()) continue;

        // "name = text"
        if (const std::size_t eq = body.find('='); eq != std::string_view::npos) {
            const std::string_view name = trimmed(body.substr(0, eq));
            const std::string_view value = trimmed(body.substr(eq + 1));
            if (name != "nome") return failure(at(line_no) + "unknown name '" + shown(name) + "' (the one name is nome)");
            if (nome_line != 0)
                return failure(at(line_no) + "'nome' is given twice (first on line " + std::to_string(nome_line) + ")");
            if (value.empty()) return failure(at(line_no) + "'nome' is empty");
            for (const char ch : value) {
                const unsigned char u = static_cast<unsigned char>(ch);
                if ((u < 0x20 && ch != '\t') || u == 0x7F) return failure(at(line_no) + "'nome' holds a control character");
            }
            nome_line = line_no;
            out.nome.assign(value.substr(0, text_length));
            continue;
        }

        // A row: five numbers.
        std::string_view rest = body;
        double v[5] = {};
        std::string_view words[5];
        std::size_t j = 0;
        while (!rest.empty()) {
            std::size_t w = 0;
            while (w < rest.size() && !is_blank(rest[w])) ++w;
            const std::string_view word = rest.substr(0, w);
            rest = trimmed(rest.substr(w));
            if (j == 5)
                return failure(at(line_no) + "more than five columns; a row is p_Pa k Rg T0 Xc");
            words[j] = word;
            if (!parse_real(word, v[j]))
                return failure(at(line_no) + "'" + shown(word) + "' is not a number (" + column_names[j] + ")");
            ++j;
        }
        if (j < 5)
            return failure(at(line_no) + "column " + column_names[j] + " is missing; a row is p_Pa k Rg T0 Xc");
        for (std::size_t c = 0; c < 5; ++c) {
            const std::string why = refusal(c, v[c]);
            if (!why.empty()) return failure(at(line_no) + column_names[c] + " = " + shown(words[c]) + " " + why);
        }
        if (!out.p.empty() && !(v[0] > out.p.back()))
            return failure(at(line_no) + "p = " + shown(words[0]) + " Pa is not larger than the row before (" + prev_p
                           + " Pa): the rows go up in pressure");
        prev_p = shown(words[0]);
        out.p.push_back(v[0]);
        out.k.push_back(v[1]);
        out.Rg.push_back(v[2]);
        out.T0.push_back(v[3]);
        out.Xc.push_back(v[4]);
    }
    if (nome_line == 0) return failure(file + ": no 'nome = ...' line (the propellant's name)");
    if (out.p.size() < 2)
        return failure(file + ": " + std::to_string(out.p.size()) + (out.p.size() == 1 ? " row" : " rows")
                       + "; a propellant file needs at least 2 rows of p_Pa k Rg T0 Xc");
    out.file = t.file;
    t = std::move(out);
    return {};
}

read_result load_propellant(case_input& c) {
    if (c.propellant.file.empty()) return {};
    std::string text;
    const read_result r = read_text(c.propellant.file, text);
    if (!r.ok) return r;
    return parse_propellant(text, shown(c.propellant.file, c.propellant.file.size()), c.propellant);
}
