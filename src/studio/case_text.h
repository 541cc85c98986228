// Case files written by the studio. An edited case keeps every byte of the
// file it was opened from except the value tokens that changed (the rule of
// replace_value_tokens, input/case_tokens.h, which changes them; the title
// is replaced here); a new case takes the comments of the bundled example. Settings ("+name values" lines
// after the 26 values) that changed have their values replaced, or their
// line added at the end ("+strict" off removes its line).
//
//     std::string text;
//     if (!edited_case_text(base_text, edited, text, error)) ...;   // then read_case_text(text, ...)
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "model/case_input.h"

// The names of the 26 value lines and of the exit diameter, as the form and
// the reader's messages call them: [0] "titulo", [1] "Dt" ... [24] "prop",
// [25] "expansion", [26] "Ds".
const std::array<const char*, 27>& value_names();

// The field that the value on file line `line` of `text` is (value_names;
// "expansion" for line 26's mode), or empty when no value is on that line.
std::string value_on_line(std::string_view text, std::size_t line);

// Token texts in the case syntax: a real in the shortest form that reads
// back to the same double ("NaN", "Infinity" for the special values, which
// the reader refuses with its own message), an integer, a title between
// apostrophes (an apostrophe inside doubled).
std::string real_token(double v);
std::string integer_token(int64_t v);
std::string title_token(std::string_view stem);

// `base_text` (a case file) with the values of `edited` in place of its own
// where they differ. False, with `error`, when the base does not hold its
// 26 values.
bool edited_case_text(std::string_view base_text, const case_input& edited, std::string& out, std::string& error);

// Why a name cannot be the file name of a case in casos/: empty, ".", "..",
// starting with a dot, or refused as a title is (a '/', a NUL byte, a name
// the system refuses); also a '\\', a control character or more than 128
// bytes. Empty when it can. `.txt` is added to a name without it by the caller.
std::string case_name_refusal(std::string_view name);
