/*
 * Converts text between UTF-8 and ISO-8859-1 and writes to standard output. Both conversions
 * return new strings and accept malformed bytes without failing; console_line writes its bytes
 * unconverted, so the caller picks the encoding.
 */
#include "report/console.h"

#include <cstdio>
#include <string>

std::string utf8_of_latin1(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    for (const char ch : s) {
        const unsigned char u = static_cast<unsigned char>(ch);
        if (u < 0x80) {
            out += ch;
        } else {
            // The top two bits go into the lead byte, the low six into the second: 0xE3 becomes
            // 0xC3 0xA3.
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

std::string latin1(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else if ((b & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            const unsigned cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            out.push_back(cp <= 0xFF ? static_cast<char>(cp) : '?');
            ++i;
        } else {
            // Longer sequences lie beyond U+00FF.
            while (i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) ++i;
            // One '?' replaces the whole sequence, since its continuation bytes were skipped
            // above.
            out.push_back('?');
        }
    }
    return out;
}

void console_line(std::string_view text) {
    std::fputc(' ', stdout);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

bool standard_output_ok() {
    // Buffered text may fail only when flushed, so the flush comes before ferror is read.
    const bool flushed = std::fflush(stdout) == 0;
    return flushed && std::ferror(stdout) == 0;
}

