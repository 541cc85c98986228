// The pieces the readers of the input files build their one-line errors and
// warnings from: a failed read_result, a piece of the input as an error shows
// it, and a value read as a message gives it back.
//
//     return failure(at + "'" + shown(word) + "' is not a number");
#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "input/read_result.h"

namespace reader_text {

inline read_result failure(std::string message) {
    read_result r;
    r.ok = false;
    r.error = std::move(message);
    return r;
}

// A piece of input inside an error line: control bytes become '?' so the
// message stays one printable line, and a piece longer than `most` bytes is
// shortened to them and "...".
inline std::string shown(std::string_view s, std::size_t most = 40) {
    std::string out;
    for (std::size_t i = 0; i < s.size() && i < most; ++i) {
        const unsigned char ch = static_cast<unsigned char>(s[i]);
        out += (ch < 0x20 || ch == 0x7F) ? '?' : s[i];
    }
    if (s.size() > most) out += "...";
    return out;
}

// A value read from the input, in the shortest text that reads back to the
// same double.
inline std::string number(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace reader_text
