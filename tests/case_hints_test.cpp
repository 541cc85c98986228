// Hints about the layout of a case file: a value line missing or given
// twice, a mistyped setting, a setting without its '+', an unquoted title.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/case_hints.h"
#include "input/case_reader.h"
#include "support/test_support.h"

namespace {

const char* const names[27] = {"",     "titulo", "Dt", "De",         "Di",       "L",   "grao",  "freq", "v_ativ",
                               "D1",   "D2",     "Lc", "rho",        "a",        "n",   "Patm",  "dt",   "max_passos",
                               "max_iter", "tol", "relax", "ho", "Cd", "Et", "tab_pq", "prop", "expansion"};

std::string without_line(const std::string& text, int line) {
    std::string out;
    int k = 0;
    for (const std::string& l : lines_of(text))
        if (++k != line) out += l + "\n";
    return out;
}

std::string with_line_twice(const std::string& text, int line) {
    std::string out;
    int k = 0;
    for (const std::string& l : lines_of(text)) {
        out += l + "\n";
        if (++k == line) out += l + "\n";
    }
    return out;
}

read_result parse(const std::string& text) {
    case_input c;
    return parse_case(text, "caso.txt", c);
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// The rule: the first value line whose comment names a later field than the
// one read from it sits right below the missing line; when every comment is
// in its place, the missing lines are the last ones.
TEST(MissingLine, EverySingleLineDeletionOfTheExampleNamesTheDeletedLine) {
    const std::string example = example_case_text();
    for (int k = 1; k <= 26; ++k) {
        SCOPED_TRACE(names[k]);
        const read_result r = parse(without_line(example, k));
        ASSERT_FALSE(r.ok);
        EXPECT_TRUE(has(r.error, "; found 25 value lines of 26; ")) << r.error;
        const std::string place = k < 26 ? "line " + std::to_string(k) + " holds the comment of `" + names[k + 1]
                                               + "`: the line of `" + names[k] + "` may be missing above it"
                                         : std::string("the line of `expansion` may be missing at the end");
        EXPECT_TRUE(r.error.size() >= place.size() && r.error.substr(r.error.size() - place.size()) == place) << r.error;
    }
}

TEST(MissingLine, TheIssuesExample) {
    const read_result r = parse(without_line(example_case_text(), 14));
    EXPECT_EQ(r.error, "caso.txt: line 18: '1.0E-3' is not an integer (max_iter); found 25 value lines of 26; line 14 holds the "
                       "comment of `Patm`: the line of `n` may be missing above it");
}

TEST(MissingLine, WithoutCommentsOnlyTheCountIsLeft) {
    std::string bare;
    for (const std::string& l : lines_of(example_case_text())) bare += l.substr(0, l.find(" ::")) + "\n";
    const read_result r = parse(without_line(bare, 14));
    EXPECT_EQ(r.error, "caso.txt: line 18: '1.0E-3' is not an integer (max_iter); found 25 value lines of 26");
}

TEST(MissingLine, ALineTooMany) {
    // Given twice: both lines carry the comment.
    const read_result twice = parse(with_line_twice(example_case_text(), 5));
    EXPECT_EQ(twice.error, "caso.txt: line 6: '0.2' is not an integer (grao); found 27 value lines of 26; line 6 holds the "
                           "comment of `L`, as line 5 does: one of them may be extra");
    // A line of its own inserted above D1.
    std::vector<std::string> lines = lines_of(example_case_text());
    lines.insert(lines.begin() + 8, "0.7 :: ?");
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    const std::string hint = shifted_lines_hint(text);
    EXPECT_EQ(hint, "found 27 value lines of 26; line 10 holds the comment of `D1` but is read as `D2`: a line above it, after "
                    "line 8, may be extra");
    // Read through without an error, a repeated line still warns.
    const read_result read = parse(with_line_twice(example_case_text(), 25));
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.warnings.size(), 1u);
    EXPECT_EQ(read.warnings[0], "caso.txt: the value lines may be shifted: line 26 holds the comment of `prop`, as line 25 does: one "
                                "of them may be extra");
}

// Fault: notes after the 26 values are allowed, yet they were counted as
// value lines, so a plain typo in an intact case got "found 28 value lines
// of 26", and a missing line "found 27 ... may be missing above it".
TEST(MissingLine, NotesAfterTheValuesAreNotCountedAgainstTheComments) {
    const std::string notes = "Motor do grupo X, ensaio de 2026\nsegunda nota\n";
    const read_result typo = parse(with_line(example_case_text(), 2, "0.0o8") + notes);
    EXPECT_EQ(typo.error, "caso.txt: line 2: '0.0o8' is not a real number (Dt)");
    const read_result missing = parse(without_line(example_case_text(), 14) + notes);
    EXPECT_EQ(missing.error, "caso.txt: line 18: '1.0E-3' is not an integer (max_iter); line 14 holds the comment of `Patm`: the "
                             "line of `n` may be missing above it");
    // A line given twice keeps its count beside the comments that show it.
    EXPECT_EQ(shifted_lines_hint(with_line_twice(example_case_text(), 5) + notes).rfind("found 29 value lines of 26; line 6 ", 0), 0u);
}

TEST(MissingLine, TheExampleAndItsSettingsAreInPlace) {
    EXPECT_EQ(shifted_lines_hint(example_case_text()), "");
    EXPECT_EQ(shifted_lines_hint(example_case_text() + "+segments 2 0\nnota\n"), "");
    // Comments in UTF-8 are read as those in ISO-8859-1.
    EXPECT_EQ(field_of_comment("101325 :: Press\xC3\xA3o atmosf\xC3\xA9rica (Pa)"), 15);
    EXPECT_EQ(field_of_comment("101325 :: Press\xE3o atmosf\xE9rica (Pa)"), 15);
    EXPECT_EQ(field_of_comment("0.008 :: Di\xE2metro da garganta (m)"), 2);
    EXPECT_EQ(field_of_comment("0.001 :: dt (s)"), 16);
    EXPECT_EQ(field_of_comment("0.008 :: Dt (m)"), 2);
    EXPECT_EQ(field_of_comment("1.0E-4 :: a taxa"), 0);   // the article, not the field
    EXPECT_EQ(field_of_comment("0.008"), 0);
}

TEST(Settings, DidYouMean) {
    const struct {
        const char* name;
        const char* hint;
    } table[] = {
        {"segment", "did you mean `+segments`?"},   {"Solver", "did you mean `+solver`?"},
        {"SEGMENTS", "did you mean `+segments`?"},  {"segmentos", "did you mean `+segments`?"},
        {"stirct", "did you mean `+strict`?"},      {"propelant", "did you mean `+propellant`?"},
        {"condensado", "did you mean `+condensed`?"}, {"Strict", "did you mean `+strict`?"},
        {"solve", "did you mean `+solver`?"},       {"xyz", ""},
        {"seg", ""},                                {"solutions", ""},
    };
    for (const auto& t : table) EXPECT_EQ(setting_suggestion(t.name), t.hint) << t.name;
}

TEST(Settings, WarningsOfTheReader) {
    const read_result r = parse(example_case_text() + "+segment 3 0.003\nsolver bracketed\nSTRICT\nnota: solver bracketed\n");
    ASSERT_TRUE(r.ok) << r.error;
    const std::vector<std::string> expected = {
        "caso.txt: line 27: unknown setting '+segment' is ignored; did you mean `+segments`?",
        "caso.txt: line 28: 'solver' is read as a note: a setting starts with '+', as '+solver bracketed'",
        "caso.txt: line 29: 'STRICT' is read as a note: a setting starts with '+', as '+strict'",
    };
    EXPECT_EQ(r.warnings, expected);
}

TEST(Settings, StrictIsReadOnce) {
    case_input c;
    ASSERT_TRUE(parse_case(example_case_text() + "+strict :: nota\n", "caso.txt", c).ok);
    EXPECT_TRUE(c.strict);
    EXPECT_EQ(parse(example_case_text() + "+strict\n+strict\n").error, "caso.txt: line 28: '+strict' is given twice (first on line 27)");
    EXPECT_EQ(parse(example_case_text() + "+strict yes\n").error, "caso.txt: line 27: '+strict' takes no value");
}

TEST(UnquotedTitle, WarnsWhenMoreThanTheFirstWordWasMeant) {
    const struct {
        const char* line;
        const char* warning;   // empty: none
    } table[] = {
        {"M38 BATES 3seg :: Titulo",
         "caso.txt: line 1: the title is not between apostrophes, so only 'M38' is taken as the title and the stem of the output "
         "files; to keep it whole, write 'M38 BATES 3seg'"},
        {"M38 BATES 3seg",
         "caso.txt: line 1: the title is not between apostrophes, so only 'M38' is taken as the title and the stem of the output "
         "files; to keep it whole, write 'M38 BATES 3seg'"},
        {"M38/BATES :: Titulo",
         "caso.txt: line 1: the title is not between apostrophes, so only 'M38' is taken as the title and the stem of the output "
         "files; to keep it whole, write 'M38/BATES'"},
        {"Pete's motor :: x",
         "caso.txt: line 1: the title is not between apostrophes, so only 'Pete's' is taken as the title and the stem of the output "
         "files; to keep it whole, write 'Pete''s motor'"},
        {"M38 :: Titulo", ""},
        {"M38", ""},
        {"'M38 BATES 3seg' :: Titulo", ""},
        {"\"M38 BATES\" :: Titulo", ""},
    };
    for (const auto& t : table) {
        const read_result r = parse(with_line(example_case_text(), 1, "X").replace(0, 13, t.line));
        ASSERT_TRUE(r.ok) << t.line << ": " << r.error;
        if (std::string(t.warning).empty()) {
            EXPECT_TRUE(r.warnings.empty()) << t.line << ": " << r.warnings[0];
        } else {
            ASSERT_EQ(r.warnings.size(), 1u) << t.line;
            EXPECT_EQ(r.warnings[0], t.warning);
        }
    }
}
