// Every pow, log10 and atan under src/ goes through src/physics/exact_math.h,
// which picks the C library's or the own functions at build time: the C
// library's transcendental functions differ in their last bits between
// libraries, versions and the CPU features a library picks at run time, and
// the outputs show those bits, so a build with the own functions must not
// call the library's anywhere else. This reads every source
// file under src/ (outside exact_math itself) with its comments and literals
// blanked, and looks for a call of such a function: std::pow(, ::log(, or a
// bare exp( ... The correctly rounded ones (sqrt, fabs, fmax, floor, ...)
// are allowed.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// A call of a transcendental function of the C library, qualified by std::
// or :: or not at all (but not a member or another namespace's function such
// as qm::pow, nor a longer name such as pow_with or frexp).
bool is_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool has_library_call(const std::string& line) {
    static const char* const names[] = {"pow",   "powf",  "powl",   "exp",    "expf",   "expl",   "exp2",  "expm1",
                                        "log",   "logf",  "logl",   "log10",  "log10f", "log10l", "log2",  "log1p",
                                        "sin",   "cos",   "tan",    "asin",   "acos",   "atan",   "atanf", "atanl",
                                        "atan2", "sinh",  "cosh",   "tanh",   "cbrt",   "hypot"};
    std::size_t i = 0;
    while (i < line.size()) {
        if (!is_name_char(line[i]) || (i > 0 && is_name_char(line[i - 1]))) {
            ++i;
            continue;
        }
        std::size_t e = i;
        while (e < line.size() && is_name_char(line[e])) ++e;
        const std::string word = line.substr(i, e - i);
        // What stands before the name: nothing, "std::" or "::" qualify it
        // as the library's; another "x::", '.' or "->" make it someone else's.
        std::size_t b = i;
        bool library = true;
        if (b >= 2 && line.compare(b - 2, 2, "::") == 0) {
            const std::size_t q = b - 2;
            std::size_t w = q;
            while (w > 0 && is_name_char(line[w - 1])) --w;
            const std::string qual = line.substr(w, q - w);
            library = qual.empty() || qual == "std";
        } else if (b >= 1 && (line[b - 1] == '.' || line[b - 1] == '>')) {
            library = false;
        }
        std::size_t k = e;
        while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
        if (library && k < line.size() && line[k] == '(') {
            for (const char* n : names) {
                if (word == n) return true;
            }
        }
        i = e;
    }
    return false;
}

// The text with comments, string and character literals replaced by blanks
// (line breaks kept, so that line numbers stay).
std::string code_only(const std::string& s) {
    std::string out = s;
    enum { code, line_comment, block_comment, str, chr } st = code;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const char next = i + 1 < s.size() ? s[i + 1] : '\0';
        switch (st) {
        case code:
            if (c == '/' && next == '/') st = line_comment;
            else if (c == '/' && next == '*') st = block_comment;
            else if (c == '"') st = str;
            else if (c == '\'') st = chr;
            else continue;
            out[i] = ' ';
            continue;
        case line_comment:
            if (c == '\n') {
                st = code;
                continue;
            }
            break;
        case block_comment:
            if (c == '*' && next == '/') {
                out[i] = ' ';
                out[++i] = ' ';
                st = code;
                continue;
            }
            break;
        case str:
        case chr:
            if (c == '\\' && next != '\0') {
                out[i] = ' ';
                if (s[i + 1] != '\n') out[i + 1] = ' ';
                ++i;
                continue;
            }
            if ((st == str && c == '"') || (st == chr && c == '\'')) st = code;
            break;
        }
        if (c != '\n') out[i] = ' ';
    }
    return out;
}

// "file:line: text" of every library call in `text`.
std::vector<std::string> library_calls(const std::string& name, const std::string& text) {
    std::vector<std::string> found;
    const std::vector<std::string> code_lines = lines_of(code_only(text));
    const std::vector<std::string> lines = lines_of(text);
    for (std::size_t i = 0; i < code_lines.size(); ++i) {
        if (has_library_call(code_lines[i]))
            found.push_back(name + ":" + std::to_string(i + 1) + ": " + (i < lines.size() ? lines[i] : ""));
    }
    return found;
}

}  // namespace

// The search itself: it must see the calls it is meant to see and no others.
TEST(OwnMathOnly, SearchFindsLibraryCallsAndNothingElse) {
    for (const char* call : {"x = std::pow(p, n);", "x = pow (p, n);", "return ::log10(p);", "a*exp(b)",
                             "y = std::atan(x / Ri) / 90.0;", "(log(x))", "f(std::atan2(y, x))"}) {
        EXPECT_EQ(library_calls("t", call).size(), 1u) << call;
    }
    for (const char* fine : {"x = qm::pow(p, n);", "qm::pow_with(p, lp, n)", "qm::log10_with(p, lp)",
                             "std::sqrt(x)", "std::frexp(x, &e)", "s.exp(2)", "p->log(3)", "// std::pow(p, n)",
                             "/* log10(p) */", "\"pow(x)\"", "int exponent(3);", "qm::atan(x)", "detail::exp_rare(a, b)"}) {
        EXPECT_TRUE(library_calls("t", fine).empty()) << fine;
    }
    EXPECT_EQ(library_calls("t", "a /* x\n */ pow(2, 3)\n"), std::vector<std::string>{"t:2:  */ pow(2, 3)"});
}

TEST(OwnMathOnly, NoLibraryPowLogExpOrAtanUnderSrc) {
    const fs::path src = fs::path(QUEIMA_SOURCE_DIR) / "src";
    ASSERT_TRUE(fs::is_directory(src)) << src;
    std::vector<std::string> found;
    std::size_t files = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(src)) {
        if (!e.is_regular_file()) continue;
        const fs::path& p = e.path();
        const std::string ext = p.extension().string();
        if (ext != ".h" && ext != ".hpp" && ext != ".cpp" && ext != ".cc") continue;
        if (p.stem() == "exact_math") continue;   // where the own functions are made
        ++files;
        const std::vector<std::string> f = library_calls(fs::relative(p, src).generic_string(), read_bytes(p));
        found.insert(found.end(), f.begin(), f.end());
    }
    EXPECT_GT(files, 0u);
    std::string list;
    for (const std::string& f : found) list += f + "\n";
    EXPECT_TRUE(found.empty()) << "calls of the C library's functions (use qm:: of physics/exact_math.h):\n" << list;
}
