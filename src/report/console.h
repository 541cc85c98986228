// Console progress lines. A plain line is one blank followed by the text.
#pragma once

#include <string>
#include <string_view>

// UTF-8 text of the source turned into the single-byte ISO-8859-1 bytes that
// the console and the output files carry (characters beyond U+00FF become '?').
std::string latin1(std::string_view utf8);

// The other way: ISO-8859-1 bytes as UTF-8 (every byte is one character).
std::string utf8_of_latin1(std::string_view latin1_text);

// " " + text + newline on standard output.
void console_line(std::string_view text);

// Flushes standard output: false when any write to it failed (a full disk,
// a closed pipe). Every program asks this at exit, as command-line tools do.
bool standard_output_ok();
