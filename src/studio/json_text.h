// The JSON texts the studio writes (its answers, the data of the HTML report),
// made by hand so that the report needs no library: numbers in their shortest
// form that reads back to the same double, and NaN and the infinities, which
// JSON has no number for, as the strings "NaN", "Infinity" and "-Infinity"
// (never null). Strings are UTF-8; '<' and '>' are escaped, so that a text can
// stand inside an HTML script element.
#pragma once

#include <string>
#include <string_view>

#include "report/console.h"

void put_json_number(std::string& out, double v);
void put_json_string(std::string& out, std::string_view utf8);

// The program's ISO-8859-1 text as UTF-8: utf8_of_latin1 (report/console.h).
// The same for a text that already holds some UTF-8 (the summary report's
// headings): a two-byte UTF-8 sequence is kept, every other byte converted.
std::string utf8_of_mixed(std::string_view text);
// UTF-8 as ISO-8859-1; false when the text is not UTF-8 or holds a character
// beyond U+00FF.
bool latin1_of_utf8(std::string_view utf8, std::string& out);
