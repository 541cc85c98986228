/*
 * Turns a command line into a sweep plan, makes each variant of a case from it and simulates the
 * variants on several threads. parse_arguments builds the plan and check_plan_with_case holds it
 * against the case. From then on a variant is just a number k: variant_values computes its values
 * from k, make_variant_case puts them into a copy of the case, and run_variant simulates that and
 * gives a row. The workers share one counter that hands out the variants of the run or shard, and
 * each result is stored by position, so the order in which threads finish does not matter. Curves
 * are put on a common time grid and written to a file under a lock.
 */
#include "sweep/sweep.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "ballistics/finish_run.h"
#include "ballistics/simulation.h"
#include "input/case_reader.h"
#include "input/case_warnings.h"
#include "input/strict_check.h"
#include "platform/platform.h"
#include "report/frames.h"
#include "report/health.h"
#include "report/number_text.h"
#include "report/summary.h"
#include "tool/case_load.h"
#include "tool/command_line.h"

namespace {

// Every numeric value of the case file (lines 2 to 26), the exit diameter of
// mode 2 and the numbers of the settings, in the vocabulary's order.
const std::vector<sweep_field>& all_fields() {
    // Built once, on the first call, and never changed afterwards, so the address of an entry can
    // serve as the identity of a field. Grids, samples and find_field hand these addresses around
    // and compare them.
    static const std::vector<sweep_field> fields = [] {
        std::vector<sweep_field> out;
        for (const case_value& v : case_values()) {
            if (!v.sweepable || v.type == value_type::text) continue;
            sweep_field f{v.name, v.type == value_type::real ? field_kind::real : field_kind::integer, v.unit};
            f.line = v.line;
            // A field has either a case value (value, with its line) or a setting and the index of
            // a part in it. field_value and set_field tell the two kinds apart by value being
            // null.
            f.value = &v;
            out.push_back(f);
        }
        for (const case_setting& st : case_settings())
            for (std::size_t k = 0; k < st.parts.size(); ++k) {
                const setting_part& p = st.parts[k];
                if (!p.sweepable) continue;
                sweep_field f{p.key, p.kind == part_kind::real ? field_kind::real : field_kind::integer, p.unit};
                f.setting = &st;
                f.part = k;
                out.push_back(f);
            }
        return out;
    }();
    return fields;
}

// Pads with blanks up to text_length, and cuts off what is longer.
std::string padded_text(std::string s) {
    s.resize(text_length, ' ');
    return s;
}

// ---- Argument pieces ---------------------------------------------------------------

// Splits `s` at every ':'.
std::vector<std::string_view> colon_parts(std::string_view s) {
    // One part more than there are colons, so the result is never empty: "a:b" gives two parts and
    // "a:" gives "a" and an empty one. The parts point into the caller's text and hold no copy.
    std::vector<std::string_view> out;
    std::size_t b = 0;
    for (;;) {
        const std::size_t e = s.find(':', b);
        if (e == std::string_view::npos) {
            out.push_back(s.substr(b));
            return out;
        }
        out.push_back(s.substr(b, e - b));
        b = e + 1;
    }
}

// A finite real in the case file's syntax.
bool finite_real(std::string_view t, double& v) { return parse_real(t, v) && std::isfinite(v); }

// The whole text must be the number, within lo to hi inclusive. After false v may still hold a
// number that was out of range.
bool whole_number_64(std::string_view t, int64_t lo, int64_t hi, int64_t& v) {
    if (t.empty()) return false;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return r.ec == std::errc() && r.ptr == t.data() + t.size() && v >= lo && v <= hi;
}

// What field_and_rest found: with ok, the field and the text behind '='; otherwise the message for
// the user. rest is a view into the argument, which must outlive it.
struct option_parts {
    bool ok = false;
    const sweep_field* field = nullptr;
    std::string_view rest;   // after '='
    std::string error;
};

// "FIELD=REST" of a --vary or --sample value.
option_parts field_and_rest(const std::string& option, const std::string& arg, const char* form) {
    option_parts s;
    // The first '=' divides: "Dt=0.006:0.010:9" gives the name Dt and the rest "0.006:0.010:9". An
    // '=' at position 0 means there is no name.
    const std::size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) {
        s.error = option + " '" + arg + "': expected " + form;
        return s;
    }
    const std::string name = arg.substr(0, eq);
    s.field = find_field(name);
    if (s.field == nullptr) {
        s.error = option + " '" + arg + "': unknown field '" + name + "'; the fields are " + field_names();
        return s;
    }
    s.rest = std::string_view(arg).substr(eq + 1);
    s.ok = true;
    return s;
}

// The values of a grid that the reader would refuse: segments below 1, a gap
// that is negative.
std::string refused_grid_value(const std::string& option, const std::string& arg, const grid_axis& g) {
    // The values are tried one by one, since a grid may also run downwards: for segments=3:0:4 the
    // first three values pass and the last, 0, is refused.
    if (g.field == find_field("segments")) {
        for (int64_t i = 0; i < g.count; ++i) {
            const double v = grid_value(g, i);
            if (v < 1)
                return option + " '" + arg + "': the reader refuses segments " + free_form(v)
                       + ": the number of segments must be at least 1";
        }
    }
    if (g.field == find_field("segment_gap")) {
        for (int64_t i = 0; i < g.count; ++i) {
            const double v = grid_value(g, i);
            // Written as a negation so that a NaN is refused as well.
            if (!(v >= 0))
                return option + " '" + arg + "': the reader refuses the gap " + free_form(v)
                       + ": the gap must be a number of metres, 0 or more";
        }
    }
    return {};
}

// Gives an empty text on success and otherwise the message; g may then be half filled and must be
// dropped.
std::string parse_grid(const std::string& arg, grid_axis& g) {
    const std::string option = "--vary";
    const option_parts s = field_and_rest(option, arg, "FIELD=FROM:TO:COUNT, e.g. Dt=0.006:0.010:9");
    if (!s.ok) return s.error;
    g.field = s.field;
    const std::vector<std::string_view> p = colon_parts(s.rest);
    const std::string at = option + " '" + arg + "': ";
    if (p.size() != 3) return at + "expected FIELD=FROM:TO:COUNT, e.g. Dt=0.006:0.010:9";
    // The lower bound of 1 matters beyond the message: parse_arguments divides by the count when
    // it guards the number of variants.
    if (!whole_number_64(p[2], 1, max_variants, g.count))
        return at + "COUNT must be a whole number from 1 to " + std::to_string(max_variants);
    if (s.field->kind == field_kind::integer) {
        int32_t from = 0, to = 0;
        if (!parse_integer(p[0], from) || !parse_integer(p[1], to))
            return at + s.field->name + " is an integer field: FROM and TO must be whole numbers within the 32-bit range";
        // Keeps an integer grid on whole numbers. 1:11:3 has the step 10 / 2 = 5 and gives 1, 6,
        // 11; 1:10:3 would need 4.5 and is refused. The difference is taken in 64 bits, as that of
        // two 32-bit numbers may not fit in 32.
        if (g.count > 1 && (int64_t(to) - int64_t(from)) % (g.count - 1) != 0)
            return at + s.field->name + " is an integer field: (TO - FROM) / (COUNT - 1) must be a whole number";
        g.from = from;
        g.to = to;
    } else {
        if (!finite_real(p[0], g.from)) return at + "FROM is not a finite number";
        if (!finite_real(p[1], g.to)) return at + "TO is not a finite number";
    }
    return refused_grid_value(option, arg, g);
}

// Returns an empty text or the message, like parse_grid. The distribution decides what p1 to p3
// hold: mean and sigma; low and high; or low, mode and high. draw reads them in the same order.
std::string parse_sample(const std::string& arg, sample_axis& a) {
    const std::string option = "--sample";
    const char* const forms = "normal:MEAN:SIGMA (SIGMA absolute, or relative as 5%), uniform:LOW:HIGH or triangular:LOW:MODE:HIGH";
    const option_parts s = field_and_rest(option, arg, "FIELD=DISTRIBUTION, e.g. a=normal:1.0E-4:5%");
    if (!s.ok) return s.error;
    a.field = s.field;
    const std::string at = option + " '" + arg + "': ";
    if (s.field->kind == field_kind::integer) return at + s.field->name + " is an integer field and cannot be sampled";
    const std::vector<std::string_view> p = colon_parts(s.rest);
    const std::string_view name = p[0];
    if (name == "normal") {
        a.dist = distribution::normal;
        if (p.size() != 3) return at + "expected normal:MEAN:SIGMA, e.g. normal:1.0E-4:5%";
        if (!finite_real(p[1], a.p1)) return at + "the mean is not a finite number";
        std::string_view sigma = p[2];
        const bool relative = !sigma.empty() && sigma.back() == '%';
        if (relative) sigma.remove_suffix(1);
        double v = 0;
        if (!finite_real(sigma, v)) return at + "the sigma is not a finite number (or a percentage such as 5%)";
        if (v < 0) return at + "the sigma must not be negative";
        // For normal:1.0E-4:5% sigma is 1.0E-4 * 5 / 100 = 5.0E-6. The absolute value keeps sigma
        // from going negative with a negative mean; a percentage of a mean of 0 is 0.
        a.p2 = relative ? std::fabs(a.p1) * v / 100 : v;
        return {};
    }
    if (name == "uniform") {
        a.dist = distribution::uniform;
        if (p.size() != 3) return at + "expected uniform:LOW:HIGH, e.g. uniform:1750:1850";
        if (!finite_real(p[1], a.p1) || !finite_real(p[2], a.p2)) return at + "LOW and HIGH must be finite numbers";
        // Equal bounds are allowed and make each draw the same value.
        if (!(a.p1 <= a.p2)) return at + "LOW must not be above HIGH";
        return {};
    }
    if (name == "triangular") {
        a.dist = distribution::triangular;
        if (p.size() != 4) return at + "expected triangular:LOW:MODE:HIGH, e.g. triangular:0.0078:0.008:0.0083";
        if (!finite_real(p[1], a.p1) || !finite_real(p[2], a.p2) || !finite_real(p[3], a.p3))
            return at + "LOW, MODE and HIGH must be finite numbers";
        if (!(a.p1 <= a.p2 && a.p2 <= a.p3)) return at + "expected LOW <= MODE <= HIGH";
        return {};
    }
    return at + "unknown distribution '" + std::string(name) + "'; use " + forms;
}

}  // namespace

// ---- Fields -------------------------------------------------------------------------

double field_value(const sweep_field& f, const case_input& c) {
    if (f.value != nullptr) return value_of(*f.value, c);
    return get_part(c, f.setting->id, f.part).number;
}

void set_field(const sweep_field& f, case_input& c, double v) {
    if (f.value != nullptr) {
        set_value(*f.value, c, v);
        return;
    }
    // The part is read, given its new number and written back, so that what else part_value holds
    // goes back as it was.
    part_value pv = get_part(c, f.setting->id, f.part);
    pv.number = v;
    set_part(c, f.setting->id, f.part, pv);
}

// The name must match exactly, upper and lower case included. The pointer is the one the plan's
// grids and samples hold, so it can be compared with theirs; an unknown name gives null.
const sweep_field* find_field(std::string_view name) {
    for (const sweep_field& f : all_fields())
        if (name == f.name) return &f;
    return nullptr;
}

std::string field_names() {
    std::string out;
    for (const sweep_field& f : all_fields()) {
        if (!out.empty()) out += ", ";
        out += f.name;
    }
    return out;
}

// The value at position i, from 0 to count - 1. Dt=0.006:0.010:9 at i = 4 gives 0.006 + 0.004 * 4
// / 8 = 0.008. A count of 1 is answered first, as count - 1 would then divide by zero.
double grid_value(const grid_axis& g, int64_t i) {
    if (g.count <= 1) return g.from;
    if (g.field != nullptr && g.field->kind == field_kind::integer) {
        // Whole numbers: the step (to - from) / (count - 1) is whole.
        const int64_t from = static_cast<int64_t>(g.from), to = static_cast<int64_t>(g.to);
        // Dividing before multiplying loses nothing, because parse_grid has let through whole
        // steps alone: 1:11:3 at i = 2 gives 1 + 10 / 2 * 2 = 11.
        return static_cast<double>(from + (to - from) / (g.count - 1) * i);
    }
    return g.from + (g.to - g.from) * static_cast<double>(i) / static_cast<double>(g.count - 1);
}

// ---- Arguments ----------------------------------------------------------------------

namespace {

const char* const sweep_statuses =
    "Exit status:\n"
    "  0    done, every variant clean\n"
    "  1    the case or a table cannot be read, output/ is missing, or a file cannot be written\n"
    "  2    the command line is wrong, a shard file to merge is bad, or a variant varies a value\n"
    "       it does not use (a or n with tab_pq = 1, a grain value its grain type ignores)\n"
    "  3    done and every output written, but one variant or more is not clean or not valid,\n"
    "       the case holds a value that --strict refuses on a line no variant replaces,\n"
    "       or a chart could not be drawn\n"
    "  130  stopped by Ctrl-C (the rows finished so far are written)\n";

}  // namespace

// CLI11 sorts the arguments, then the texts are turned into numbers, then the options are held
// against each other, and last the variants are counted. The first failure ends it, so the order
// of the checks decides which of several mistakes is reported. No file is opened here; what
// depends on the case is left to check_plan_with_case.
plan_result parse_arguments(const std::vector<std::string>& args) {
    plan_result r;
    sweep_plan& p = r.plan;
    auto fail = [&](std::string e) {
        r.ok = false;
        r.error = std::move(e);
        return r;
    };
    CLI::App app;
    setup_command_line(app, "queima-sweep",
                       "queima-sweep: runs variants of the case file CASE, each the case with some values replaced,\n"
                       "and writes output/<stem>_sweep.csv (one row per variant), a summary on standard output and\n"
                       "charts output/<stem>_sweep_<figure>.png. Runs in the working directory of queima: ./output/\n"
                       "must exist, and tabela_pq.txt is read from it when a variant has tab_pq = 1.",
                       "FIELD: a numeric value of the case file by its name (" + field_names() + ";\n"
                       "Ds is the exit diameter of expansion mode 2). --vary: COUNT values from FROM to TO (COUNT 1:\n"
                       "FROM); several --vary give every combination, the last varying fastest. --sample: DIST is\n"
                       "normal:MEAN:SIGMA (SIGMA absolute, or relative as 5%), uniform:LOW:HIGH or\n"
                       "triangular:LOW:MODE:HIGH; real fields only. T_I, T_REF, sigma_p, erosion_p_ref, t_ign,\n"
                       "v_spread, m_ign and beta need their setting in the case; the other fields of a setting turn\n"
                       "it on.\n",
                       sweep_statuses);
    // The values are collected as text and converted further down, so the syntax, the ranges and
    // the wording of errors are those of this program and not of CLI11. The merge files and two of
    // the switches go straight into the plan.
    std::vector<std::string> cases, grids, samples;
    std::string runs, seed, jobs, p_limit, solver, condensed, envelope_until, envelope_points, tag, shard, merge_count;
    bool no_envelope = false;
    app.add_option("CASE", cases, "the case file")->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--vary", grids, "COUNT values of FIELD from FROM to TO")
        ->type_name("FIELD=FROM:TO:COUNT")->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--sample", samples, "FIELD drawn from DIST")
        ->type_name("FIELD=DIST")->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--runs", runs, "draws of the samples at every grid point (default 1000)")->type_name("N");
    app.add_option("--seed", seed, "seed of the draws (default 1)")->type_name("N");
    app.add_option("--jobs", jobs, "worker threads (default: one per core)")->type_name("N");
    app.add_option("--p-limit", p_limit, "count the variants whose peak pressure is above BAR")->type_name("BAR");
    app.add_option("--solver", solver, "the solver of every variant (default: the case's +solver, else bracketed)")
        ->type_name("relaxed|bracketed");
    app.add_option("--condensed", condensed, "the condensed products of every variant (default: the case's)")
        ->type_name("inert|flowing");
    add_switch(app, "--strict", p.strict, "read the case as with +strict");
    add_switch(app, "--include-unhealthy", p.include_unhealthy,
               "statistics over every valid variant, clean or not (default: the clean ones)");
    app.add_option("--envelope-until", envelope_until,
                   "end of the envelopes' time grid (default: 1.5 times the unvaried case's total time)")
        ->type_name("S");
    app.add_option("--envelope-points", envelope_points, "points of that grid, 2 to 10001 (default 501)")->type_name("N");
    add_switch(app, "--no-envelope", no_envelope, "no envelopes over time");
    app.add_option("--tag", tag, "NAME in every output name: output/<stem>_NAME_sweep...")->type_name("NAME");
    app.add_option("--shard", shard, "run the variants i with i mod N = K - 1 and write a shard file")->type_name("K/N");
    app.add_option("--merge", p.merge_files, "merge the shard files of one sweep (same case and options)")
        ->type_name("SHARD_FILES...")->expected(0, -1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--merge-count", merge_count, "merge the N shard files of this sweep in ./output/")->type_name("N");
    const command_line_outcome parsed = parse_quietly(app, args);
    // A status of 0 or more means that parsing already settles the command: with an empty error it
    // was a request for help, otherwise the command line is wrong.
    if (parsed.status >= 0) {
        r.help = parsed.error.empty();
        r.help_text = parsed.out;
        if (!parsed.error.empty()) return fail(parsed.error);
        return r;
    }
    p.envelopes = !no_envelope;
    // Asked of the parser and not of the list, because the empty value is removed from the list
    // below and a bare --merge could then not be told from none.
    const bool merging = app.count("--merge") > 0;
    // --merge with no file after it leaves CLI11 one empty value.
    p.merge_files.erase(std::remove(p.merge_files.begin(), p.merge_files.end(), std::string()), p.merge_files.end());
    const bool runs_given = app.count("--runs") > 0;
    // The order on the command line is kept; variant_values relies on it to let the last --vary
    // change fastest.
    for (const std::string& value : grids) {
        grid_axis g;
        const std::string e = parse_grid(value, g);
        if (!e.empty()) return fail(e);
        p.grids.push_back(g);
    }
    for (const std::string& value : samples) {
        sample_axis a;
        const std::string e = parse_sample(value, a);
        if (!e.empty()) return fail(e);
        p.samples.push_back(a);
    }
    if (runs_given && !whole_number_64(runs, 1, max_variants, p.runs))
        return fail("--runs '" + runs + "': the number of runs must be a whole number from 1 to " + std::to_string(max_variants));
    if (app.count("--seed") > 0) {
        uint64_t v = 0;
        // Parsed as an unsigned number, so a minus sign is refused and the full 64-bit range is
        // open.
        const auto res = std::from_chars(seed.data(), seed.data() + seed.size(), v);
        if (seed.empty() || res.ec != std::errc() || res.ptr != seed.data() + seed.size())
            return fail("--seed '" + seed + "': the seed must be a whole number from 0 to 18446744073709551615");
        p.seed = v;
    }
    if (app.count("--jobs") > 0) {
        int64_t n = 0;
        if (!whole_number_64(jobs, 1, 4096, n))
            return fail("--jobs '" + jobs + "': the number of worker threads must be a whole number from 1 to 4096");
        p.jobs = static_cast<int>(n);
    }
    if (app.count("--p-limit") > 0) {
        if (!finite_real(p_limit, p.p_limit)) return fail("--p-limit '" + p_limit + "': the pressure limit must be a finite number of bar");
        p.has_p_limit = true;
    }
    if (app.count("--solver") > 0) {
        if (!solver_of_name(solver, p.solver)) return fail("--solver '" + solver + "': the solver is relaxed or bracketed");
        p.has_solver = true;
    }
    if (app.count("--condensed") > 0) {
        if (!condensed_of_name(condensed, p.condensed))
            return fail("--condensed '" + condensed + "': the condensed products are inert or flowing");
        p.has_condensed = true;
    }
    if (app.count("--envelope-until") > 0) {
        if (!finite_real(envelope_until, p.envelope_until) || !(p.envelope_until > 0))
            return fail("--envelope-until '" + envelope_until + "': the end of the envelopes' time grid must be a finite number of seconds above 0");
        p.has_envelope_until = true;
    }
    if (app.count("--envelope-points") > 0) {
        int64_t n = 0;
        if (!whole_number_64(envelope_points, 2, max_envelope_points, n))
            return fail("--envelope-points '" + envelope_points + "': the points of the envelopes' time grid must be a whole number from 2 to "
                        + std::to_string(max_envelope_points));
        p.envelope_points = static_cast<int>(n);
    }
    if (app.count("--tag") > 0) {
        if (tag.empty()) return fail("--tag '': the tag must not be empty");
        // The tag becomes part of file names, where a '/' would point into another directory and a
        // NUL would end the path early for the system.
        if (tag.find('/') != std::string::npos || tag.find('\0') != std::string::npos)
            return fail("--tag '" + tag + "': the tag must not contain '/' or a NUL byte");
        if (const std::string why = title_refusal(tag); !why.empty()) return fail("--tag '" + tag + "': " + why);
        p.tag = tag;
    }
    if (app.count("--merge-count") > 0 && !whole_number_64(merge_count, 1, max_variants, p.merge_count))
        return fail("--merge-count '" + merge_count + "': the number of shards must be a whole number from 1 to " + std::to_string(max_variants));
    if (app.count("--shard") > 0) {
        const std::size_t slash = shard.find('/');
        int64_t k = 0, n = 0;
        // N is read before K because it is the upper bound of K: in "2/4" N is 4 and K must lie in
        // 1 to 4. Without a slash the test stops before any substr.
        if (slash == std::string::npos || !whole_number_64(std::string_view(shard).substr(slash + 1), 1, max_variants, n)
            || !whole_number_64(std::string_view(shard).substr(0, slash), 1, n, k))
            return fail("--shard '" + shard + "': expected K/N with 1 <= K <= N, e.g. --shard 2/4");
        p.shard_k = k;
        p.shard_n = n;
    }
    if (merging && p.merge_files.empty()) return fail("--merge needs the shard files to merge");
    if (!p.merge_files.empty() && p.merge_count > 0) return fail("--merge and --merge-count do not go together");
    if ((!p.merge_files.empty() || p.merge_count > 0) && p.shard_n > 0) return fail("--merge and --shard do not go together");
    if (cases.empty()) return fail("no case file given; usage: queima-sweep CASE [options], see --help");
    if (cases.size() > 1) return fail("more than one case file given ('" + cases[0] + "', '" + cases[1] + "')");
    p.case_path = cases[0];

    if (runs_given && p.samples.empty()) return fail("--runs counts the draws of --sample, and no --sample is given");
    // Without samples a grid point has one run, so the variants are exactly the grid points and
    // the divisions by runs in variant_values still hold.
    if (p.samples.empty()) p.runs = 1;
    else if (!runs_given) p.runs = 1000;

    // Comparing addresses finds a field given to two --vary, to two --sample or to one of each.
    // Left in, the later value would overwrite the earlier one in make_variant_case.
    const std::vector<const sweep_field*> f = varied_fields(p);
    for (std::size_t i = 0; i < f.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (f[i] == f[j]) return fail(std::string("the field ") + f[i]->name + " is varied twice");

    // The variant count, without overflow.
    int64_t n = p.runs;
    // Compares before multiplying, so the product never goes past the limit. With a limit of 100,
    // n = 30 and a count of 4, 30 is above 100 / 4 = 25 and the sweep is refused.
    for (const grid_axis& g : p.grids) {
        if (n > max_variants / g.count) return fail("too many variants: at most " + std::to_string(max_variants) + " in one sweep");
        n *= g.count;
    }
    return r;
}

// Grids first, then samples, each in the order given. variant_values writes its numbers in this
// same order, and code that pairs the two by index depends on that.
std::vector<const sweep_field*> varied_fields(const sweep_plan& p) {
    std::vector<const sweep_field*> out;
    for (const grid_axis& g : p.grids) out.push_back(g.field);
    for (const sample_axis& a : p.samples) out.push_back(a.field);
    return out;
}

// The product of the counts; without grids it is 1, the case itself as the single point.
int64_t grid_point_count(const sweep_plan& p) {
    int64_t n = 1;
    for (const grid_axis& g : p.grids) n *= g.count;
    return n;
}

// The product stays within max_variants for a plan from parse_arguments, which has checked it.
int64_t variant_count(const sweep_plan& p) { return grid_point_count(p) * p.runs; }

// ---- Draws ------------------------------------------------------------------------------

double draw(const sample_axis& a, pcg32& r) {
    switch (a.dist) {
    case distribution::normal: return a.p1 + a.p2 * standard_normal(r);
    case distribution::uniform: return a.p1 + (a.p2 - a.p1) * uniform01(r);
    case distribution::triangular: {
        const double lo = a.p1, mode = a.p2, hi = a.p3;
        const double u = uniform01(r);
        // With no width the formulas below would divide by zero. The number has been drawn by
        // then, so the samples that follow get the same draws whether or not this one has a width.
        if (!(hi > lo)) return lo;
        // The inverse of F(x) = (x - lo)^2 / ((hi - lo)(mode - lo)) below the
        // mode, 1 - (hi - x)^2 / ((hi - lo)(hi - mode)) above it.
        if (u < (mode - lo) / (hi - lo)) return lo + std::sqrt(u * (hi - lo) * (mode - lo));
        return hi - std::sqrt((1 - u) * (hi - lo) * (hi - mode));
    }
    }
    return 0;
}

// Works out the values of variant k from the plan and k alone, so any thread or shard gets the
// same numbers for it. The runs of one grid point have consecutive k.
void variant_values(const sweep_plan& p, int64_t k, std::vector<double>& out) {
    out.assign(p.grids.size() + p.samples.size(), 0.0);
    int64_t g = k / p.runs;
    // Reads the grid point as a number whose digits are the positions in the grids, the last grid
    // being the lowest digit. With counts 3 and 4, 10 runs and k = 57, the point is 5: the last
    // grid is at 5 % 4 = 1 and the first at 5 / 4 = 1.
    for (std::size_t i = p.grids.size(); i-- > 0;) {
        const grid_axis& a = p.grids[i];
        out[i] = grid_value(a, g % a.count);
        g /= a.count;
    }
    if (p.samples.empty()) return;
    // Each variant has a generator of its own from the seed and k, which keeps its draws
    // independent of what ran before it. All its samples draw from that one generator in turn, so
    // changing the order of --sample changes the values.
    pcg32 r = pcg32_seeded(p.seed, static_cast<uint64_t>(k));
    for (std::size_t i = 0; i < p.samples.size(); ++i) out[p.grids.size() + i] = draw(p.samples[i], r);
}

// ---- Variants ---------------------------------------------------------------------------

namespace {

// Whether a grid or a sample varies the field `name`.
bool is_varied(const sweep_plan& p, const char* name) {
    const sweep_field* const f = find_field(name);
    for (const sweep_field* v : varied_fields(p))
        if (v == f) return true;
    return false;
}

// Whether some variant has the value v in the integer field `name`: a value
// of its grid, or the case's own value when no grid varies it (an integer
// field is never sampled).
bool some_variant_has(const sweep_plan& p, const case_input& c, const char* name, int32_t v) {
    const sweep_field* const f = find_field(name);
    for (const grid_axis& g : p.grids) {
        if (g.field != f) continue;
        for (int64_t i = 0; i < g.count; ++i)
            if (grid_value(g, i) == v) return true;
        // A field is varied by one grid at most, so its grid settles the question: the case's own
        // value is replaced in each variant and must not be looked at.
        return false;
    }
    return field_value(*f, c) == v;
}

// The values of the integer field `name` over the variants: its grid's, or
// the case's own.
std::vector<int32_t> variant_integers(const sweep_plan& p, const case_input& c, const char* name) {
    const sweep_field* const f = find_field(name);
    std::vector<int32_t> out;
    for (const grid_axis& g : p.grids) {
        if (g.field != f) continue;
        for (int64_t i = 0; i < g.count; ++i) {
            const int32_t v = static_cast<int32_t>(grid_value(g, i));
            // A grid can repeat a value, as 1:1:3 does, and each value is wanted once.
            if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
        }
        return out;
    }
    out.push_back(static_cast<int32_t>(field_value(*f, c)));
    return out;
}

// Why a variant of grain type `grao` and burn-rate choice `tab_pq` does not
// use the case value `v`, or empty when it does (or when the sweep leaves
// the question to a note: Ds outside expansion mode 2).
std::string unused_because(const case_value& v, const case_input& c, int32_t grao, int32_t tab_pq) {
    if (v.condition == value_condition::expansion_2) return {};
    // An otherwise default case that carries the pair of integers asked about, with the case's
    // mode and propellant file, so that value_is_used can be asked without building a variant.
    case_input probe;
    probe.grao = grao;
    probe.tab_pq = tab_pq;
    probe.expansion = c.expansion;
    probe.propellant.file = c.propellant.file;
    if (value_is_used(v, probe)) return {};
    // The grain type is given as the reason before the other conditions. Its range is tested
    // first, so grain_bit is asked about types 1 to 11 alone.
    if (v.grains != every_grain && (grao < 1 || grao > 11 || (v.grains & grain_bit(grao)) == 0))
        return "the variants of grain type " + std::to_string(grao) + " do not use it";
    switch (v.condition) {
    case value_condition::no_burn_rate_table:
        return "the variants with tab_pq = 1 do not use it: their burn rate comes from the rows of tabela_pq.txt";
    case value_condition::no_propellant_file:
        return "the case's +propellant file " + c.propellant.file + " gives the gas properties in its place";
    default: return "the variants do not use it";
    }
}

}  // namespace

// Returns the first reason to refuse the sweep, or an empty text. It works from the grids and the
// case without building variants, so a bad combination shows up before any simulation.
std::string check_plan_with_case(const sweep_plan& p, const case_input& c) {
    if (c.expansion != 2 && some_variant_has(p, c, "expansion", 2) && !is_varied(p, "Ds"))
        return "variants in expansion mode 2 need the exit diameter Ds, which the case (mode "
               + std::to_string(c.expansion) + ") does not give: add --vary Ds=... or --sample Ds=...";
    // A varied value that a variant does not use gives variants that differ
    // in nothing, and figures over copies of one run. Grain type and tab_pq
    // are integers, varied by grids alone, so every pair of their values is
    // some variant's.
    for (const int32_t grao : variant_integers(p, c, "grao"))
        for (const int32_t tab_pq : variant_integers(p, c, "tab_pq"))
            for (const sweep_field* f : varied_fields(p)) {
                // Fields of a setting have no case value to ask about and are passed over here;
                // make_variant_case checks whether their setting is there.
                if (f->value == nullptr) continue;
                const std::string why = unused_because(*f->value, c, grao, tab_pq);
                if (!why.empty())
                    return std::string(f->name) + " is varied, but " + why + "; those variants would be copies of one run";
            }
    return {};
}

// One variant with tab_pq = 1 is enough, since make_variant_case copies the table's columns from
// the base and does not read them itself.
bool plan_needs_table(const sweep_plan& p, const case_input& c) { return some_variant_has(p, c, "tab_pq", 1); }

std::vector<std::string> plan_notes(const sweep_plan& p, const case_input& c) {
    std::vector<std::string> notes;
    // A note and not a refusal: the sweep still runs, with Ds set to 0 in each variant.
    if (is_varied(p, "Ds") && !some_variant_has(p, c, "expansion", 2))
        notes.push_back("note: Ds is varied, but no variant is in expansion mode 2, where alone it is used");
    return notes;
}

variant_case make_variant_case(const sweep_plan& p, const sweep_base& b, const std::vector<double>& values) {
    variant_case v;
    v.c = b.c;
    case_input& c = v.c;
    const std::vector<const sweep_field*> f = varied_fields(p);
    bool Ds_varied = false;
    // values must be in the order of varied_fields, as variant_values gives them.
    for (std::size_t i = 0; i < f.size() && i < values.size(); ++i) {
        set_field(*f[i], c, values[i]);
        Ds_varied = Ds_varied || f[i] == find_field("Ds");
        // A value that means something only beside the setting's other
        // values (T_I without T_REF and sigma_p) needs the setting in the case.
        if (f[i]->setting != nullptr && f[i]->setting->parts[f[i]->part].needs_setting
            && !get_part(b.c, f[i]->setting->id, 0).on) {
            // The base case was asked and not c, because set_field has already written to the
            // setting in c.
            v.ok = false;
            v.error = std::string(f[i]->name) + " is a value of +" + f[i]->setting->name
                      + ", which the case does not have; give the setting in the case";
            return v;
        }
    }
    // The mode first, then the solver the sweep chose (a case that chose
    // none takes the bracketed one).
    if (p.has_condensed) set_condensed(c, p.condensed);
    if (p.has_solver) {
        c.solver = p.solver;
        c.solver_given = true;
    }

    // Line 26: the exit diameter follows the mode in mode 2 alone; otherwise
    // the mode is followed by the comment's "::" and Ds stays 0.
    if (c.expansion == 2) {
        // The case has no diameter to fall back on here, as its own mode is not 2 and the sweep
        // does not give one.
        if (b.c.expansion != 2 && !Ds_varied) {
            v.ok = false;
            v.error = "expansion mode 2 without an exit diameter Ds";
            return v;
        }
        c.expansion_texto = padded_text(free_form(c.Ds));
    } else {
        // Outside mode 2 a varied Ds is dropped too. The text is rewritten just for a base in mode
        // 2, whose text holds the diameter; otherwise the case's own text stays.
        c.Ds = 0;
        if (b.c.expansion == 2) c.expansion_texto = padded_text("::");
    }

    // The burn-rate table is read with tab_pq = 1 alone.
    if (c.tab_pq == 1) {
        // The columns belong to the base and are copied into each variant, so threads do not share
        // them. The other branch empties them, because the base may hold a table that this variant
        // does not use.
        c.p_lim = b.p_lim;
        c.n_tab = b.n_tab;
        c.a_tab = b.a_tab;
    } else {
        c.p_lim.clear();
        c.n_tab.clear();
        c.a_tab.clear();
    }

    // In strict mode (--strict or the case's +strict) a variant holding a
    // value that cannot be simulated is refused as the case would be.
    if (p.strict || b.c.strict) {
        // Just the first error is reported. It is asked for with an empty file name, which is why
        // it can begin with ": line ".
        const std::vector<std::string> errors = strict_errors(c, {}, "");
        if (!errors.empty()) {
            std::string why = errors.front();
            if (const std::size_t at = why.find(": ", why.find("line ")); why.rfind(": line ", 0) == 0 && at != std::string::npos)
                why = why.substr(at + 2);
            v.ok = false;
            v.error = "strict mode refuses this variant: " + why;
            return v;
        }
    }

    // The physics settings as the reader checks them.
    if (const std::string why = physics_refusal(c); !why.empty()) {
        v.ok = false;
        v.error = "the reader refuses this variant: " + why;
        return v;
    }

    // A case with more than one segment or a gap carries a "+segments N gap"
    // setting, which the reader checks.
    if (c.segments != 1 || c.segment_gap != 0) {
        // One segment without a gap is the plain case and skips this check. The numbers are passed
        // as text too, in the place of what a user would have typed in the setting.
        const std::string why =
            segments_refusal(c.segments, c.segment_gap, c.grao, std::to_string(c.segments), free_form(c.segment_gap));
        if (!why.empty()) {
            v.ok = false;
            v.error = "the reader refuses this variant: " + why;
            return v;
        }
    }
    if (const std::string why = erosive_flow_refusal(c); !why.empty()) {
        v.ok = false;
        v.error = "the reader refuses this variant: " + why;
        return v;
    }
    return v;
}

namespace {

// The case-file line of a field (0: a setting line of its own).
int line_of_field(const sweep_field* f) { return f->line; }

// "<file>: line N: text" with an empty file name and line N for value line N.
bool split_warning(const std::string& w, int& line, std::string& text) {
    const std::string head = ": line ";
    if (w.rfind(head, 0) != 0) return false;
    std::size_t at = head.size();
    line = 0;
    while (at < w.size() && w[at] >= '0' && w[at] <= '9') line = line * 10 + (w[at++] - '0');
    if (w.compare(at, 2, ": ") != 0) return false;
    text = w.substr(at + 2);
    return true;
}

}  // namespace

// Builds each variant of this run or shard without simulating it and collects the warnings that
// the case alone does not give. They are merged by case-file line, so a large sweep gives one
// message per line, with a count, the ranges of the values and one example.
std::vector<std::string> value_warnings(const sweep_plan& p, const sweep_base& b) {
    std::size_t lines[27];
    for (std::size_t i = 0; i < 27; ++i) lines[i] = i;
    // What the unvaried case already warns about; variants that repeat the very same text are not
    // reported again.
    const std::vector<std::string> own = case_warnings(b.c, "", lines);
    const std::vector<const sweep_field*> f = varied_fields(p);
    struct group {
        int line = 0;
        std::string text;
        int64_t count = 0;
        std::vector<double> lo, hi;
    };
    std::vector<group> groups;
    const int64_t n = variant_count(p);
    // The same variants that variant_index gives: shard 2 of 4 starts at 1 and goes on with 5, 9
    // and so on.
    const int64_t first = p.shard_n > 0 ? p.shard_k - 1 : 0, stride = p.shard_n > 0 ? p.shard_n : 1;
    int64_t checked = 0;
    std::vector<double> values;
    for (int64_t k = first; k < n; k += stride) {
        ++checked;
        variant_values(p, k, values);
        const variant_case vc = make_variant_case(p, b, values);
        // A refused variant counts as checked but adds no warning; run_variant puts the reason
        // into its row.
        if (!vc.ok) continue;
        std::vector<int> seen;
        for (const std::string& w : case_warnings(vc.c, "", lines)) {
            if (std::find(own.begin(), own.end(), w) != own.end()) continue;
            int line = 0;
            std::string text;
            if (!split_warning(w, line, text)) continue;
            // A variant counts once per line even if that line has several warnings, so the count
            // is one of variants and cannot pass the number checked.
            if (std::find(seen.begin(), seen.end(), line) != seen.end()) continue;
            seen.push_back(line);
            auto g = std::find_if(groups.begin(), groups.end(), [&](const group& x) { return x.line == line; });
            if (g == groups.end()) {
                // The first variant of a group supplies the example text and both ends of the
                // ranges. Its count starts at 0 because the line after this block adds it.
                groups.push_back(group{line, text, 0, values, values});
                g = groups.end() - 1;
            }
            ++g->count;
            for (std::size_t i = 0; i < values.size(); ++i) {
                g->lo[i] = std::min(g->lo[i], values[i]);
                g->hi[i] = std::max(g->hi[i], values[i]);
            }
        }
    }
    std::sort(groups.begin(), groups.end(), [](const group& x, const group& y) { return x.line < y.line; });
    std::vector<std::string> out;
    for (const group& g : groups) {
        std::vector<std::size_t> which;
        // Names the varied fields that stand on the warned line. If none does, the cause may be
        // any of them, and all are listed.
        for (std::size_t i = 0; i < f.size(); ++i)
            if (line_of_field(f[i]) == g.line) which.push_back(i);
        if (which.empty())
            for (std::size_t i = 0; i < f.size(); ++i) which.push_back(i);
        std::string ranges;
        for (std::size_t i : which) {
            if (!ranges.empty()) ranges += ", ";
            ranges += std::string(f[i]->name) + " " + free_form(g.lo[i]);
            if (g.hi[i] != g.lo[i]) ranges += " to " + free_form(g.hi[i]);
        }
        out.push_back("warning: " + std::to_string(g.count) + " of " + std::to_string(checked) + " variants (" + ranges
                      + "), for example: " + g.text);
    }
    return out;
}

// ---- Envelopes ----------------------------------------------------------------------------

envelope_grid envelope_of(const sweep_plan& p, double base_total) {
    envelope_grid e;
    if (!p.envelopes) return e;
    e.points = p.envelope_points;
    e.groups = grid_point_count(p);
    e.per_group = p.runs;
    const int64_t most = p.samples.empty() ? max_envelope_groups_grid : max_envelope_groups_sampled;
    if (e.groups > most) {
        e.why_not = "no envelopes: " + std::to_string(e.groups) + " grid points, at most " + std::to_string(most)
                    + (p.samples.empty() ? " for the curves of a grid" : " for the envelopes of samples");
        return e;
    }
    // An unvaried case of 4 s gives a grid up to 6 s. base_total_time reports failure as NaN,
    // which the negated test below catches.
    e.until = p.has_envelope_until ? p.envelope_until : 1.5 * base_total;
    if (!(e.until > 0) || !std::isfinite(e.until)) {
        e.why_not = "no envelopes: the unvaried case has no total time to take 1.5 times of; give --envelope-until";
        return e;
    }
    e.on = true;
    return e;
}

envelope_grid plan_envelope(const sweep_plan& p, const sweep_base& b) {
    // The total of 1 is a placeholder to learn whether envelopes are possible at all. The base
    // case is simulated just when they are and its duration is really needed for the end of the
    // grid.
    const envelope_grid first = envelope_of(p, 1);
    if (!first.on || p.has_envelope_until) return first;
    return envelope_of(p, base_total_time(p, b));
}

// Grid times run from 0 at g = 0 to until at g = points - 1. With 501 points and an end of 5 s, g
// = 100 is at 1 s. There must be at least 2 points, which parse_arguments ensures.
double envelope_time(const envelope_grid& e, int g) {
    return e.until * static_cast<double>(g) / static_cast<double>(e.points - 1);
}

// Makes c ready for a new run, also when it was used before. c keeps the address of e, so the grid
// must outlive it. Dividing by 100000 turns pascals into bar, the unit of the rows.
void curve_start(gridded_curve& c, const envelope_grid& e, double Patm) {
    c.e = &e;
    c.p_outside = Patm / 100000;
    c.p.assign(static_cast<std::size_t>(e.points), 0.0);
    c.F.assign(static_cast<std::size_t>(e.points), 0.0);
    c.next = 0;
    c.has_prev = false;
    c.cut = false;
}

// Puts the uneven rows of a run onto the grid while it runs, without storing them. Each call fills
// the grid times up to t that are still open, so rows must come in order of time; a long step may
// fill several points and a short one none.
void curve_row(gridded_curve& c, double t, double p_bar, double F) {
    const envelope_grid& e = *c.e;
    while (c.next < e.points) {
        const double tg = envelope_time(e, c.next);
        if (tg > t) break;
        double pv = p_bar, Fv = F;
        if (tg < t) {
            // Grid times before the first row have nothing to interpolate from and get the outside
            // pressure and no thrust.
            if (!c.has_prev) {
                pv = c.p_outside;
                Fv = 0;
            } else {
                // Linear between two rows: from 10 bar at 1 s to 20 bar at 3 s, the grid time 1.5
                // s has w = 0.25 and 12.5 bar. Grid times up to t0 were filled by the earlier
                // call, so t0 lies below tg, which is below t, and the divisor is positive.
                const double w = (tg - c.t0) / (t - c.t0);
                pv = c.p0 + (p_bar - c.p0) * w;
                Fv = c.F0 + (F - c.F0) * w;
            }
        }
        c.p[static_cast<std::size_t>(c.next)] = pv;
        c.F[static_cast<std::size_t>(c.next)] = Fv;
        ++c.next;
    }
    // The run goes on beyond the grid, so its curve shows just the first part.
    if (t > e.until) c.cut = true;
    c.has_prev = true;
    c.t0 = t;
    c.p0 = p_bar;
    c.F0 = F;
}

// After the last row the motor is taken to be at outside pressure without thrust, which gives
// curves of different length the same number of points. Calling it again changes nothing.
void curve_end(gridded_curve& c) {
    for (; c.next < c.e->points; ++c.next) {
        c.p[static_cast<std::size_t>(c.next)] = c.p_outside;
        c.F[static_cast<std::size_t>(c.next)] = 0;
    }
}

// Simulates the unvaried case to its end and returns its total time, or NaN when the case is
// refused or cannot start. Sampled fields take the case's own value and not the centre of their
// distribution.
double base_total_time(const sweep_plan& p, const sweep_base& b) {
    // The case's own values, but those of the grids of one value, which
    // hold for the whole sweep.
    std::vector<double> values;
    for (const sweep_field* f : varied_fields(p))
        values.push_back(field_value(*f, b.c));
    // Grids come first in varied_fields, so grid i is value i.
    for (std::size_t i = 0; i < p.grids.size(); ++i)
        if (p.grids[i].count == 1) values[i] = p.grids[i].from;
    const variant_case vc = make_variant_case(p, b, values);
    if (!vc.ok) return std::nan("");
    simulation s = start_simulation(vc.c);
    if (!s.started.ok) return std::nan("");
    step_event ev;
    // The steps themselves are not needed, but finish_run works on a simulation that has been
    // stepped to its end.
    while (next_step(s, ev)) {
    }
    return finish_run(s).figures.tempo;
}

// Makes, simulates and sums up variant k. ran is set whenever there is an outcome, even a refusal
// with its note; it stays false when stop ended the run. valid is set just after a complete
// simulation. When curve is given, its e must already point to the grid.
variant_row run_variant(const sweep_plan& p, const sweep_base& b, int64_t k, const std::atomic<int>* stop, gridded_curve* curve) {
    variant_row row;
    variant_values(p, k, row.values);
    const variant_case vc = make_variant_case(p, b, row.values);
    if (!vc.ok) {
        row.ran = true;
        row.note = vc.error;
        return row;
    }
    simulation s = start_simulation(vc.c);
    if (!s.started.ok) {
        row.ran = true;
        row.note = start_error(s.c, s.started);
        return row;
    }
    step_event ev;
    uint32_t steps = 0;
    if (curve != nullptr) curve_start(*curve, *curve->e, vc.c.Patm);
    while (next_step(s, ev)) {
        // Not each step yields a row, and the curve takes the ones that do.
        if (curve != nullptr && ev.has_row) curve_row(*curve, ev.row.tempo, ev.row.p, ev.row.Fd);
        // The stop flag is looked at once in 1024 steps, when the low ten bits of the counter are
        // zero, which keeps the loop cheap. The row goes back with ran still false, so a half-done
        // run is not mistaken for a result.
        if ((++steps & 1023u) == 0 && stop != nullptr && stop->load(std::memory_order_relaxed) != 0) return row;
    }
    if (curve != nullptr) {
        curve_end(*curve);
        row.cut = curve->cut;
    }

    const finished_run r = finish_run(s);
    const summary_figures& f = r.figures;
    row.ran = true;
    row.valid = true;
    row.I_total = r.totals.I_total;
    row.F_avg = f.Fd_medio;
    row.F_max = r.totals.Fd_max;
    row.p_max = f.p_max;
    row.p_avg = f.p_medio;
    row.t_burn = r.totals.t_burn_end;
    row.t_total = f.tempo;
    row.Isp = f.Is_med;
    row.Isp_real = f.Is_real;
    row.Kn_peak = r.design.Kn_peak;
    row.has_port = r.design.has_port;
    row.G_peak = r.design.G_peak;
    row.class_text = impulse_class(r.totals.I_total);
    row.health = health_flags(health_warnings(r.c, r.health, f.m_prop));
    return row;
}

// ---- Workers ----------------------------------------------------------------------------

namespace {

// What each thread runs until the variants are used up or stop is set. A position is claimed by
// one thread and rows is not resized meanwhile, so rows are written without a lock; the curve file
// is shared and needs one.
void work_loop(sweep_work* w) {
    const int64_t n = static_cast<int64_t>(w->rows.size());
    gridded_curve curve;
    std::vector<double> record;
    if (w->envelope != nullptr) curve.e = w->envelope;
    for (;;) {
        if (w->stop != nullptr && w->stop->load(std::memory_order_relaxed) != 0) break;
        // fetch_add gives each caller a different number, and that is all that is asked of it, so
        // relaxed order is enough. The counter runs past n once for each worker that finds nothing
        // left.
        const int64_t local = w->next.fetch_add(1, std::memory_order_relaxed);
        if (local >= n) break;
        // local is the position within this run and picks the row and the curve record; k is the
        // variant's number in the whole sweep and picks its values.
        const int64_t k = variant_index(*w->plan, local);
        variant_row& row = w->rows[static_cast<std::size_t>(local)];
        if (w->envelope == nullptr) {
            row = run_variant(*w->plan, *w->base, k, w->stop);
        } else {
            // A variant that does not run has the outside values throughout.
            curve_start(curve, *w->envelope, w->base->c.Patm);
            row = run_variant(*w->plan, *w->base, k, w->stop, &curve);
            // run_variant returns early for a refused or stopped variant without closing the
            // curve, so the points still open are filled here.
            if (curve.next < w->envelope->points) curve_end(curve);
            const std::size_t np = static_cast<std::size_t>(w->envelope->points);
            // A record holds all pressures, then all thrusts, then 1 or 0 for cut. With 501 points
            // the thrusts start at index 501 and the flag is at 1002.
            record.resize(curve_record_doubles(w->envelope->points));
            std::copy(curve.p.begin(), curve.p.end(), record.begin());
            std::copy(curve.F.begin(), curve.F.end(), record.begin() + static_cast<std::ptrdiff_t>(np));
            record[2 * np] = row.cut ? 1 : 0;
            // Seeking and writing must happen as one step, or another thread could move the
            // position in between. Records have one size and are placed by local, so they may be
            // written in any order.
            std::lock_guard<std::mutex> g(w->curves->lock);
            w->curves->f.seekp(static_cast<std::streamoff>(local) * static_cast<std::streamoff>(record.size() * sizeof(double)));
            w->curves->f.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size() * sizeof(double)));
            // Noted under the same lock and not cleared here; the worker goes on, so the rows are
            // still completed when the curve file fails.
            if (!w->curves->f) w->curves->failed = true;
        }
        // Stopped variants are left out, so finished counts those with an outcome, refused ones
        // included.
        if (row.ran) w->finished.fetch_add(1, std::memory_order_relaxed);
    }
    // The last act of a worker. The release order pairs with the acquire in work_running, so
    // whoever reads 0 there also sees the rows the workers wrote.
    w->workers.fetch_sub(1, std::memory_order_release);
}

}  // namespace

// Takes --jobs, or else the number of cores, which the library may report as 0 when unknown. There
// are never more threads than variants, and at least one even for a shard without any.
int worker_count(const sweep_plan& p) {
    int64_t n = p.jobs;
    if (n <= 0) n = static_cast<int64_t>(std::thread::hardware_concurrency());
    if (n <= 0) n = 1;
    const int64_t variants = run_variant_count(p);
    if (n > variants) n = variants;
    return static_cast<int>(n < 1 ? 1 : n);
}

// The number of variants in this run, rounded up for a shard. Of 10 variants, shard 2 of 4 has (10
// - 1 + 3) / 4 = 3, namely 1, 5 and 9; a shard whose K is above the number of variants has none.
int64_t run_variant_count(const sweep_plan& p) {
    const int64_t n = variant_count(p);
    if (p.shard_n <= 0) return n;
    return n > p.shard_k - 1 ? (n - (p.shard_k - 1) + p.shard_n - 1) / p.shard_n : 0;
}

// Position in the shard to variant of the sweep: local 2 of shard 2 of 4 is 1 + 4 * 2 = 9.
int64_t variant_index(const sweep_plan& p, int64_t local) { return p.shard_n <= 0 ? local : p.shard_k - 1 + p.shard_n * local; }

// Sets up the shared state and then starts the threads. w keeps the addresses of the plan, base,
// stop flag, grid and store, so all of them, and w itself, must stay in place until finish_work
// has returned. Threads of earlier work must have been joined before.
void start_work(sweep_work& w, const sweep_plan& p, const sweep_base& b, int jobs, const std::atomic<int>* stop,
                const envelope_grid* env, curve_store* store) {
    w.plan = &p;
    w.base = &b;
    w.stop = stop;
    // Curves need both a grid that is on and a store to write to; the workers test envelope alone,
    // so it is null unless both are there.
    w.envelope = (env != nullptr && env->on && store != nullptr) ? env : nullptr;
    w.curves = store;
    w.rows.assign(static_cast<std::size_t>(run_variant_count(p)), variant_row{});
    w.next.store(0);
    w.finished.store(0);
    // Set to the full number before the first thread starts. Counting up as threads start would
    // let an early finisher bring it to 0 while others are still to come.
    w.workers.store(jobs);
    w.threads.clear();
    for (int i = 0; i < jobs; ++i) w.threads.emplace_back(work_loop, &w);
}

// False once each worker has left its loop. The threads still have to be joined by finish_work
// after that.
bool work_running(const sweep_work& w) { return w.workers.load(std::memory_order_acquire) > 0; }

// Waits for the workers and must run before w is destroyed, since destroying a std::thread that
// was not joined ends the program. With the list emptied, a second call does nothing.
void finish_work(sweep_work& w) {
    for (std::thread& t : w.threads) t.join();
    w.threads.clear();
}
