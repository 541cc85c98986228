// Number-to-text forms of the outputs. Every form is the correctly rounded
// decimal text of the double (std::to_chars, or for the E form a short exact
// path that gives the same digits), built in a stack buffer and adjusted to
// the program's layout: no streams, no locale, no printf (a row of the
// results table holds 17 E-form fields).
#include "report/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

constexpr const char nan_text[] = "NaN";
constexpr const char inf_text[] = "-Infinity";   // "+" form is inf_text + 1

// `len` characters of `text` right-aligned over the `w` characters at `at`
// (w > 0), which it all writes, or w asterisks when they do not fit.
inline void write_aligned(char* at, const char* text, std::size_t len, int w) {
    const auto width = static_cast<std::size_t>(w);
    if (len > width) {
        std::memset(at, '*', width);
        return;
    }
    std::memset(at, ' ', width - len);
    std::memcpy(at + width - len, text, len);
}

// NaN and the infinities in their words over the `w` characters at `at`;
// true when `v` was one of them.
inline bool write_special(char* at, double v, int w) {
    if (std::isnan(v)) {
        write_aligned(at, nan_text, 3, w);
        return true;
    }
    if (std::isinf(v)) {
        if (v < 0) write_aligned(at, inf_text, 9, w);
        else write_aligned(at, inf_text + 1, 8, w);
        return true;
    }
    return false;
}

// `w` more characters at the end of `out` (w > 0), for a writer to fill; where they start.
inline char* grow(std::string& out, int w) {
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(w));
    return &out[at];
}

constexpr double pow10_table[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Fast rounding of a positive finite `a` to `p` significant digits (1 to 15):
// the digits as one integer and the decimal exponent of the first digit.
// a * 10^k with |k| <= 22 is one correctly rounded operation (10^k is exact),
// so the scaled value m lies within 2^-53 m of the exact one; when m is that
// close to a rounding boundary between two integers the exact value could
// lie on either side, and the caller takes the exact path instead (that
// includes the true ties, which stay with std::to_chars). False also when
// the scale would leave the exact powers of ten.
inline bool round_digits(double a, int p, uint64_t& digits, int& e) {
    uint64_t bits = 0;
    std::memcpy(&bits, &a, sizeof bits);
    const int be = static_cast<int>(bits >> 52) - 1023;   // a in [2^be, 2^(be+1))
    if (be < -1000) return false;                           // zero or subnormal
    // floor(be log10 2), by the integer ratio 78913 / 2^18 (exact for the
    // binary exponents of doubles); floor(log10 a) is this or one more.
    e = (be * 78913) >> 18;
    const double lo = pow10_table[p - 1];
    const double hi = pow10_table[p];
    for (int tries = 0; tries < 3; ++tries) {
        const int k = p - 1 - e;
        if (k < -22 || k > 22) return false;
        const double m = k >= 0 ? a * pow10_table[k] : a / pow10_table[-k];
        if (m >= hi) {
            ++e;
            continue;
        }
        if (m < lo) {
            --e;
            continue;
        }
        const auto whole = static_cast<uint64_t>(m);         // m < 10^15: exact
        const double frac = m - static_cast<double>(whole);  // exact
        if (std::fabs(frac - 0.5) <= m * 0x1p-51) return false;
        uint64_t r = whole + (frac > 0.5 ? 1 : 0);
        if (r == static_cast<uint64_t>(hi)) {   // 9.99995 -> 10.0000: one digit more
            r = static_cast<uint64_t>(lo);
            ++e;
        }
        digits = r;
        return true;
    }
    return false;
}

// Exponent in the program's style at `p`: E±XX, or ±XXX from 100 on.
inline char* put_exponent(char* p, int e) {
    const char sign = e < 0 ? '-' : '+';
    const int m = e < 0 ? -e : e;
    if (m < 100) {
        p[0] = 'E';
        p[1] = sign;
        p[2] = static_cast<char>('0' + m / 10);
        p[3] = static_cast<char>('0' + m % 10);
        return p + 4;
    }
    p[0] = sign;
    p[1] = static_cast<char>('0' + m / 100);
    p[2] = static_cast<char>('0' + m / 10 % 10);
    p[3] = static_cast<char>('0' + m % 10);
    return p + 4;
}

// Scientific text of a finite value with d decimals in the program's
// exponent style, into buf; returns its length or 0 when it does not fit.
// Always inlined: the row writer's fields are all E 15.4, and the fast path
// with d known is about a third shorter than the general one.
[[gnu::always_inline]] inline std::size_t e_text(char* buf, std::size_t cap, double v, int d) {
    if (v == 0 && d <= 60) {
        // 0.000...E+00, with the sign of a negative zero as printf shows it.
        char* p = buf;
        if (std::signbit(v)) *p++ = '-';
        *p++ = '0';
        if (d > 0) {
            *p++ = '.';
            std::memset(p, '0', static_cast<std::size_t>(d));
            p += d;
        }
        return static_cast<std::size_t>(put_exponent(p, 0) - buf);
    }
    if (d <= 14) {
        uint64_t digits = 0;
        int e = 0;
        if (round_digits(std::fabs(v), d + 1, digits, e)) {
            char* p = buf;
            if (v < 0) *p++ = '-';
            // d + 1 digits, the point after the first.
            char* last = p + d + (d > 0 ? 1 : 0);
            for (char* q = last; q > p; --q) {
                if (q == p + 1 && d > 0) {
                    *q = '.';
                    continue;
                }
                *q = static_cast<char>('0' + digits % 10);
                digits /= 10;
            }
            *p = static_cast<char>('0' + digits);
            return static_cast<std::size_t>(put_exponent(last + 1, e) - buf);
        }
    }
    // Exact path: std::to_chars writes [-]d.ddde±XX with at least two
    // exponent digits; a two-digit exponent becomes E±XX, a three-digit one
    // ±XXX without the E.
    const auto r = std::to_chars(buf, buf + cap, v, std::chars_format::scientific, d);
    if (r.ec != std::errc()) return 0;
    char* end = r.ptr;
    if (end[-4] == 'e') {
        end[-4] = 'E';
        return static_cast<std::size_t>(end - buf);
    }
    char* e = end - 5;
    e[0] = e[1];
    e[1] = e[2];
    e[2] = e[3];
    e[3] = e[4];
    return static_cast<std::size_t>(end - 1 - buf);
}

}  // namespace

char* write_e_form(char* at, double v, int w, int d) {
    if (!write_special(at, v, w)) {
        char buf[128];
        const std::size_t len = e_text(buf, sizeof buf, v, d < 0 ? 0 : d);
        if (len == 0) std::memset(at, '*', static_cast<std::size_t>(w));
        else write_aligned(at, buf, len, w);
    }
    return at + w;
}

void put_e_form(std::string& out, double v, int w, int d) {
    if (w > 0) write_e_form(grow(out, w), v, w, d);
}

void put_short_e(std::string& out, double v) {
    // d.dddE±d is exactly 8 characters. A sign (negative values, -0 and
    // -Infinity) or a second exponent digit makes the text too long, and the
    // field becomes 8 asterisks. +Infinity is 8 letters and fits.
    char* at = grow(out, 8);
    if (write_special(at, v, 8)) return;
    char buf[32];
    const std::size_t len = e_text(buf, sizeof buf, v, 3);
    // "d.dddE±0X" -> "d.dddE±X" when the exponent is a single digit.
    if (len == 9 && buf[0] != '-' && buf[5] == 'E' && buf[7] == '0') {
        buf[7] = buf[8];
        write_aligned(at, buf, 8, 8);
        return;
    }
    std::memset(at, '*', 8);
}

void put_fixed(std::string& out, double v, int w, int d) {
    if (w <= 0) return;
    char* at = grow(out, w);
    if (write_special(at, v, w)) return;
    if (d < 0) d = 0;
    // The widest finite double has 309 digits before the point.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, d);
    if (r.ec != std::errc()) std::memset(at, '*', static_cast<std::size_t>(w));
    else write_aligned(at, buf, static_cast<std::size_t>(r.ptr - buf), w);
}

char* write_integer(char* at, int64_t v, int w) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    write_aligned(at, buf, static_cast<std::size_t>(r.ptr - buf), w);
    return at + w;
}

void put_integer(std::string& out, int64_t v, int w) {
    if (w > 0) write_integer(grow(out, w), v, w);
}

void put_free(std::string& out, double v) {
    if (std::isnan(v)) {
        out += nan_text;
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? inf_text : inf_text + 1;
        return;
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void put_free(std::string& out, int64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

std::string e_form(double v, int w, int d) {
    std::string s;
    put_e_form(s, v, w, d);
    return s;
}

std::string fixed_form(double v, int w, int d) {
    std::string s;
    put_fixed(s, v, w, d);
    return s;
}

std::string integer_form(int64_t v, int w) {
    std::string s;
    put_integer(s, v, w);
    return s;
}

std::string free_form(double v) {
    std::string s;
    put_free(s, v);
    return s;
}
