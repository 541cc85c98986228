// The lines of a text as the readers and the tools take them, and the blanks
// between their words. Lines: without their
// endings ("\n" or "\r\n"), empty lines kept; a final line ending opens no
// further line, and a last line without one is a line all the same.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// The line that starts at `at` into `line`, and `at` past its ending; false
// when `at` is at the end of the text. A reader that goes line by line over
// a large file keeps no list of lines:
//
//     std::size_t at = 0;
//     std::string_view line;
//     while (next_line(text, at, line)) { ... }
bool next_line(std::string_view text, std::size_t& at, std::string_view& line);

// Every line of `text`, as views into it (which must outlive them).
std::vector<std::string_view> text_lines(std::string_view text);

// A blank between the words of a line: a space or a tab, the two the
// readers of every input file skip.
inline bool is_blank(char ch) { return ch == ' ' || ch == '\t'; }
