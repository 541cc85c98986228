// The case vocabulary against the reader: every row of the value and the
// settings tables is what the reader fills, the comment column is the
// bundled example's own text, and the plausible ranges give the unit-slip
// warnings, counted on the reader's result.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "input/case_hints.h"
#include "input/case_reader.h"
#include "input/case_warnings.h"
#include "model/case_vocabulary.h"
#include "physics/propellant.h"
#include "support/same_bits.h"
#include "support/test_support.h"

namespace {

case_input read_ok(const std::string& text, read_result* out = nullptr) {
    case_input c;
    const read_result r = parse_case(text, "caso.txt", c);
    EXPECT_TRUE(r.ok) << r.error;
    if (out != nullptr) *out = r;
    return c;
}

// A value of each row that no example line holds, so that the row it lands
// in shows which field the reader filled (exact in decimal and binary).
double marker(const case_value& v) { return v.type == value_type::integer ? 40 + v.line : v.line + 0.25; }

}  // namespace

// Each value line read alone with a marker: the row of that line, and no
// other, takes it; the name the reader's messages give the line is the row's.
TEST(CaseVocabulary, EveryValueRowIsTheFieldTheReaderFills) {
    const case_input base = read_ok(example_case_text());
    ASSERT_EQ(case_values().size(), case_value_count);
    for (const case_value& v : case_values()) {
        SCOPED_TRACE(v.name);
        if (v.type == value_type::text) {
            const case_input c = read_ok(with_line(example_case_text(), v.line, "'Marcador'"));
            EXPECT_EQ(stem_of(c.*v.text), "Marcador");
            continue;
        }
        const double m = marker(v);
        char token[32];
        std::snprintf(token, sizeof token, v.type == value_type::integer ? "%.0f" : "%.6f", m);
        // Line 26 holds the mode and, in mode 2, the exit diameter after it.
        std::string line = token;
        if (v.condition == value_condition::expansion_2) line = "2 " + line;
        else if (v.line == 26) line += " ::";
        const case_input c = read_ok(with_line(example_case_text(), v.line, line));
        EXPECT_TRUE(same_bits(value_of(v, c), m)) << value_of(v, c);
        EXPECT_EQ(case_value_on_line(v.line)->line, v.line);
        for (const case_value& other : case_values()) {
            if (&other == &v || other.type == value_type::text || other.line == v.line) continue;
            EXPECT_TRUE(same_bits(value_of(other, c), value_of(other, base))) << other.name;
        }
        if (v.condition != value_condition::expansion_2) {
            EXPECT_STREQ(value_field_name(v.line), v.name);
        }
    }
    EXPECT_EQ(find_case_value("Ds")->line, 26);
    EXPECT_EQ(find_case_value("nada"), nullptr);
}

// Each setting row written by setting_text with a value other than the
// default is read back by the reader into the same parts, with no warning.
TEST(CaseVocabulary, EverySettingRowIsReadBackAsWritten) {
    for (const case_setting& st : case_settings()) {
        SCOPED_TRACE(st.name);
        case_input c = read_ok(example_with({{6, "3"}}));   // a grain type that takes every setting
        for (std::size_t k = 0; k < st.parts.size(); ++k) {
            part_value v;
            switch (st.parts[k].kind) {
            case part_kind::word: v.number = get_part(c, st.id, k).number == 0 ? 1 : 0; break;
            case part_kind::integer: v.number = 2; break;
            // A safety factor is at least 1; every other real takes 0.0015.
            case part_kind::real: v.number = std::string(st.parts[k].key) == "casing_safety_factor" ? 1.25 : 0.0015; break;
            case part_kind::text: v.text = "propelentes/meu KNSB.txt"; break;
            case part_kind::flag: v.on = true; break;
            }
            set_part(c, st.id, k, v);
        }
        ASSERT_FALSE(setting_is_default(c, st.id));
        // +erosive needs a grain of more than one station.
        const std::string text = example_with({{6, "3"}}) + "+" + st.name + " " + setting_text(c, st.id) + "\n"
                                 + (st.id == setting_id::erosive ? "+stations 2\n" : "");
        read_result r;
        const case_input back = read_ok(text, &r);
        EXPECT_TRUE(r.warnings.empty()) << testing::PrintToString(r.warnings);
        for (std::size_t k = 0; k < st.parts.size(); ++k) {
            const part_value a = get_part(c, st.id, k), b = get_part(back, st.id, k);
            EXPECT_TRUE(same_bits(a.number, b.number) && a.text == b.text && a.on == b.on) << st.parts[k].key;
        }
        EXPECT_EQ(find_setting(st.name), &st);
        EXPECT_EQ(&setting_row(st.id), &st);
        // A name one letter off is suggested from the same table.
        EXPECT_EQ(setting_suggestion(std::string(st.name) + "x"), std::string("did you mean `+") + st.name + "`?");
    }
    EXPECT_TRUE(setting_is_default(case_input{}, setting_id::segments));
}

// The comment column is the bundled example's comment of each line, byte for byte.
TEST(CaseVocabulary, CommentsAreTheExampleCaseOwn) {
    const std::vector<std::string> lines = lines_of(example_case_text());
    ASSERT_GE(lines.size(), 26u);
    for (const case_value& v : case_values()) {
        if (v.condition == value_condition::expansion_2) continue;   // the example is in mode 1
        const std::string& l = lines[static_cast<std::size_t>(v.line) - 1];
        const std::size_t at = l.find(" :: ");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(l.substr(at + 4), v.comment) << v.name;
    }
}

// Which values the run of a case reads: by grain type, by the burn-rate
// table, by a propellant file and by the expansion mode.
TEST(CaseVocabulary, UsedValuesFollowTheGrainTypeAndWhatReplacesThem) {
    case_input c = read_ok(example_case_text());   // type 2, law, prop, mode 1
    const auto used = [&](const char* name) { return value_is_used(*find_case_value(name), c); };
    EXPECT_TRUE(used("Di"));
    EXPECT_FALSE(used("freq"));
    EXPECT_FALSE(used("D1"));
    EXPECT_FALSE(used("Lc"));
    EXPECT_FALSE(used("Ds"));
    EXPECT_TRUE(used("a"));
    c.tab_pq = 1;
    EXPECT_FALSE(used("a"));
    EXPECT_FALSE(used("n"));
    c.propellant.file = "propellants/KNSB_65_35.txt";
    EXPECT_FALSE(used("prop"));
    c.grao = 10;
    EXPECT_TRUE(used("Lc"));
    EXPECT_TRUE(used("D2"));
    EXPECT_FALSE(used("Di"));
    c.grao = 4;
    EXPECT_TRUE(used("v_ativ"));
    c.expansion = 2;
    EXPECT_TRUE(used("Ds"));
    // tol is also the burn-out area of grain type 5.
    EXPECT_EQ(shown_unit(*find_case_value("tol"), c), "Pa");
    c.grao = 5;
    EXPECT_EQ(shown_unit(*find_case_value("tol"), c), "Pa, m2");
}

// The values that are possible but almost always a slip of the unit: each
// warned at its line with the likely unit, and counted as implausible; the
// other warnings are not counted.
TEST(CaseVocabulary, UnitSlipsAreWarnedAtTheirLineAndCounted) {
    struct slip {
        std::initializer_list<std::pair<int, std::string>> changes;
        int line;
        const char* says;
    };
    const slip slips[] = {
        {{{2, "1e-7"}}, 2, "Dt = 1e-07 m is shorter than 0.5 mm: was a value in millimetres divided by 1000 twice?"},
        {{{5, "0.0015"}}, 5, "L = 0.0015 m is shorter than 2 mm"},
        {{{3, "38"}, {4, "12"}}, 3, "De = 38 m is longer than 2 m: was it written in millimetres?"},
        {{{4, "0.008"}}, 2, "Dt = 0.008 m is not smaller than the port it follows (Di = 0.008 m)"},
        {{{6, "1"}, {3, "0.008"}}, 2, "Dt = 0.008 m is not smaller than the port it follows (De = 0.008 m)"},
        {{{4, "0.006"}}, 4, "the port (Di = 0.006) is narrower than the throat"},
        // 1e-4 * (1e5)^0.32 = 3.98 mm/s is plausible; 100 times that is not.
        {{{13, "1.0E-2"}}, 13, "burn at 398 mm/s at 1 bar, outside 0.5 to 100 mm/s: was a written for p in MPa"},
        {{{13, "1.0E-6"}}, 13, "burn at 0.0398 mm/s at 1 bar, outside 0.5 to 100 mm/s"},
        {{{12, "1.8"}}, 12, "rho = 1.8 kg/m3 lies outside 500 to 5000: was it written in g/cm3?"},
        {{{16, "0.5"}}, 16, "dt = 0.5 s is longer than 0.1 s"},
    };
    for (const slip& s : slips) {
        SCOPED_TRACE(s.says);
        read_result r;
        read_ok(example_with(s.changes), &r);
        int hits = 0;
        const std::string where = "caso.txt: line " + std::to_string(s.line) + ": ";
        for (const std::string& w : r.warnings) hits += w.rfind(where, 0) == 0 && w.find(s.says) != std::string::npos;
        EXPECT_EQ(hits, 1) << testing::PrintToString(r.warnings);
        EXPECT_GE(r.implausible, 1u);
    }
    // With the burn-rate table, a and n are not read: no law is checked.
    read_result t;
    read_ok(example_with({{13, "1.0E-2"}, {24, "1"}}), &t);
    EXPECT_EQ(t.implausible, 0u) << testing::PrintToString(t.warnings);
    // Impossible values are warned, but are no slip of the unit.
    read_result z;
    read_ok(example_with({{19, "0"}}), &z);
    EXPECT_EQ(z.warnings.size(), 1u);
    EXPECT_EQ(z.implausible, 0u);
    read_result clean;
    read_ok(example_case_text(), &clean);
    EXPECT_EQ(clean.implausible, 0u);
    EXPECT_EQ(clean.value_lines[2], 2u);
    EXPECT_EQ(clean.value_lines[26], 26u);
}

// The fit's bounds and the reader's warning take the burn-rate range from
// one row: 0.5 to 100 mm/s at 1 bar.
TEST(CaseVocabulary, BurnRateRangeAtOneBar) {
    const plausible_range r = plausible_burn_rate_at_1_bar();
    EXPECT_EQ(r.lo, 0.5e-3);
    EXPECT_EQ(r.hi, 0.1);
    // KNSB near 1 bar: about 4 mm/s (a = 1e-4 m/s/Pa^n, n = 0.32).
    EXPECT_NEAR(burn_rate(1e-4, 0.32, 1e5), 3.981e-3, 1e-6);
}

// The peak of a run, known only after it: above 500 bar it is warned at the
// throat's line, naming the values whose unit is most likely wrong.
TEST(CaseVocabulary, PeakPressureAboveFiveHundredBarIsWarned) {
    read_result r;
    const case_input c = read_ok(example_case_text(), &r);
    EXPECT_EQ(peak_pressure_warning(c, 499e5, "caso.txt", r.value_lines), "");
    EXPECT_EQ(peak_pressure_warning(c, 500e5, "caso.txt", r.value_lines), "");
    EXPECT_EQ(peak_pressure_warning(c, 1566e5, "caso.txt", r.value_lines),
              "caso.txt: line 2: the chamber pressure peaks at 1566 bar, above 500 bar: is the throat diameter Dt "
              "(line 2) in the wrong unit, or the burn-rate coefficient a (line 13)? Lengths are in metres, a in m/s/Pa^n");
    case_input table = c;
    table.tab_pq = 1;
    EXPECT_EQ(peak_pressure_warning(table, 1566e5, "caso.txt", r.value_lines).find("burn-rate"), std::string::npos);
}

// The run figures: one row each, with the labels the tools show.
TEST(CaseVocabulary, RunFigureLabels) {
    EXPECT_EQ(figure_label(figure_row("I_total"), false), "Impulso total (N.s)");
    EXPECT_EQ(figure_label(figure_row("I_total"), true), "total impulse (N.s)");
    EXPECT_EQ(figure_label(figure_row("Kn_peak"), false), "Kn máximo (adim.)");
    EXPECT_EQ(figure_label(figure_row("Kn_peak"), true), "peak Kn");
    EXPECT_EQ(figure_label(figure_row("G_peak"), true), "peak mass flux (kg/(m2.s))");
    for (const run_figure& f : run_figures()) EXPECT_EQ(&figure_row(f.key), &f);
}

// The throat of 1e-7 m, a unit slip: queima warns at its line before the
// run and, the run done, of the peak it led to.
TEST(CaseVocabulary, QueimaWarnsOfTheSlipAndOfThePeak) {
    const workdir w(example_with({{2, "1e-7"}}));
    const run_result r = run_queima(w.path);
    EXPECT_NE(r.err.find("queima: warning: casos/caso.txt: line 2: Dt = 1e-07 m is shorter than 0.5 mm"), std::string::npos) << r.err;
    const std::size_t peak = r.err.find("queima: warning: casos/caso.txt: line 2: the chamber pressure peaks at ");
    ASSERT_NE(peak, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" bar, above 500 bar: is the throat diameter Dt (line 2) in the wrong unit", peak), std::string::npos);
    // Said once (a merge had left the driver printing it twice).
    EXPECT_EQ(r.err.find("the chamber pressure peaks at ", r.err.find("the chamber pressure peaks at ", peak) + 1), std::string::npos) << r.err;
    // The example itself peaks far below.
    const workdir clean(example_case_text());
    EXPECT_EQ(run_queima(clean.path).err.find("peaks at"), std::string::npos);
}
