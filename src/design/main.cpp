// queima-design: reads a case, solves one or two targets by the values they
// may change, writes output/<stem>_projetado.txt with only those value tokens
// changed and prints what the designed case achieves, with its health.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "search/design_search.h"
#include "input/case_reader.h"
#include "input/file_bytes.h"
#include "input/propellant_file.h"
#include "input/strict_check.h"
#include "platform/platform.h"
#include "report/console.h"
#include "report/output_file.h"
#include "tool/case_load.h"
#include "tool/command_line.h"
#include "tool/exit_status.h"
#include "tool/front.h"

namespace {

const char* const program = "queima-design";

const char* const design_statuses =
    "Exit status:\n"
    "  0  the designed case is written and its run is clean\n"
    "  1  the case cannot be read, a target is out of reach (the reachable range is said),\n"
    "     or the designed case cannot be written\n"
    "  2  the command line is wrong\n"
    "  3  the designed case is written, but its run is not clean, its peak is above\n"
    "     the casing's rating over its safety factor, or it keeps a value that --strict\n"
    "     refuses or an implausible one on a line the design did not change\n";

int fail(int status, const std::string& text) { return fail_line(program, text, status); }

std::string fixed_text(double v, int decimals) {
    // The largest double has 309 digits before the point, so with a sign, a point and the few
    // decimals asked for here the text fits. to_chars writes a decimal point whatever the locale.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

// "+0.004", "-1.250"; a value that rounds to zero is "+0.000".
std::string signed_text(double v, int decimals) {
    std::string t = fixed_text(v, decimals);
    // Drops the sign of a value that rounds to zero: -0.0004 with three decimals is first
    // "-0.000", holds nothing but minus, zeros and point, and ends as "+0.000".
    if (t[0] == '-' && t.find_first_not_of("-0.") == std::string::npos) t.erase(0, 1);
    return (t[0] == '-' ? "" : "+") + t;
}

// The outcome of the command line, in one of three forms: status -1 with the pairs and case path
// filled; a status of 0 or more with an error text that the caller still has to print; or such a
// status with no text, to be returned as it is.
struct design_options {
    int status = -1;   // -1: go on; else the exit status
    std::string error;
    std::string case_path;
    std::vector<design_pair> pairs;
    case_overrides overrides;   // --strict, --solver, --condensed
};

// The command line: the pairs in the order given, each --target with the
// --vary after it, and the ranges put on the pair that varies their value.
design_options parse_options(const std::vector<std::string>& args) {
    design_options d;
    CLI::App app;
    setup_command_line(app, program,
                       "queima-design: changes values of the case file CASE until its run reaches the targets;\n"
                       "writes output/<stem>_projetado.txt, the case file with only those values changed, and\n"
                       "prints what it achieves. With two pairs the first is solved with the second solved\n"
                       "inside each of its trials.",
                       "", design_statuses);
    std::vector<std::string> files, targets, varies, ranges;
    app.add_option("CASE", files, "the case file");
    app.add_option("--target", targets,
                   "p_max_bar=, p_avg_bar=, impulse_Ns=, burn_time_s=, Kn_max=, flux_max= (peak port mass flux, "
                   "kg/(m2.s)), class=H (95 % of the class's upper limit) or class=H:300 (N.s inside the class)")
        ->type_name("NAME=VALUE")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--vary", varies,
                   "what the target before it may change: Dt, De, Di, L or segments (a whole number: the count "
                   "nearest to the target, said)")
        ->type_name("VALUE")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--range", ranges,
                   "the search range in the case's units (m; a count for segments); default Dt 0.2 to 0.95 of the "
                   "port, lengths and diameters 0.2 to 5 times the case's, segments 1 to 5 times the case's count")
        ->type_name("VALUE=LOW:HIGH")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    std::string solver, condensed;
    add_switch(app, "--strict", d.overrides.strict,
               "refuse a case whose values cannot be simulated or that holds an unknown setting (as +strict)");
    app.add_option("--solver", solver, "how each trial's steps are solved (over the case's +solver; default bracketed)")
        ->type_name("relaxed|bracketed");
    app.add_option("--condensed", condensed, "the condensed products of each trial (over the case's +condensed)")
        ->type_name("inert|flowing");
    d.status = parse_command_line(app, program, args);
    // The parser has ended the run itself, so its status goes back with no error text.
    if (d.status >= 0) return d;
    // Set ahead of the checks so that an early return through bad carries the usage status; it
    // goes back to -1 only once the last check has passed.
    d.status = exit_usage;
    auto bad = [&](std::string e) {
        d.error = std::move(e);
        return d;
    };
    if (app.count("--solver") > 0) {
        solver_kind k{};
        if (!solver_of_name(solver, k)) return bad(bad_value("--solver", solver, "the solver is relaxed or bracketed"));
        // The override stays unset unless the option was given, which is how the case's own
        // setting is kept and how run_main later knows whether there is anything to note.
        d.overrides.solver = k;
    }
    if (app.count("--condensed") > 0) {
        condensed_mode m{};
        if (!condensed_of_name(condensed, m)) return bad(bad_value("--condensed", condensed, "the condensed products are inert or flowing"));
        d.overrides.condensed = m;
    }
    // The values sit in separate lists, which lose how targets and varies alternate. This walk
    // follows the order of the command line and takes the next value of each list through t and v.
    // For "--target A --vary Dt --target B --vary L" it builds the pairs (A, Dt) and (B, L).
    std::size_t t = 0, v = 0;
    // True while the last pair has its target but not yet its vary. It refuses two targets in a
    // row, a vary with no target waiting, and a target left alone at the end.
    bool open = false;
    for (const CLI::Option* o : app.parse_order()) {
        if (o->get_name() == "--target") {
            if (open) return bad("--target " + d.pairs.back().target.text + " has no --vary after it");
            if (d.pairs.size() == 2) return bad("at most two targets");
            design_pair p;
            if (const std::string e = parse_target(targets[t], p.target); !e.empty()) return bad("--target: " + e);
            ++t;
            d.pairs.push_back(p);
            open = true;
        } else if (o->get_name() == "--vary") {
            if (!open) return bad("--vary " + varies[v] + " has no --target before it");
            if (const std::string e = parse_vary(varies[v], d.pairs.back().vary); !e.empty()) return bad("--vary: " + e);
            ++v;
            open = false;
        }
    }
    if (open) return bad("--target " + d.pairs.back().target.text + " has no --vary after it");
    if (d.pairs.empty()) return bad("no --target given; see --help");
    if (d.pairs.size() == 2) {
        const vary_kind a = d.pairs[0].vary, b = d.pairs[1].vary;
        // L and segments are different kinds, so the plain equality test would let them through
        // together although both set the grain's length.
        const bool lengths = (a == vary_kind::L || a == vary_kind::segments) && (b == vary_kind::L || b == vary_kind::segments);
        if (a == b || lengths) return bad("the two targets must vary different values (L and segments both change the length)");
    }
    // Ranges are matched by the value they name, after the pairs are complete, so a --range may
    // stand anywhere on the command line. Since the two pairs vary different values, a range fits
    // at most one of them; if a value is given two ranges, the later one holds.
    for (const std::string& r : ranges) {
        vary_kind k;
        double lo = 0, hi = 0;
        if (const std::string e = parse_range(r, k, lo, hi); !e.empty()) return bad("--range: " + e);
        bool used = false;
        for (design_pair& p : d.pairs)
            if (p.vary == k) {
                p.lo = lo;
                p.hi = hi;
                used = true;
            }
        if (!used) return bad(std::string("--range ") + vary_name(k) + ": no --vary " + vary_name(k));
    }
    if (files.size() != 1)
        return bad(files.empty() ? "no case file given; see --help" : "give one case file, not " + std::to_string(files.size()));
    d.case_path = files[0];
    d.status = -1;
    return d;
}

}  // namespace

static int run_main(int argc, char** argv) {
    console_begin();
    const design_options opt = parse_options(program_arguments(argc, argv));
    // The error text is tested before the status because a refused option sets both; testing the
    // status first would end the program without saying why.
    if (!opt.error.empty()) return fail(exit_usage, opt.error);
    if (opt.status >= 0) return opt.status;
    const std::vector<design_pair>& pairs = opt.pairs;
    const std::string& case_path = opt.case_path;

    // Asked before the case is loaded and the search run, so that an unusable output directory is
    // reported at once and not after all the trials.
    if (const std::string why = output_dir_refusal(); !why.empty()) return fail(exit_failed, why);
    design_base b;
    b.path = case_path;
    loaded_case l = load_case(program, case_path, opt.overrides);
    if (l.status != 0) return l.status;
    b.c = l.c;
    b.text = l.rd.case_text;
    // The same overrides go to the loader and into the base, so the search has the settings the
    // case was loaded with.
    b.overrides = opt.overrides;
    const std::string stem = l.stem;
    std::string error;
    for (const design_pair& p : pairs) {
        // Refuses pairs that the grain cannot follow before any trial is run: only the listed
        // grain types are cut into segments.
        if (p.vary == vary_kind::segments && !(b.c.grao == 3 || b.c.grao == 5 || b.c.grao == 6 || b.c.grao == 7 || b.c.grao == 9))
            return fail(exit_failed, "--vary segments: grain type " + std::to_string(b.c.grao) + " is not cut into segments (types 3, 5, 6, 7, 9)");
        // For types 1 and 5 a core diameter of zero, below zero or NaN means there is no core to
        // vary; the negated comparison is what catches NaN as well.
        if (p.vary == vary_kind::Di && (b.c.grao == 1 || b.c.grao == 5) && !(b.c.Di > 0))
            return fail(exit_failed, "--vary Di: the grain has no core");
    }

    const design_result d = design(b, pairs);
    if (!d.found) return fail(exit_failed, d.refusal);

    std::string text;
    // Builds the case text with the solved values in it. This same text is written to the file and
    // parsed again below, so the checks at the end are made on exactly what was written.
    if (!trial_text(b, d.values, text, error)) return fail(exit_failed, error);
    const std::string out_path = "./output/" + stem + "_projetado.txt";
    if (const write_result w = write_file(out_path, text); !w.ok) return fail(exit_failed, w.error);

    // What the designed case achieves.
    for (const auto& [kind, v] : d.values.set) {
        // b.c is still the case as loaded, so this is the value before the design.
        const double was = case_value(b.c, kind);
        if (kind == vary_kind::segments)
            std::printf("%s = %lld (the case: %d)\n", vary_name(kind), std::llround(v), b.c.segments);
        else
            std::printf("%s = %s m (%s mm; the case: %s mm)\n", vary_name(kind), value_text(v).c_str(),
                        fixed_text(v * 1000, 3).c_str(), fixed_text(was * 1000, 3).c_str());
    }
    for (const design_pair& p : pairs) {
        // The target's kind is also its index in the run's figures, so the order of that
        // enumeration and of fig must stay the same; the summary below reads fig by plain numbers.
        const double got = d.run.fig[static_cast<int>(p.target.kind)];
        std::printf("%s: %s %s%s (%s %%)\n", p.target.text.c_str(), target_words(p.target.kind),
                    fixed_text(got, 4).c_str(), std::string(*target_unit(p.target.kind) ? " " : "").append(target_unit(p.target.kind)).c_str(),
                    signed_text((got / p.target.value - 1) * 100, 3).c_str());
    }
    const trial_run& r = d.run;
    std::printf("run: peak pressure %s bar, average pressure %s bar, impulse %s N.s (class %s), burn time %s s, peak Kn %s",
                fixed_text(r.fig[0], 2).c_str(), fixed_text(r.fig[1], 2).c_str(), fixed_text(r.fig[2], 2).c_str(),
                r.class_text.empty() ? "none" : r.class_text.c_str(), fixed_text(r.fig[3], 4).c_str(), fixed_text(r.fig[4], 1).c_str());
    if (r.has_port) std::printf(", peak port mass flux %s kg/(m2.s)", fixed_text(r.fig[5], 1).c_str());
    std::printf("\n");
    if (r.casing_rated) std::printf("casing: margin %s %% to the pressure allowed\n", signed_text(r.casing_margin_pct, 2).c_str());
    std::printf("health: %s\n", r.health.empty() ? "clean" : r.health.c_str());
    std::printf("written: %s\n", out_path.c_str());
    // Pushes the figures out before the notes and warnings that refer to them.
    std::fflush(stdout);
    for (const std::string& n : d.notes) note_line(program, "note: " + n);
    // The designed file keeps the case's own settings lines: a solver or a
    // condensed mode given on the command line is not in it, and queima runs
    // it as the file says unless given the same option.
    if (opt.overrides.solver || opt.overrides.condensed) {
        // The case text is parsed again without the overrides, to learn what the file says by
        // itself. An option that only repeats the file's own setting changes nothing and gets no
        // note.
        case_input own;
        if (parse_case(b.text, b.path, own).ok) {
            std::string given;
            if (opt.overrides.solver && own.solver != *opt.overrides.solver)
                given = std::string("--solver ") + (*opt.overrides.solver == solver_kind::relaxed ? "relaxed" : "bracketed");
            if (opt.overrides.condensed && own.condensed != *opt.overrides.condensed)
                given += std::string(given.empty() ? "" : " ") + "--condensed "
                         + (*opt.overrides.condensed == condensed_mode::flowing ? "flowing" : "inert");
            if (!given.empty())
                note_line(program, "note: the design ran with " + given + ", which " + out_path
                                       + " does not carry: run it with the same "
                                       + (given.find(" --") == std::string::npos ? "option" : "options"));
        }
    }
    // The checks from here on can only raise the status to unclean, and none returns early, so a
    // design with several troubles prints a warning for each of them. The file has been written by
    // now in every case.
    int status = exit_clean;
    if (!r.health.empty()) {
        warning_line(program, "the designed case's run is not clean (" + r.health + "): exit status 3");
        status = exit_unclean;
    }
    if (!r.casing_warning.empty()) {
        warning_line(program, r.casing_warning + ": exit status 3");
        status = exit_unclean;
    }
    // The designed case as written: a value that --strict refuses (a decimal
    // comma read as less than it says) or an implausible one, on a line the
    // design did not change, makes its figures as doubtful as queima's run
    // of that case, whose exit status is 3.
    case_input designed;
    // Parses the text in memory; the output path only labels the messages.
    const read_result drd = parse_case(text, out_path, designed);
    if (drd.ok) {
        // The propellant and the burn-rate table are taken from the loaded case, so that the
        // strict check judges the designed values together with the same propellant data as the
        // design.
        designed.propellant = b.c.propellant;
        designed.p_lim = b.c.p_lim;
        designed.n_tab = b.c.n_tab;
        designed.a_tab = b.c.a_tab;
        // Counted whether or not --strict was given: without it these values do not stop the
        // design, but they still change the exit status.
        const std::size_t refused = strict_errors(designed, text, out_path).size();
        if (refused > 0) {
            warning_line(program, "the designed case holds " + std::to_string(refused)
                                      + (refused == 1 ? " value" : " values")
                                      + " that --strict refuses (the warnings above name the lines): exit status 3");
            status = exit_unclean;
        }
        if (drd.implausible > 0) {
            warning_line(program, "the designed case holds " + std::to_string(drd.implausible)
                                      + (drd.implausible == 1 ? " implausible value" : " implausible values")
                                      + ", most likely in the wrong unit (the warnings above name the lines): exit status 3");
            status = exit_unclean;
        }
    }
    return status;
}

int main(int argc, char** argv) { return checked_exit(program, run_main(argc, argv)); }
