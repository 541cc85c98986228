// A case keeps its values, its settings and its bytes through every form the
// tools write it in: read, written as case text (the studio's file), read
// again, written as JSON (the page's object), read again. Run on the
// bundled cases, the tests' cases and a case with every setting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/case_reader.h"
#include "model/case_vocabulary.h"
#include "studio/case_json.h"
#include "studio/case_text.h"
#include "support/same_bits.h"
#include "support/test_support.h"

namespace {

// Every value and every setting part of the vocabulary, bit for bit.
void expect_same_case(const case_input& a, const case_input& b) {
    EXPECT_EQ(stem_of(a.titulo), stem_of(b.titulo));
    for (const case_value& v : case_values()) {
        if (v.type != value_type::text) {
            EXPECT_TRUE(same_bits(value_of(v, a), value_of(v, b))) << v.name;
        }
    }
    for (const case_setting& st : case_settings())
        for (std::size_t k = 0; k < st.parts.size(); ++k) {
            const part_value x = get_part(a, st.id, k), y = get_part(b, st.id, k);
            EXPECT_TRUE(same_bits(x.number, y.number) && x.text == y.text && x.on == y.on) << st.parts[k].key;
        }
}

case_input parsed(const std::string& text) {
    case_input c;
    const read_result r = parse_case(text, "caso.txt", c);
    EXPECT_TRUE(r.ok) << r.error;
    return c;
}

std::string edited(const std::string& base, const case_input& c) {
    std::string out, error;
    EXPECT_TRUE(edited_case_text(base, c, out, error)) << error;
    return out;
}

void round_trip(const std::string& text) {
    const case_input c1 = parsed(text);
    // Written back onto its own file, an unchanged case keeps every byte.
    EXPECT_EQ(edited(text, c1), text);
    // Written as case text onto another file (the example's comments), read again.
    const case_input c2 = parsed(edited(example_case_text(), c1));
    expect_same_case(c1, c2);
    // As JSON text and back, read into a fresh case.
    const std::string json_text = case_to_json(c2).dump();
    case_input c3;
    std::string error;
    ASSERT_TRUE(case_from_json(nlohmann::json::parse(json_text), c3, error)) << error;
    expect_same_case(c2, c3);
    EXPECT_EQ(case_to_json(c3).dump(), json_text);
    // And onto its own file once more: the same bytes.
    EXPECT_EQ(edited(text, c3), text);
}

std::vector<fs::path> bundled_cases() {
    std::vector<fs::path> out;
    const fs::path root(QUEIMA_SOURCE_DIR);
    for (const char* dir : {"examples", "tests/golden", "tests/windows/cases"})
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / dir)) {
            const fs::path& p = e.path();
            if (p.extension() != ".txt") continue;
            if (p.parent_path().filename() == "casos" || p.filename() == "caso.txt") out.push_back(p);
        }
    return out;
}

}  // namespace

TEST(CaseRoundTrip, BundledAndTestCases) {
    const std::vector<fs::path> cases = bundled_cases();
    EXPECT_GE(cases.size(), 10u);
    for (const fs::path& p : cases) {
        SCOPED_TRACE(p.string());
        round_trip(read_bytes(p));
    }
}

TEST(CaseRoundTrip, ACaseWithEverySetting) {
    const std::string every = example_with({{6, "3"}, {26, "2 0.02"}})
                              + "+solver relaxed\n+segments 3 0.002\n+condensed flowing\n"
                                "+propellant 'propellants/meu KNSB.txt'\n+strict\n"
                                "+grain_temperature -20 20 0.002\n+divergence 15\n+throat_erosion 2e-05 5e+06\n"
                                "+stations 4\n+ignition 0.05 20 0.002\n+erosive 5e-06 40\n+casing_rating 80 2\n";
    const case_input c = parsed(every);
    for (const case_setting& st : case_settings()) EXPECT_FALSE(setting_is_default(c, st.id)) << st.name;
    round_trip(every);
    // With CR LF line ends and a byte-order mark too.
    std::string crlf = "\xEF\xBB\xBF";
    for (const char ch : every) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    round_trip(crlf);
}
