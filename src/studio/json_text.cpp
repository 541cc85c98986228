#include "studio/json_text.h"

#include <charconv>
#include <cmath>

void put_json_number(std::string& out, double v) {
    if (std::isnan(v)) {
        out += "\"NaN\"";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "\"-Infinity\"" : "\"Infinity\"";
        return;
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void put_json_string(std::string& out, std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : s) {
        const unsigned char u = static_cast<unsigned char>(ch);
        switch (ch) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20 || ch == '<' || ch == '>' || ch == '&') {
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 15];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

std::string utf8_of_mixed(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char u = static_cast<unsigned char>(s[i]);
        if (u >= 0xC2 && u <= 0xDF && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
            out += s[i];
            out += s[i + 1];
            ++i;
        } else if (u < 0x80) {
            out += s[i];
        } else {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

bool latin1_of_utf8(std::string_view s, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char u = static_cast<unsigned char>(s[i]);
        if (u < 0x80) {
            out += s[i];
            continue;
        }
        // Two-byte sequences C2 80 .. C3 BF are U+0080 .. U+00FF.
        if ((u == 0xC2 || u == 0xC3) && i + 1 < s.size()) {
            const unsigned char v = static_cast<unsigned char>(s[i + 1]);
            if ((v & 0xC0) == 0x80) {
                out += static_cast<char>(((u & 0x03) << 6) | (v & 0x3F));
                ++i;
                continue;
            }
        }
        return false;
    }
    return true;
}
