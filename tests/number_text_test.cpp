// The number forms of the results table and the summary report, each against
// literal texts worked out by hand from the layout rules (the exact binary
// value of a decimal literal decides some roundings; those are noted).
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <limits>
#include <random>

#include "report/number_text.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan_v = std::numeric_limits<double>::quiet_NaN();

struct e_case {
    double v;
    int w, d;
    const char* text;
};

}  // namespace

TEST(NumberText, EFormEveryBranch) {
    const e_case cases[] = {
        // E 15.4: positive values have five leading blanks, negative four.
        {0.0, 15, 4, "     0.0000E+00"},
        {-0.0, 15, 4, "    -0.0000E+00"},   // the sign bit shows, as printf shows it
        {1234.56, 15, 4, "     1.2346E+03"},
        {-0.4, 15, 4, "    -4.0000E-01"},
        {1.0e-5, 15, 4, "     1.0000E-05"},
        {1.23456e-7, 15, 4, "     1.2346E-07"},
        // 9.99995 is stored as 9.99995000000000001...: rounds up and carries
        // into the exponent; 99999.6 likewise carries from E+04 to E+05.
        {9.99995, 15, 4, "     1.0000E+01"},
        {99999.6, 15, 4, "     1.0000E+05"},
        {9.99994, 15, 4, "     9.9999E+00"},
        // Exponents of three digits lose the letter E, keep sign and width.
        {1.0e100, 15, 4, "     1.0000+100"},
        {1.0e-100, 15, 4, "     1.0000-100"},
        {-1.5e-200, 15, 4, "    -1.5000-200"},
        {1.7976931348623157e308, 15, 4, "     1.7977+308"},
        {4.9406564584124654e-324, 15, 4, "     4.9407-324"},   // smallest subnormal
        {9.99e99, 15, 4, "     9.9900E+99"},
        {9.99999e99, 15, 4, "     1.0000+100"},   // carry from two to three exponent digits
        {nan_v, 15, 4, "            NaN"},
        {-nan_v, 15, 4, "            NaN"},
        {inf, 15, 4, "       Infinity"},
        {-inf, 15, 4, "      -Infinity"},
        // E 10.3: one blank before a positive value, none before a negative one.
        {0.008, 10, 3, " 8.000E-03"},
        {0.0, 10, 3, " 0.000E+00"},
        {-101325.0, 10, 3, "-1.013E+05"},
        {9.9996, 10, 3, " 1.000E+01"},
        {1.0e100, 10, 3, " 1.000+100"},
        {-1.0e-100, 10, 3, "-1.000-100"},
        {nan_v, 10, 3, "       NaN"},
        {-inf, 10, 3, " -Infinity"},
        // E 22.15: all 16 significant digits of the double.
        {0.1, 22, 15, " 1.000000000000000E-01"},
        {1.0 / 3.0, 22, 15, " 3.333333333333333E-01"},
        {-2.5e-300, 22, 15, "-2.500000000000000-300"},
        {1.0, 22, 15, " 1.000000000000000E+00"},
        // A text wider than its field: all asterisks.
        {1.5, 8, 3, "********"},
        {-1.0e100, 9, 3, "*********"},
        {-inf, 8, 3, "********"},
    };
    for (const e_case& c : cases) {
        EXPECT_EQ(e_form(c.v, c.w, c.d), c.text) << "value " << c.v << " as E " << c.w << "." << c.d;
    }
}

namespace {

// The C library's correctly rounded %.*e text in the program's exponent
// style, right-aligned in w: the reference for the digits.
std::string printf_e_form(double v, int w, int d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", d, v);
    std::string t(buf);
    const std::size_t at = t.find('e');
    const int e = std::atoi(t.c_str() + at + 1);
    const int m = e < 0 ? -e : e;
    std::snprintf(buf, sizeof buf, m < 100 ? "E%c%02d" : "%c%03d", e < 0 ? '-' : '+', m);
    t = t.substr(0, at) + buf;
    return std::string(static_cast<std::size_t>(w) - t.size(), ' ') + t;
}

}  // namespace

// The digits must be the correctly rounded ones over the whole range, also
// for values next to a rounding boundary (a fast scaled rounding that
// misjudges them would be off by one in the last digit).
TEST(NumberText, EFormDigitsAgreeWithCorrectlyRoundedPrintf) {
    std::mt19937_64 rng(20240611);
    std::uniform_int_distribution<uint64_t> any_bits;
    std::uniform_int_distribution<int> digits(10000, 99999);
    std::uniform_int_distribution<int> scale(-30, 30);
    const int forms[][2] = {{15, 4}, {10, 3}, {22, 15}};
    for (int n = 0; n < 200000; ++n) {
        double v = 0;
        if (n % 2 == 0) {
            // Any finite double, subnormals included.
            const uint64_t bits = any_bits(rng);
            std::memcpy(&v, &bits, sizeof v);
            if (!std::isfinite(v)) continue;
        } else {
            // Just beside a halfway point of 5 or 4 significant digits:
            // ddddd.5 or dddd.5 scaled by a power of ten.
            v = (digits(rng) + 0.5) * std::pow(10.0, scale(rng));
            if (n % 4 == 1) v = -v;
        }
        for (const auto& f : forms) {
            ASSERT_EQ(e_form(v, f[0], f[1]), printf_e_form(v, f[0], f[1])) << "%.17g of " << v;
        }
    }
}

TEST(NumberText, EFormAppendsToExistingText) {
    // The fields of a row are appended one after the other.
    std::string s = "ab";
    put_e_form(s, 2.0, 15, 4);
    put_e_form(s, -2.0, 15, 4);
    EXPECT_EQ(s, "ab     2.0000E+00    -2.0000E+00");
}

// The row writer puts each field in its place in a line sized once: exactly
// w characters, the text of the appending form, the neighbours untouched.
TEST(NumberText, WrittenInPlaceIsTheAppendedText) {
    const double values[] = {0.0, -0.0, 2.0, -1234.56, 9.99995, 1e-300, 4.9e-324, 1e300,
                             nan_v, inf, -inf, 0.1, -0.4};
    const int forms[][2] = {{15, 4}, {10, 3}, {22, 15}, {8, 4}, {2, 4}, {1, 0}};
    for (const double v : values) {
        for (const auto& f : forms) {
            char line[40];
            std::memset(line, '#', sizeof line);
            char* end = write_e_form(line + 4, v, f[0], f[1]);
            ASSERT_EQ(end, line + 4 + f[0]);
            EXPECT_EQ(std::string(line + 4, end), e_form(v, f[0], f[1])) << v << " " << f[0] << "." << f[1];
            EXPECT_EQ(std::string(line, 4), "####");
            EXPECT_EQ(std::string(end, line + sizeof line), std::string(line + sizeof line - end, '#'));
        }
    }
    const int64_t integers[] = {0, 7, -7, 1234567, 12345678, 123456789, -1234567};
    for (const int64_t k : integers) {
        char line[16];
        std::memset(line, '#', sizeof line);
        char* end = write_integer(line + 2, k, 8);
        ASSERT_EQ(end, line + 10);
        EXPECT_EQ(std::string(line + 2, end), integer_form(k, 8)) << k;
        EXPECT_EQ(std::string(line, 2) + std::string(end, line + sizeof line), "########");
    }
}

TEST(NumberText, ShortEForm) {
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {0.02, "2.000E-2"},
        {0.0, "0.000E+0"},
        {1.0e-9, "1.000E-9"},
        {9.9994e9, "9.999E+9"},
        {1.0e-10, "********"},    // exponent of two digits
        {1.0e10, "********"},
        {9.9996e9, "********"},   // rounds to 1.000E+10
        {-0.02, "********"},      // negative
        {-0.0, "********"},       // a sign does not fit either
        {1.0e100, "********"},
        {nan_v, "     NaN"},
        {inf, "Infinity"},        // exactly 8 letters
        {-inf, "********"},       // negative
    };
    for (const auto& c : cases) {
        std::string s;
        put_short_e(s, c.v);
        EXPECT_EQ(s, c.text) << "value " << c.v;
    }
}

TEST(NumberText, FixedForm) {
    const e_case cases[] = {
        {0.5, 15, 4, "         0.5000"},
        {1234.56789, 15, 4, "      1234.5679"},
        {0.0, 15, 4, "         0.0000"},
        // Negative values keep their sign even when they round to zero.
        {-0.00001, 15, 4, "        -0.0000"},
        {-0.0, 15, 4, "        -0.0000"},
        {-3.25, 15, 4, "        -3.2500"},
        {9999999999.0, 15, 4, "9999999999.0000"},     // exactly 15 wide
        {-9999999999.0, 15, 4, "***************"},    // 16 wide
        {1.0e10, 15, 4, "***************"},
        {9999999999.99996, 15, 4, "***************"}, // rounds up to 11 integer digits
        {1.0e300, 15, 4, "***************"},
        {nan_v, 15, 4, "            NaN"},
        {inf, 15, 4, "       Infinity"},
        {-inf, 15, 4, "      -Infinity"},
        {inf, 7, 2, "*******"},
        // 15.2 of the class line.
        {2.0, 15, 2, "           2.00"},
        {0.004, 15, 2, "           0.00"},
        {2.675, 15, 2, "           2.67"},   // 2.675 is stored as 2.67499999...
        {2000.0, 15, 2, "        2000.00"},
        // 13.4 of the animation script.
        {-0.001, 13, 4, "      -0.0010"},
    };
    for (const e_case& c : cases) {
        EXPECT_EQ(fixed_form(c.v, c.w, c.d), c.text) << "value " << c.v << " as F " << c.w << "." << c.d;
    }
}

TEST(NumberText, IntegerForm) {
    const struct {
        int64_t v;
        int w;
        const char* text;
    } cases[] = {
        {1, 8, "       1"},
        {-5, 8, "      -5"},
        {99999999, 8, "99999999"},
        {100000000, 8, "********"},
        {-9999999, 8, "-9999999"},
        {-10000000, 8, "********"},
        {0, 10, "         0"},
        {2147483647, 10, "2147483647"},
        {-2147483647 - 1, 10, "**********"},
        {std::numeric_limits<int64_t>::min(), 10, "**********"},
        {2, 1, "2"},
        {10, 1, "*"},
        {-1, 1, "*"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(integer_form(c.v, c.w), c.text) << "value " << c.v << " as I " << c.w;
    }
}

TEST(NumberText, FreeFormIsShortestAndReadsBack) {
    EXPECT_EQ(free_form(0.1), "0.1");
    EXPECT_EQ(free_form(0.2), "0.2");
    EXPECT_EQ(free_form(-0.00375), "-0.00375");
    EXPECT_EQ(free_form(1.0e-5), "1e-05");
    EXPECT_EQ(free_form(0.0), "0");
    EXPECT_EQ(free_form(nan_v), "NaN");
    EXPECT_EQ(free_form(inf), "Infinity");
    EXPECT_EQ(free_form(-inf), "-Infinity");
    std::string s;
    put_free(s, int64_t{-42});
    put_free(s, int64_t{7});
    EXPECT_EQ(s, "-427");

    // Values with 17 significant digits survive the text unchanged.
    for (const double v : {1.0 / 3.0, 0.1 + 0.2, 2.0 / 3.0 * 1e-200, 4.9406564584124654e-324, 1.7976931348623157e308}) {
        const std::string t = free_form(v);
        EXPECT_EQ(std::strtod(t.c_str(), nullptr), v) << t;
    }
}
