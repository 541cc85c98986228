// The vocabulary of a case, in one place: the 26 values of the case file
// (and the exit diameter Ds read from line 26 in expansion mode 2), the
// settings written after them as "+name values" lines, and the figures of a
// finished run. The reader, its hints and warnings, the studio's case text,
// JSON, report and page, and the sweep's field names all read these tables;
// a name, unit or label is written here and nowhere else.
//
// Adding a setting: one row in case_settings (case_vocabulary.cpp) with its
// parts, a setting_id, its two cases in get_part/set_part, and its parsing
// in the reader (input/case_reader.cpp, parse_settings).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "model/case_input.h"

// ---- The values of the case file ------------------------------------------------

enum class value_type { real, integer, text };

// What takes the place of a value in some cases: the burn-rate table
// (tab_pq = 1 replaces a and n), the propellant file of +propellant
// (replaces prop), the expansion mode (Ds is read only in mode 2).
enum class value_condition { always, no_burn_rate_table, no_propellant_file, expansion_2 };

// Where the studio's form shows a value or a setting, in this order.
enum class form_section { nozzle, grain, propellant, burn_rate, numerics };
inline constexpr int form_section_count = 5;
// The section's heading on the page (UTF-8) and its key.
const char* section_label_pt(form_section s);
const char* section_key(form_section s);

// Grain types as bits: bit g set for grain type g (1 to 11).
inline constexpr uint16_t grain_bit(int g) { return static_cast<uint16_t>(1u << g); }
inline constexpr uint16_t every_grain = 0x0FFE;   // types 1 to 11

// Values outside [lo, hi] are possible but almost always a slip, most often
// of the unit; lo = hi = 0: no range. Limits in the value's SI unit.
struct plausible_range {
    double lo = 0, hi = 0;
    bool present() const { return lo != 0 || hi != 0; }
};

struct case_value {
    const char* name;           // as the messages, the JSON and the sweep call it
    int line;                   // value line of the case file (1 to 26)
    value_type type;
    double case_input::*real;   // the field of a real, or null
    int32_t case_input::*integer;
    std::string case_input::*text;
    const char* si_unit;        // the unit inside the program; "" none. May depend on the case (tol)
    const char* unit;           // the unit the page, the report and the sweep show, ASCII
    const char* comment;        // its comment in the bundled example case, ISO-8859-1 bytes
    const char* label_pt;       // what it is, in Portuguese, UTF-8
    uint16_t grains;            // the grain types whose run uses it (grain_bit)
    value_condition condition;  // when the run reads it at all
    bool sweepable;             // a sweep may vary it
    form_section section;
    plausible_range plausible;
    const char* const* choices = nullptr;   // an integer chosen from a list: its labels (UTF-8), null-ended
    int first_choice = 0;                   // the value of choices[0]
};

// Lines 1 to 26 in read order, then Ds (line 26's second value in mode 2).
std::span<const case_value> case_values();
inline constexpr std::size_t case_value_count = 27;

// The row of a name, or null.
const case_value* find_case_value(std::string_view name);
// The row of value line `line` (1 to 26; line 26 gives `expansion`), or null.
const case_value* case_value_on_line(int line);

// Whether the run of case `c` reads the value: its grain type uses it and
// nothing replaces it.
bool value_is_used(const case_value& v, const case_input& c);

// The unit shown for the value in case `c`: `unit`, except for tol in a
// case of grain type 5, where tol is also the burn-out area (m2).
std::string shown_unit(const case_value& v, const case_input& c);

// The value as a double (integers widened), 0 for the title.
double value_of(const case_value& v, const case_input& c);
// Sets a real or an integer value (an integer takes `x` as it is: the caller
// gives a whole number).
void set_value(const case_value& v, case_input& c, double x);

// ---- The burn-rate law at 1 bar ------------------------------------------------

// The range of burn rates (m/s) in which real propellants burn at 1 bar:
// 0.5 to 100 mm/s. A law r = a p^n whose rate at p = 1e5 Pa
// (burn_rate(a, n, 1e5), physics/propellant.h) lies outside it has almost
// always `a` in the wrong unit (written for p in MPa or bar, or for r in
// mm/s). The fit's bounds on a and n come from the same range.
plausible_range plausible_burn_rate_at_1_bar();

// The highest chamber pressure (Pa) that a small motor plausibly reaches:
// 500 bar. A run that peaks above it has most often a length or the
// burn-rate coefficient in the wrong unit.
inline constexpr double plausible_peak_pressure = 500e5;

// ---- The settings ----------------------------------------------------------------

enum class setting_id {
    solver,
    segments,
    condensed,
    propellant,
    strict,
    grain_temperature,
    divergence,
    throat_erosion,
    stations,
    ignition,
    erosive,
    casing_rating,
};

enum class part_kind { word, integer, real, text, flag };

// One value of a setting line, in the order the line writes them.
struct setting_part {
    const char* key;             // its JSON member and sweep field name
    part_kind kind;
    const char* unit;            // ASCII, "" none
    const char* label_pt;        // UTF-8
    bool sweepable;
    bool optional;               // may be left out at the end of the line when it is 0
    const char* const* words = nullptr;   // kind word: the words, null-ended; the value is the index
    // A value that means something only beside the setting's others (T_I
    // without T_REF and sigma_p): a sweep varies it only in a case that
    // carries the setting. A sweep that varies another part of a physics
    // setting turns the setting on.
    bool needs_setting = false;
};

struct case_setting {
    setting_id id;
    const char* name;            // without the '+'
    const char* form;            // the line's form, as the help and the docs give it
    const char* meaning;         // what it does, one line
    const char* label_pt;        // UTF-8
    form_section section;
    uint16_t grains;             // the grain types that may take it
    std::span<const setting_part> parts;
};

std::span<const case_setting> case_settings();
const case_setting* find_setting(std::string_view name);   // exact name without '+', or null
const case_setting& setting_row(setting_id id);

// One part's value: a number (integers widened, a word as its index), a
// text, or a flag.
struct part_value {
    double number = 0;
    std::string text;
    bool on = false;
};
part_value get_part(const case_input& c, setting_id id, std::size_t part);
void set_part(case_input& c, setting_id id, std::size_t part, const part_value& v);

// The setting as the line after "+name" writes it: the parts' texts joined
// by a blank ("bracketed", "3 0.002", a path between apostrophes when it
// holds a blank), an optional last part left out when it is 0, "" for a
// flag. Reals in the shortest form that reads back to the same double.
std::string setting_text(const case_input& c, setting_id id);

// Whether the case holds the setting's value of a case without its line.
bool setting_is_default(const case_input& c, setting_id id);

// ---- The figures of a run ----------------------------------------------------------

// How a figure's number is written where it is shown as text: in the fixed
// form of the summary report (15 places, 4 decimals), or as a number only.
enum class figure_form { fixed_15_4, number };

struct run_figure {
    const char* key;        // column, JSON key and chart name
    const char* unit;       // ASCII, "" none
    figure_form form;
    const char* label_pt;   // UTF-8, as the summary and design reports name it
    const char* label_en;   // ASCII
};

std::span<const run_figure> run_figures();
const run_figure& figure_row(std::string_view key);   // a key of the table (anything else is a fault)

// "label (unit)", or the label alone without a unit; `english` picks the label.
std::string figure_label(const run_figure& f, bool english);
