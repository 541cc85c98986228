// The lines of a text as every reader takes them: "\n" and "\r\n" endings,
// empty lines kept, no line after a final ending.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "input/text_lines.h"

namespace {

TEST(TextLines, EndingsAndEmptyLines) {
    using lines = std::vector<std::string_view>;
    const struct {
        std::string text;
        lines want;
    } cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\n\n\nb\n", {"a", "", "", "b"}},
        {"\r\n\r\n", {"", ""}},
        {"a\r", {"a"}},                 // a last line's '\r' is its ending too
        {"a\rb\n", {"a\rb"}},           // a '\r' inside a line stays
        {"a\r\r\n", {"a\r"}},           // one '\r' before the '\n' goes
        {std::string("a\0b\n", 4), {std::string_view("a\0b", 3)}},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(text_lines(k.text), k.want) << "'" << k.text << "'";
        lines one_by_one;
        std::size_t at = 0;
        std::string_view line;
        while (next_line(k.text, at, line)) one_by_one.push_back(line);
        EXPECT_EQ(one_by_one, k.want) << "'" << k.text << "'";
        EXPECT_FALSE(next_line(k.text, at, line));   // the end stays the end
    }
}

}  // namespace
