#include "input/case_numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace {

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

// Optional sign, digits with an optional point (at least one digit in all),
// optional exponent: E, e, D or d, optional sign, at least one digit.
bool is_real_syntax(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i == s.size()) return true;
    if (s[i] != 'E' && s[i] != 'e' && s[i] != 'D' && s[i] != 'd') return false;
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
    return exp_digits > 0 && i == s.size();
}

// The decimal exponent of the first significant digit of a real in the
// checked syntax, or 0 when every digit is 0 (a value beyond the double range
// is far from 0 either way).
long decimal_magnitude(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    long position = 0;   // decimal exponent of the digit at i: counted from the point
    long integer_digits = 0;
    for (std::size_t k = i; k < s.size() && is_digit(s[k]); ++k) ++integer_digits;
    position = integer_digits - 1;
    long lead = 0;
    bool seen = false;
    for (; i < s.size() && s[i] != 'E' && s[i] != 'e'; ++i) {
        if (s[i] == '.') continue;
        if (s[i] != '0') {
            lead = position;
            seen = true;
            break;
        }
        --position;
    }
    if (!seen) return 0;
    while (i < s.size() && s[i] != 'E' && s[i] != 'e') ++i;
    long e = 0;
    if (i < s.size()) {
        ++i;
        bool neg = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
        for (; i < s.size(); ++i) e = std::min(e * 10 + (s[i] - '0'), 1000000000L);
        if (neg) e = -e;
    }
    return e + lead;
}

}  // namespace

bool is_whole_number(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (!is_digit(s[i])) return false;
    return true;
}

bool parse_real(std::string_view token, double& v) {
    if (!is_real_syntax(token)) return false;
    // from_chars rounds correctly on every platform and ignores the locale; it
    // takes no '+' and no D exponent.
    std::string s(token[0] == '+' ? token.substr(1) : token);
    for (char& ch : s)
        if (ch == 'D' || ch == 'd') ch = 'E';
    const bool negative = !s.empty() && s[0] == '-';
    double value = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond the range of a double: an infinity when the magnitude is too
        // large, a zero when it is too small, with the sign as written.
        value = decimal_magnitude(s) > 0 ? HUGE_VAL : 0.0;
        if (negative) value = -value;
    }
    v = value;
    return true;
}

bool parse_integer(std::string_view token, int32_t& v) {
    if (!is_whole_number(token)) return false;
    std::size_t i = 0;
    const bool negative = token[0] == '-';
    if (token[0] == '+' || token[0] == '-') ++i;
    const int64_t limit = negative ? int64_t(2147483648) : int64_t(2147483647);
    int64_t value = 0;
    for (; i < token.size(); ++i) {
        value = value * 10 + (token[i] - '0');
        if (value > limit) return false;
    }
    v = static_cast<int32_t>(negative ? -value : value);
    return true;
}
