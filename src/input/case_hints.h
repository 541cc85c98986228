// Hints about slips in the layout of a case file, which the reader adds to
// its warnings or its error line:
//   - a value line missing or given twice: every later value is shifted, and
//     the reading fails (or reads wrong values) far below the slip;
//   - a setting name mistyped, or written without its '+';
//   - a title written without quotes, of which only the first word is taken.
// Also the pieces of the layout that the reader, the strict check and the
// value-token replacement share: the value lines' names, the lines, where a
// bare value ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The name of value line `line` (1 to 26; "" otherwise), as the messages
// give it: the name of its row in the case vocabulary (model/case_vocabulary.h).
const char* value_field_name(int line);

// The lines of a case text without a UTF-8 byte-order mark, each without its
// line end (one '\r' before the '\n' dropped).
std::vector<std::string_view> case_text_lines(std::string_view text);

// Where a value written without quotes ends: at a blank, a comma or a slash
// (or the end of its line).
inline bool ends_bare_value(char ch) { return ch == ' ' || ch == '\t' || ch == ',' || ch == '/'; }

// "did you mean `+segments`?" for an unknown setting `name` (without its '+')
// within two edits of a known one, or differing from it only in the case of
// its letters; empty otherwise.
std::string setting_suggestion(std::string_view name);

// The known setting whose name is `word` in any case of its letters, or
// nullptr: a note line starting with it was most likely meant as a setting.
const char* setting_named(std::string_view word);

// Where the value lines of `case_text` seem to be shifted, told by two
// signals: the count of the lines that hold more than blanks before the
// first '+' line or the end ("found 25 value lines of 26"), and the comments
// after " :: " that carry a field's usual name or description ("line 14
// holds the comment of `Patm`: the line of `n` may be missing above it").
// The first value line whose comment names another field than the one read
// from it is the place of the slip: a later field means lines missing above
// it, an earlier one a line too many. Empty when neither signal shows a shift.
// With `comments_only` the count is left out (for a case that was read: lines
// after the values may be notes).
std::string shifted_lines_hint(std::string_view case_text, bool comments_only = false);

// The comment field (1 to 26) that the comment of a value line names, 0 when
// it names none; `line` is the whole line.
int field_of_comment(std::string_view line);

// A warning text for an unquoted title that is more than one word: what was
// taken as the title and how to quote the whole; empty otherwise. `line` is
// the title's line.
std::string unquoted_title_warning(std::string_view line);
