// A measured static firing: the text file a test stand or a spreadsheet
// exports, read into time, thrust and absolute chamber pressure in SI units.
//
//     firing_options o;                  // columns, units, tare
//     firing f;
//     read_result r = parse_firing(text, "ensaio.csv", o, c.Patm, f);
//     if (!r.ok) ... r.error is one line naming the file and the line
//
// The separator is the first of tab, semicolon, blanks and comma that splits
// a line into at least two numbers; that line starts the data. Lines before it
// are the header (the last of them names the columns); lines starting with '#'
// and blank lines are skipped everywhere. A decimal comma is read as a point
// when the separator is not a comma.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "input/read_result.h"

enum class tare_mode { automatic, none };

struct firing_options {
    std::string time_col, thrust_col, pressure_col;   // 1-based number or header name; empty: default
    double time_unit = 1;       // s per unit of the file
    double thrust_unit = 1;     // N per unit
    double pressure_unit = 1e5; // Pa per unit
    bool pressure_gauge = true; // gauge (the transducer's reading) or absolute
    tare_mode tare = tare_mode::automatic;
    double prop_mass_kg = 0;    // the weighed load; 0: the case's embarked mass
    bool keep_outliers = false; // take implausible samples as they are (--keep-outliers)
};

// A sample is implausible (an outlier: a logger's overflow, a broken line, a
// spike) when its thrust is beyond ±1e7 N, its pressure reading beyond
// ±1e4 bar, any of its values is not finite in SI units, or it jumps from the
// sample before by more than 100 times the median step of that signal (the
// median of the steps that are not 0).
inline constexpr double max_plausible_thrust = 1e7;     // N
inline constexpr double max_plausible_pressure = 1e9;   // Pa (1e4 bar)
inline constexpr double max_jump_in_median_steps = 100;

struct firing {
    std::string file;
    std::vector<double> t;      // s, strictly increasing
    std::vector<double> F;      // N (empty without a thrust column)
    std::vector<double> p;      // Pa absolute (empty without a pressure column)
    bool tared = false;         // the automatic tare found its samples and applied them
    int tare_samples = 0;
    double tare_F = 0;          // N subtracted
    double tare_p = 0;          // Pa subtracted
};

// Fewest samples before ignition for the automatic tare, and fewest samples
// in the burn for a usable firing.
inline constexpr int min_tare_samples = 10;
inline constexpr int min_burn_samples = 10;

// One option of the firing reader ("--time-unit" and its value, ...): true
// when `name` is one of them; `error` is set when its value is refused.
bool is_firing_option(std::string_view name);
bool set_firing_option(firing_options& o, std::string_view name, std::string_view value, std::string& error);

// Reads the whole text; the pressure is made absolute with `Patm` (Pa) and
// the tare applied. Checks every fault: a row with a missing or unparseable
// value, a time that does not increase, an outlier (the first one named by
// its line and value; unless o.keep_outliers), no data, no sample above the
// ignition threshold, fewer than min_burn_samples samples in the burn.
read_result parse_firing(std::string_view text, std::string_view file_name, const firing_options& o, double Patm,
                         firing& out);

// A number of a firing file: optional sign, digits with one optional point
// (or, with `decimal_comma`, one comma in its place), optional exponent.
bool parse_firing_number(std::string_view s, bool decimal_comma, double& v);
