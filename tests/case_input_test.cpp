// The input reader: number tokens, the read step of the case format, the
// pointer file, the burn-rate table, the error lines and the whole read from a
// working directory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "input/case_reader.h"
#include "support/test_support.h"

namespace {

// Runs the case reader from single tokens up to a whole working directory. parse_real and
// parse_integer get bare tokens, parse_case, parse_pointer and parse_table get texts held in
// memory, and read_case gets real files reached through the current directory. Case texts are
// mostly the bundled example with one line replaced, so the expected values depend on that example
// and on its line order. Table-driven tests give each row a fresh case_input and print the row's
// text or name on failure. Expected errors are compared as whole strings, so a change of wording,
// file name or line number in the reader must be made here too.
const char* const case_name = "casos/caso.txt";

// Gives a text the fixed width in which the reader stores titulo, expansion_texto and
// arquivo_caso. resize pads a short string with blanks and would cut one longer than text_length,
// so an expected value passed here must fit.
std::string blanks_to(std::string s) {
    s.resize(text_length, ' ');
    return s;
}

// The example case with value line `line` replaced by `value` + a comment.
std::string example_with(int line, const std::string& value) { return with_line(example_case_text(), line, value); }

// Parses under the fixed name case_name. The reader puts that name at the front of its error
// lines, which is why the expected errors below start with "casos/caso.txt: ".
read_result parse(const std::string& text, case_input& c) { return parse_case(text, case_name, c); }

// Every value of the case, for comparing two readings.
void expect_same_values(const case_input& x, const case_input& y) {
    // Covers what parse_case reads from the 26 value lines plus Ds. The burn-rate table columns
    // and the segment setting are not compared, so a new value has to be added to both arrays of
    // its type to be covered.
    EXPECT_EQ(x.titulo, y.titulo);
    const double xr[] = {x.Dt, x.De, x.Di, x.L, x.v_ativ, x.D1, x.D2, x.Lc, x.rho, x.a, x.n,
                         x.Patm, x.dt, x.tol, x.relax, x.ho, x.Cd, x.Et, x.Ds};
    // Must list the same members in the same order and number as xr: the loop takes its bound from
    // xr alone and pairs the entries by index.
    const double yr[] = {y.Dt, y.De, y.Di, y.L, y.v_ativ, y.D1, y.D2, y.Lc, y.rho, y.a, y.n,
                         y.Patm, y.dt, y.tol, y.relax, y.ho, y.Cd, y.Et, y.Ds};
    // EXPECT_EQ on doubles is exact, with no tolerance. That fits here because both readings
    // convert the same digits. The index in the message is the position in xr, counted from 0, so
    // "real no. 3" is L.
    for (std::size_t k = 0; k < std::size(xr); ++k) EXPECT_EQ(xr[k], yr[k]) << "real no. " << k;
    const int32_t xi[] = {x.grao, x.freq, x.max_passos, x.max_iter, x.tab_pq, x.prop, x.expansion};
    const int32_t yi[] = {y.grao, y.freq, y.max_passos, y.max_iter, y.tab_pq, y.prop, y.expansion};
    for (std::size_t k = 0; k < std::size(xi); ++k) EXPECT_EQ(xi[k], yi[k]) << "integer no. " << k;
    EXPECT_EQ(x.expansion_texto, y.expansion_texto);
}

}  // namespace

// Fixes the syntax of a real token. The exponent letter may be E or D in either case, so 1.5D-3
// equals 1.5E-3, and the digits may be missing on one side of the point but not on both. Size is
// no ground for refusal: 1E999 gives infinity and 1E-999 gives 0.
TEST(CaseInput, RealTokens) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* token;
        double value;
    } good[] = {
        {"2", 2}, {"0.5", 0.5}, {"1.5E-3", 1.5e-3}, {"1.5D-3", 1.5e-3}, {"1.5d-3", 1.5e-3}, {"1.5e+3", 1500},
        {".5", 0.5}, {"5.", 5}, {"-2", -2}, {"+.5", 0.5}, {"1D2", 100}, {"-0.008", -0.008},
        {"1E999", inf},   // beyond a double: a number by its syntax, taken as the conversion gives it
        {"-1E999", -inf}, {"1E-999", 0},
    };
    for (const auto& k : good) {
        // A start value that no row expects, so a call that returns true without storing a result
        // fails the comparison below.
        double v = -12345;
        EXPECT_TRUE(parse_real(k.token, v)) << k.token;
        EXPECT_EQ(v, k.value) << k.token;
    }
    // The whole token has to match. Several of these (inf, nan, 0x10, a leading blank) would be
    // taken by the C library's strtod, so the syntax must be checked apart from the conversion.
    // "1.5-3" is refused because an exponent needs its letter.
    const char* const bad[] = {"", ".", "+", "-", "+.", "E5", "1E", "1E+", "1.5Q3", "inf", "nan", "infinity",
                               "0x10", "1.2.3", "1,5", " 1", "1 ", "--1", "1e5.0", "1E5E5", "1.5-3", "'5'"};
    for (const char* t : bad) {
        double v = 0;
        EXPECT_FALSE(parse_real(t, v)) << t;
    }
}

TEST(CaseInput, IntegerTokens) {
    // Both ends of the int32_t range are accepted. The 13-digit "0000000000002" reads as 2, so the
    // range check has to go by value and not by the number of digits.
    const struct {
        const char* token;
        int32_t value;
    } good[] = {{"0", 0}, {"-7", -7}, {"+12", 12}, {"007", 7}, {"2147483647", 2147483647},
                {"-2147483648", std::numeric_limits<int32_t>::min()}, {"0000000000002", 2}};
    for (const auto& k : good) {
        int32_t v = -1;
        EXPECT_TRUE(parse_integer(k.token, v)) << k.token;
        EXPECT_EQ(v, k.value) << k.token;
    }
    // "2." and "1E3" are refused although their values are whole: only a sign and digits count.
    // 2147483648 and -2147483649 lie one step outside the range, and the 23-digit token would
    // overflow 64 bits too, so the check must not rely on a wider integer holding the number.
    const char* const bad[] = {"", "+", "-", "2.5", "2.", "1E3", "1D0", "0x1", "2147483648", "-2147483649",
                               "99999999999999999999999", " 1", "1,"};
    for (const char* t : bad) {
        int32_t v = 0;
        EXPECT_FALSE(parse_integer(t, v)) << t;
    }
}

// The bundled example case, values as its lines write them.
TEST(CaseInput, ExampleCase) {
    case_input c;
    const read_result r = parse(example_case_text(), c);
    // ASSERT stops the test here with the reader's message; otherwise a failed parse would add a
    // mismatch for nearly every value below.
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(c.titulo, blanks_to("Motor exemplo KNSu"));
    const struct {
        const char* name;
        double got, want;
    } reals[] = {{"Dt", c.Dt, 0.008},     {"De", c.De, 0.038},  {"Di", c.Di, 0.012},     {"L", c.L, 0.2},
                 {"v_ativ", c.v_ativ, 0.001}, {"D1", c.D1, 0.03}, {"D2", c.D2, 0.015}, {"Lc", c.Lc, 0.05},
                 {"rho", c.rho, 1800.0},  {"a", c.a, 1.0E-4},   {"n", c.n, 0.32},        {"Patm", c.Patm, 101325},
                 {"dt", c.dt, 0.001},     {"tol", c.tol, 1.0E-3}, {"relax", c.relax, 0.5}, {"ho", c.ho, 1000.0},
                 {"Cd", c.Cd, 0.95},      {"Et", c.Et, 0.95}};
    // Exact comparison works because the text and the literal here denote the same decimal number
    // and so convert to the same double. Values computed in different ways would need a tolerance.
    for (const auto& k : reals) EXPECT_EQ(k.got, k.want) << k.name;
    EXPECT_EQ(c.grao, 2);
    EXPECT_EQ(c.freq, 0);
    EXPECT_EQ(c.max_passos, 20000);
    EXPECT_EQ(c.max_iter, 200);
    EXPECT_EQ(c.tab_pq, 0);
    EXPECT_EQ(c.prop, 0);
    EXPECT_EQ(c.expansion, 1);
    // Mode 1: the second value of line 26 is the comment's first word.
    EXPECT_EQ(c.expansion_texto, blanks_to("::"));
    EXPECT_EQ(c.Ds, 0);
    // parse_case does not open the burn-rate table; only read_case does, and only when tab_pq is
    // 1.
    EXPECT_TRUE(c.p_lim.empty());
}

// Mode 2 takes the exit diameter from the text after the mode, however it is
// separated from it.
TEST(CaseInput, ExitDiameterInModeTwo) {
    // A separator is a run of blanks and tabs with at most one comma in it, and all the forms here
    // have to give the same two values. Quotes are taken off before the number is read, so '0.02'
    // counts as 0.02, and 2D-2 shows that the D exponent holds here as well.
    const char* const lines[] = {"2 0.02", "2, 0.02", "2 ,0.02", "2\t,\t0.02", "2,0.02", "2 '0.02'", "2 2D-2"};
    for (const char* l : lines) {
        case_input c;
        const read_result r = parse(example_with(26, l), c);
        ASSERT_TRUE(r.ok) << l << ": " << r.error;
        EXPECT_EQ(c.expansion, 2) << l;
        EXPECT_EQ(c.Ds, 0.02) << l;
    }
    // Line 26 ending after the mode: the diameter is searched in the next lines.
    std::string text = example_case_text();
    text.erase(text.rfind("1 ::"));
    case_input c;
    const read_result r = parse(text + "2\n\n  0.02 :: exit diameter\n", c);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(c.Ds, 0.02);
}

TEST(CaseInput, ValueLineForms) {
    // Each row replaces one line, and only the expectation for that line is checked: titulo when
    // it is not null, Dt when line is 2. The 0 in the Dt column of the title rows is a filler. The
    // replaced line also gets a " :: replaced" comment, which is why the unterminated quote takes
    // it into the title.
    const struct {
        const char* name;
        int line;
        const char* value;
        double Dt;   // value read into line 2 when line == 2
        const char* titulo;   // value of line 1 when line == 1
    } cases[] = {
        {"unquoted title keeps its first word", 1, "Motor exemplo KNSu", 0, "Motor"},
        {"quoted title keeps its blanks", 1, "'  Motor exemplo  '", 0, "  Motor exemplo"},
        {"double quotes", 1, "\"Motor 'A'\"", 0, "Motor 'A'"},
        {"doubled apostrophe stands for one", 1, "'Motor d''agua'", 0, "Motor d'agua"},
        {"doubled double quote stands for one", 1, "\"a\"\"b\"", 0, "a\"b"},
        {"unterminated quote takes the rest of the line", 1, "'Motor exemplo", 0, "Motor exemplo :: replaced"},
        {"title ends at a comma", 1, "Motor,exemplo", 0, "Motor"},
        {"title starting at a slash is empty", 1, "/Motor", 0, ""},
        {"decimal comma: 1,5 reads 1", 2, "1,5", 1, nullptr},
        {"number ends at a slash", 2, "0.25/x", 0.25, nullptr},
        {"tab counts as a blank", 2, "\t\t0.25\t", 0.25, nullptr},
        {"leading blanks", 2, "      0.25", 0.25, nullptr},
        {"exponent with D", 2, "2.5D-1", 0.25, nullptr},
    };
    for (const auto& k : cases) {
        case_input c;
        const read_result r = parse(example_with(k.line, k.value), c);
        ASSERT_TRUE(r.ok) << k.name << ": " << r.error;
        if (k.titulo) {
            EXPECT_EQ(c.titulo, blanks_to(k.titulo)) << k.name;
        }
        if (k.line == 2) {
            EXPECT_EQ(c.Dt, k.Dt) << k.name;
        }
        EXPECT_EQ(c.De, 0.038) << k.name;   // the next value is still in place
    }
}

TEST(CaseInput, LongTitleKeepsItsFirst128Characters) {
    // 200 characters, of which the first 128 are 100 times a and 28 times b. Keeping the last 128
    // instead would give 28 times a and 100 times b, so the comparison also tells which end was
    // cut.
    const std::string title = std::string(100, 'a') + std::string(100, 'b');
    case_input c;
    const read_result r = parse(example_with(1, "'" + title + "'"), c);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(c.titulo, title.substr(0, 128));
    // A bare title is cut the same way.
    ASSERT_TRUE(parse(example_with(1, title), c).ok);
    EXPECT_EQ(c.titulo, title.substr(0, 128));
}

// Text forms that must read exactly like the plain example.
TEST(CaseInput, LayoutsThatReadLikeTheExample) {
    case_input plain;
    ASSERT_TRUE(parse(example_case_text(), plain).ok);
    const std::string text = example_case_text();
    std::string crlf;
    // Puts a CR before each LF. If the reader left the CR in place, it would end up in the last
    // token or text of a line, for example in an unterminated title.
    for (char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    std::string blank_lines = text;
    blank_lines.insert(blank_lines.find("0.038"), "\n   \n\t\n");
    // Relies on the example ending in a line end, which is the one character dropped here.
    std::string no_final_newline = text.substr(0, text.size() - 1);
    std::string leading_blank_lines = "\n \n" + text;
    const struct {
        const char* name;
        std::string text;
    } cases[] = {{"Windows line ends", crlf},
                 {"blank lines between two values", blank_lines},
                 {"no line end after line 26", no_final_newline},
                 {"blank lines before the title", leading_blank_lines}};
    for (const auto& k : cases) {
        case_input c;
        const read_result r = parse(k.text, c);
        ASSERT_TRUE(r.ok) << k.name << ": " << r.error;
        // expect_same_values reports only an index or a member, so the trace adds which layout was
        // being read.
        SCOPED_TRACE(k.name);
        expect_same_values(c, plain);
    }
}

// Every failure is one line naming the file, the kind and the line.
TEST(CaseInput, ErrorLines) {
    std::string truncated_25 = example_case_text();
    truncated_25.erase(truncated_25.rfind("1 ::"));
    // A blank line before line 5: its value sits on line 6 of the file.
    const std::string text = example_case_text();
    // "0.2 ::" is the start of L, the fifth value. The empty line goes in just before it.
    const std::size_t at = text.find("0.2 ::");
    const std::string shifted = with_line(text.substr(0, at) + "\n" + text.substr(at), 5, "abc");
    const struct {
        const char* name;
        std::string text;
        std::string error;
    } cases[] = {
        {"point in an integer", example_with(7, "2.5"), "casos/caso.txt: line 7: '2.5' is not an integer (freq)"},
        {"word in a real", example_with(5, "abc"), "casos/caso.txt: line 5: 'abc' is not a real number (L)"},
        {"physical line counted with blank lines", shifted, "casos/caso.txt: line 6: 'abc' is not a real number (L)"},
        {"integer beyond 32 bits", example_with(17, "3000000000"),
         "casos/caso.txt: line 17: '3000000000' is beyond the 32-bit integer range (max_passos)"},
        {"inf is no number", example_with(13, "inf"), "casos/caso.txt: line 13: 'inf' is not a real number (a)"},
        {"slash where a number starts", example_with(3, "/"), "casos/caso.txt: line 3: value missing (De)"},
        {"comma where a number starts", example_with(3, ",0.1"), "casos/caso.txt: line 3: value missing (De)"},
        {"file ends before line 26", truncated_25,
         "casos/caso.txt: ends before all values were read (expansion, line 26); found 25 value lines of 26; the line of "
         "`expansion` may be missing at the end"},
        {"file ends after the mode", truncated_25 + "1\n\n",
         "casos/caso.txt: ends before all values were read (expansion_texto, line 26)"},
        {"empty file", "", "casos/caso.txt: ends before all values were read (titulo, line 1)"},
        {"mode 2 with the comment after the mode", example_with(26, "2"),
         "casos/caso.txt: line 26: '::' is not a real number (Ds, the nozzle exit diameter after expansion mode 2)"},
        {"mode 2 with a slash after the mode", example_with(26, "2 /"),
         "casos/caso.txt: line 26: value missing (Ds, the nozzle exit diameter after expansion mode 2)"},
        {"control bytes shown as '?'", example_with(2, std::string("0.0\x01\r8")),
         "casos/caso.txt: line 2: '0.0??8' is not a real number (Dt)"},
    };
    for (const auto& k : cases) {
        case_input c;
        const read_result r = parse(k.text, c);
        EXPECT_FALSE(r.ok) << k.name;
        EXPECT_EQ(r.error, k.error) << k.name;
    }
}

// Cut anywhere, the example either still reads or fails with one clean line;
// the bytes past the cut are never looked at.
TEST(CaseInput, EveryPrefixOfTheExampleEndsCleanly) {
    const std::string text = example_case_text();
    // n runs from 0, the empty text, to one byte short of the full example.
    for (std::size_t n = 0; n < text.size(); ++n) {
        // A string of its own for each cut, not a view into the whole text, so a read past the end
        // cannot quietly find the example's next bytes.
        const std::string prefix = text.substr(0, n);
        case_input c;
        const read_result r = parse_case(std::string_view(prefix), case_name, c);
        if (r.ok) continue;
        EXPECT_FALSE(r.error.empty()) << n;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << n;
        // rfind with position 0 can match only at the very start, so this asks whether the error
        // begins with the file name.
        EXPECT_EQ(r.error.rfind(case_name, 0), 0u) << n;
    }
}

TEST(CaseInput, NulBytesAreOrdinaryCharacters) {
    case_input c;
    // The length 5 counts both quotes, a, the NUL and b. Without it the constructor would stop at
    // the NUL and the title would be an unterminated 'a.
    const std::string title("'a\0b'", 5);
    const read_result r = parse(example_with(1, title), c);
    ASSERT_TRUE(r.ok) << r.error;
    // parse_case keeps the NUL in the title. Refusing such a title is left to read_case, as its
    // own test below shows.
    EXPECT_EQ(c.titulo.substr(0, 3), std::string("a\0b", 3));
}

TEST(CaseInput, PointerFile) {
    // The path follows the rules of a text value: a bare one ends at a blank, comma or slash, so a
    // path with '/' must be quoted while one with backslashes need not be. Blank lines before it
    // are skipped, and whatever follows it is ignored.
    const struct {
        const char* name;
        std::string text;
        std::string path;
    } good[] = {
        {"quoted because of the slash", "'casos/motor_exemplo.txt'\n", "casos/motor_exemplo.txt"},
        {"bare with backslashes", "casos\\caso.txt :: the case\n", "casos\\caso.txt"},
        {"after blank lines", "\n   \n'caso 1.txt'\r\n", "caso 1.txt"},
        {"only the first line counts", "a.txt\nb.txt\n", "a.txt"},
    };
    for (const auto& k : good) {
        case_input c;
        const read_result r = parse_pointer(k.text, "empuxo.in", c);
        ASSERT_TRUE(r.ok) << k.name << ": " << r.error;
        EXPECT_EQ(c.arquivo_caso, blanks_to(k.path)) << k.name;
    }
    const struct {
        const char* name;
        std::string text;
        std::string error;
    } bad[] = {
        {"empty", "", "empuxo.in: ends before all values were read (case-file path)"},
        {"blank lines only", "\n  \n", "empuxo.in: ends before all values were read (case-file path)"},
        {"empty quotes", "\n''\n", "empuxo.in: line 2: the case-file path is empty"},
        {"NUL byte", std::string("'a\0b'\n", 6), "empuxo.in: line 1: the case-file path contains a NUL byte"},
    };
    for (const auto& k : bad) {
        case_input c;
        const read_result r = parse_pointer(k.text, "empuxo.in", c);
        EXPECT_FALSE(r.ok) << k.name;
        EXPECT_EQ(r.error, k.error) << k.name;
    }
}

TEST(CaseInput, BurnRateTable) {
    case_input c;
    const std::string table = "p_lim(Pa)   n      a\n"
                              "1.0E6       0.62   1.05E-6\n"
                              "3.0E6       0.35   4.06E-5\n"
                              "8.0E6       0.30   8.07E-5\n";
    // The header's words are not checked or used to find the columns; their order is fixed, and
    // the three vectors run in parallel, with one entry per row.
    ASSERT_TRUE(parse_table(table, "tabela_pq.txt", c).ok);
    // Column 2 is the exponent n, column 3 the coefficient a.
    EXPECT_EQ(c.p_lim, (std::vector<double>{1.0E6, 3.0E6, 8.0E6}));
    EXPECT_EQ(c.n_tab, (std::vector<double>{0.62, 0.35, 0.30}));
    EXPECT_EQ(c.a_tab, (std::vector<double>{1.05E-6, 4.06E-5, 8.07E-5}));

    // Commas, comments after the third number, Windows line ends, no final line end.
    ASSERT_TRUE(parse_table("header\r\n1E6, 0.5 ,2E-5 :: low\r\n2E6 0.4 3E-5", "tabela_pq.txt", c).ok);
    // c still holds the three rows of the first table. Finding exactly two here shows that a new
    // read replaces the old rows and does not append to them.
    EXPECT_EQ(c.p_lim, (std::vector<double>{1E6, 2E6}));
    EXPECT_EQ(c.n_tab, (std::vector<double>{0.5, 0.4}));
    EXPECT_EQ(c.a_tab, (std::vector<double>{2E-5, 3E-5}));
}

TEST(CaseInput, TableKeepsItsFirst10000Rows) {
    std::string table = "header\n";
    // The first column holds the row's own number, so the last entry kept tells directly where
    // reading stopped: 10000 of the 10005 rows.
    for (int i = 1; i <= 10005; ++i) table += std::to_string(i) + " 0.5 1E-5\n";
    table += "not a row\n";   // beyond the 10000 lines counted: never read
    case_input c;
    const read_result r = parse_table(table, "tabela_pq.txt", c);
    ASSERT_TRUE(r.ok) << r.error;
    // ASSERT, because front() and back() below are undefined on an empty vector.
    ASSERT_EQ(c.p_lim.size(), 10000u);
    EXPECT_EQ(c.p_lim.front(), 1);
    EXPECT_EQ(c.p_lim.back(), 10000);
}

TEST(CaseInput, TableFailures) {
    const struct {
        const char* name;
        std::string text;
        std::string error;
    } cases[] = {
        // A blank line counts as a row but holds no numbers: the rows run past the end.
        {"blank line among the rows", "h\n1E6 0.6 1E-6\n\n3E6 0.3 4E-5\n",
         "tabela_pq.txt: ends before all values were read (p_lim, row 3)"},
        {"blank last line", "h\n1E6 0.6 1E-6\n \n", "tabela_pq.txt: ends before all values were read (p_lim, row 2)"},
        {"row split over two lines", "h\n1E6 0.6\n1E-6\n", "tabela_pq.txt: ends before all values were read (p_lim, row 2)"},
        {"short last row", "h\n1E6 0.6 1E-6\n3E6 0.3\n", "tabela_pq.txt: ends before all values were read (a, row 2)"},
        {"word in a row", "h\n1E6 0.6 1E-6\n3E6 x 4E-5\n", "tabela_pq.txt: line 3: 'x' is not a real number (n, row 2)"},
        {"header only", "p_lim n a\n", "tabela_pq.txt: no data rows after the header line"},
        {"empty file", "", "tabela_pq.txt: ends before all values were read (header line)"},
    };
    for (const auto& k : cases) {
        case_input c;
        const read_result r = parse_table(k.text, "tabela_pq.txt", c);
        EXPECT_FALSE(r.ok) << k.name;
        EXPECT_EQ(r.error, k.error) << k.name;
        // A failure leaves no partial table, even where row 1 was read in full before the error.
        EXPECT_TRUE(c.p_lim.empty()) << k.name;
    }
}

TEST(CaseInput, StemRemovesOuterBlanksOnly) {
    EXPECT_EQ(stem_of(blanks_to("  Motor exemplo  ")), "Motor exemplo");
    // Only blanks are removed. Tabs stay in the stem, although between values the reader treats a
    // tab like a blank.
    EXPECT_EQ(stem_of(blanks_to("\tMotor\t")), "\tMotor\t");
    EXPECT_EQ(stem_of(blanks_to("")), "");
}

TEST(CaseInput, ReadCaseFromTheWorkingDirectory) {
    {
        // Trailing blanks inside the quotes are no part of the path.
        workdir w(with_line(example_case_text(), 24, "1"));
        write_text(w.path / "empuxo.in", "'casos/caso.txt   '\n");
        write_text(w.path / "tabela_pq.txt", "p n a\n1.0E6 0.62 1.05E-6\n");
        // read_case takes no path and looks for empuxo.in and tabela_pq.txt in the current
        // directory, so this object must be alive during the call. It is declared after w and is
        // therefore destroyed before it.
        in_dir here(w.path);
        case_input c;
        const read_result r = read_case(c);
        ASSERT_TRUE(r.ok) << r.error;
        // The stored path is padded to the fixed width, so trailing blanks cannot be told from
        // padding and are dropped when the file is opened. Leading blanks are kept, as the last
        // row of the table below shows.
        EXPECT_EQ(c.arquivo_caso, blanks_to("casos/caso.txt   "));
        EXPECT_EQ(c.titulo, blanks_to("Motor exemplo KNSu"));
        EXPECT_EQ(c.tab_pq, 1);
        EXPECT_EQ(c.n_tab, std::vector<double>{0.62});
        EXPECT_EQ(c.a_tab, std::vector<double>{1.05E-6});
    }
    // The rows follow the order of the reads: pointer file, case file, checks on the title, then
    // the table. The title checks belong to read_case, since parse_case alone accepts a title with
    // a NUL byte.
    const struct {
        const char* name;
        std::string pointer;   // empty: no empuxo.in
        std::string case_text;
        bool table;
        std::string error;
    } cases[] = {
        {"no pointer file", "", example_case_text(), false, "empuxo.in: cannot open: No such file or directory"},
        {"no case file", "'casos/outro.txt'\n", example_case_text(), false,
         "casos/outro.txt: cannot open: No such file or directory"},
        // Refused before opening, on every system (the C runtime of Windows
        // would not open a folder at all).
        {"case path is a directory", "casos\n", example_case_text(), false, "casos: refused: a folder, not a regular file"},
        {"no table", "'casos/caso.txt'", with_line(example_case_text(), 24, "1"), false,
         "tabela_pq.txt: cannot open: No such file or directory"},
        {"table not read unless tab_pq is 1", "'casos/caso.txt'", with_line(example_case_text(), 24, "2"), false, ""},
        // The stem would lead out of ./output/.
        {"title with a slash", "'casos/caso.txt'", with_line(example_case_text(), 1, "'../fora'"), false,
         "casos/caso.txt: line 1: the title must not contain '/'"},
        {"title with a NUL byte", "'casos/caso.txt'", with_line(example_case_text(), 1, std::string("'a\0b'", 5)),
         false, "casos/caso.txt: line 1: the title must not contain a NUL byte"},
        {"error names the case file as written", "' casos/caso.txt'", example_case_text(), false,
         " casos/caso.txt: cannot open: No such file or directory"},
    };
    for (const auto& k : cases) {
        workdir w(k.case_text);
        // fs::remove does not fail when there is no such file, so this works whether or not w
        // already holds a pointer file.
        if (k.pointer.empty()) fs::remove(w.path / "empuxo.in");
        else write_text(w.path / "empuxo.in", k.pointer);
        in_dir here(w.path);
        case_input c;
        const read_result r = read_case(c);
        // One table serves both outcomes: a row without an error text expects success, and any
        // other row expects failure with exactly that text.
        EXPECT_EQ(r.ok, k.error.empty()) << k.name << ": " << r.error;
        EXPECT_EQ(r.error, k.error) << k.name;
    }
}

// The segment setting after the 26 values (line 27 of the example text): N
// equal segments and the gap between neighbours; a malformed one or a grain
// type whose end faces do not burn is an error naming the line.
TEST(CaseInput, SegmentSetting) {
    const std::string text = example_case_text();   // grain type 2
    const std::string tube6 = with_line(text, 6, "6");
    const struct {
        const char* name;
        std::string text;
        // Without the setting the grain counts as one segment with gap 0, the same result as
        // "+segments 1".
        int32_t segments;
        // In metres, and read with the same number forms as the case values, so 1.5D-3 gives
        // 0.0015. A gap of 0 is allowed, and the note after "::" is not counted as a further
        // value.
        double gap;
    } good[] = {
        {"no setting", tube6, 1, 0.0},
        {"N and gap", tube6 + "+segments 4 0.003\n", 4, 0.003},
        {"N alone", tube6 + "+segments 3\n", 3, 0.0},
        {"one segment", tube6 + "+segments 1\n", 1, 0.0},
        {"with a note", tube6 + "  +segments 2 1.5D-3 :: two pieces\n", 2, 1.5e-3},
        {"type 3", with_line(text, 6, "3") + "+segments 2 0\n", 2, 0.0},
        {"type 5", with_line(text, 6, "5") + "+segments 2\n", 2, 0.0},
        {"type 7", with_line(text, 6, "7") + "+segments 2\n", 2, 0.0},
        {"type 9", with_line(text, 6, "9") + "+segments 2\n", 2, 0.0},
    };
    for (const auto& k : good) {
        case_input c;
        const read_result r = parse(k.text, c);
        ASSERT_TRUE(r.ok) << k.name << ": " << r.error;
        EXPECT_EQ(c.segments, k.segments) << k.name;
        EXPECT_EQ(c.segment_gap, k.gap) << k.name;
    }

    const std::string at = "casos/caso.txt: line 27: ";
    // Completes "grain type N" in the expected error. The rows above accept the five types listed
    // here, and those below refuse 1, 2, 4, 8, 10 and 11, so a change to the set of end-burning
    // types affects this text and both tables.
    const std::string refused = " cannot be segmented; only the types whose end faces burn (3, 5, 6, 7, 9) can";
    // Wrong values are refused, not adjusted: 2.5 segments is not rounded to 2, and a gap of
    // -0.003 is not taken as 0. The error quotes the token as written. A missing value and a third
    // value share one message, which states what the setting takes.
    const struct {
        const char* name;
        std::string text;
        std::string error;
    } bad[] = {
        {"N = 0", tube6 + "+segments 0 0.003\n",
         at + "'+segments': the number of segments must be a whole number of at least 1, not '0'"},
        {"negative N", tube6 + "+segments -2\n",
         at + "'+segments': the number of segments must be a whole number of at least 1, not '-2'"},
        {"non-integer N", tube6 + "+segments 2.5 0.003\n",
         at + "'+segments': the number of segments must be a whole number of at least 1, not '2.5'"},
        {"negative gap", tube6 + "+segments 4 -0.003\n",
         at + "'+segments': the gap must be a number of metres, 0 or more, not '-0.003'"},
        {"gap not a number", tube6 + "+segments 4 3mm\n",
         at + "'+segments': the gap must be a number of metres, 0 or more, not '3mm'"},
        {"no value", tube6 + "+segments\n",
         at + "'+segments' takes the number of segments and, optionally, the gap between them (m)"},
        {"three values", tube6 + "+segments 4 0.003 1\n",
         at + "'+segments' takes the number of segments and, optionally, the gap between them (m)"},
        {"given twice", tube6 + "+segments 4\n+segments 4\n",
         "casos/caso.txt: line 28: '+segments' is given twice (first on line 27)"},
        {"type 2", text + "+segments 4 0.003\n", at + "'+segments': grain type 2" + refused},
        {"type 8", with_line(text, 6, "8") + "+segments 2\n", at + "'+segments': grain type 8" + refused},
        {"type 1", with_line(text, 6, "1") + "+segments 2\n", at + "'+segments': grain type 1" + refused},
        {"type 4", with_line(text, 6, "4") + "+segments 2\n", at + "'+segments': grain type 4" + refused},
        {"type 10", with_line(text, 6, "10") + "+segments 2\n", at + "'+segments': grain type 10" + refused},
        {"type 11", with_line(text, 6, "11") + "+segments 2\n", at + "'+segments': grain type 11" + refused},
    };
    for (const auto& k : bad) {
        case_input c;
        const read_result r = parse(k.text, c);
        EXPECT_FALSE(r.ok) << k.name;
        EXPECT_EQ(r.error, k.error) << k.name;
    }
}
