// The search of queima-design and of the studio's design fields: a case designed to a target. A target
// pressure, impulse or impulse class, burn time, peak Kn, peak port mass
// flux) pairs with the value the search may change (Dt, De, Di, L, or the
// number of segments); each trial is a full run of the case file with only
// that value token changed. A bracketing root finder solves one pair; two
// pairs nest, the second solved inside each trial of the first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/case_overrides.h"
#include "model/case_input.h"

enum class target_kind { p_max, p_avg, impulse, burn_time, kn_max, flux_max };
enum class vary_kind { Dt, De, Di, L, segments };

struct design_target {
    target_kind kind = target_kind::p_max;
    double value = 0;
    std::string text;          // as given, e.g. "p_max_bar=60" or "class=H"
    std::string class_name;    // a class target: its letter(s)
};

struct design_pair {
    design_target target;
    vary_kind vary = vary_kind::Dt;
    std::optional<double> lo, hi;   // --range, in the case's units (m; a count for segments)
};

// "p_max_bar=60", "impulse_Ns=300", "class=H" (95 % of the class's upper
// limit), "class=H:300" (a value inside the class), ... An empty text when it
// reads, else why not.
std::string parse_target(std::string_view text, design_target& t);
std::string parse_vary(std::string_view text, vary_kind& v);
std::string parse_range(std::string_view text, vary_kind& v, double& lo, double& hi);

const char* target_name(target_kind k);     // "p_max_bar", ...
const char* target_words(target_kind k);    // "peak pressure", ...
const char* target_unit(target_kind k);     // "bar", ...
const char* vary_name(vary_kind v);         // "Dt", ..., "segments"

// The figures of one full run of a trial case.
struct trial_run {
    bool ran = false;             // the case read and the grain was set up
    std::string error;            // why not
    double fig[6] = {0, 0, 0, 0, 0, 0};   // by target_kind
    bool has_port = false;
    std::string health;           // health_flags; empty when clean
    std::string class_text;
    double casing_margin_pct = 0;
    bool casing_rated = false, casing_over = false;
    std::string casing_warning;
};

// The case text with the varied values set: each value token as written by
// value_text; a segment count changes the +segments line (appended when the
// case has none) and the length with it, N segments of the case's length
// per segment.
struct design_base {
    std::string text;             // the case file
    std::string path;
    case_input c;                 // as read, with its propellant file loaded
    case_overrides overrides;     // put over each trial case as read (--solver, --condensed)
};
std::string value_text(double v);   // 7 significant digits, plain decimal
struct trial_values {
    std::vector<std::pair<vary_kind, double>> set;
};
bool trial_text(const design_base& b, const trial_values& v, std::string& text, std::string& error);

// Reads the trial's text as queima would and runs it in memory.
trial_run run_trial(const design_base& b, const trial_values& v);

// The default range of a value: Dt from 0.2 to 0.95 of the port diameter
// (the core, or the outer diameter without one), lengths and diameters from
// 0.2 to 5 times the case's (Di below 0.95 De, De above 1.05 Di), segments
// from 1 to 5 times the case's count (at least 5).
void default_range(const case_input& c, vary_kind v, double& lo, double& hi);
double case_value(const case_input& c, vary_kind v);

// The answer of a search.
struct design_result {
    bool found = false;
    std::string refusal;               // the reachable range, when not found
    trial_values values;               // the designed values, outer pair first
    trial_run run;                     // the run at them
    std::vector<std::string> notes;    // whole-number choices, said
};

design_result design(const design_base& b, const std::vector<design_pair>& pairs);
