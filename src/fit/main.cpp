// queima-fit: a simulated motor against its static firings. Each case runs in
// memory exactly as queima runs it; the measured and simulated figures are
// compared in ./output/<stem>_ensaio.txt with two overlay charts, and with
// --fit the burn-rate pair, Et or Cd are adjusted to the firings, with their
// uncertainty. --synthesize writes a case's simulation as a firing file.
//
// Exit status: 0 done, every run clean; 2 bad arguments, or a firing whose
// unit looks wrong (without --units-ok); 1 a case, table or firing that
// cannot be read (or a case refused in strict mode), or a file that cannot
// be written (nothing is written after a fault in the inputs); 3 outputs
// written, but a run (at the fitted values when fitting) is not clean, a
// case holds a value strict mode refuses, or a fitted value ended at its
// bound.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "ballistics/finish_run.h"
#include "fit/bootstrap.h"
#include "fit/cross_validate.h"
#include "fit/fit.h"
#include "fit/fit_auto.h"
#include "fit/fit_report.h"
#include "fit/profile.h"
#include "fit/rate_table_fit.h"
#include "fit/synthesize.h"
#include "input/case_reader.h"
#include "input/file_bytes.h"
#include "input/propellant_file.h"
#include "input/strict_check.h"
#include "platform/platform.h"
#include "report/console.h"
#include "tool/case_load.h"
#include "tool/command_line.h"
#include "tool/exit_status.h"
#include "tool/front.h"
#include "report/number_text.h"
#include "report/output_file.h"
#include "report/summary.h"

namespace {

// Prefix handed to fail_line, load_case, the command-line setup and checked_exit. The printf calls
// below spell the same name out in their format strings, so renaming the tool means changing both.
const char* const program = "queima-fit";

const char* const fit_statuses =
    "Exit status:\n"
    "  0  done, every run clean\n"
    "  1  a case, table or firing cannot be read (or a case is refused in strict mode), output/ is\n"
    "     missing, or a file cannot be written (nothing is written after a fault in the inputs)\n"
    "  2  the command line is wrong (also a --fit the cases cannot take: an effect a case does not\n"
    "     have on, a row of the burn-rate table that no firing's burn covers), or a firing's burn\n"
    "     time or thrust looks like another unit (ms, kgf, gf, lbf, kN) and --units-ok is not given\n"
    "     (nothing is written)\n"
    "  3  done and every output written, but a run (at the fitted values when fitting) is not clean,\n"
    "     a case holds a value that --strict refuses or an implausible one, a fitted value ended\n"
    "     at its bound, or a chart could not be drawn\n";
// Hands the status back, so a caller can report and leave in one statement, as in return fail(2,
// message).
int fail(int status, const std::string& message) { return fail_line(program, message, status); }

// Cases read so far that hold a value strict mode refuses (read as written
// without it) or an implausible value: the run's figures are not to be
// trusted, exit status 3.
std::size_t refusable_cases = 0;

// A case file as queima's reader takes it, with the table when tab_pq = 1 and
// its +propellant file; 0, or the exit status of a case that cannot be read
// or is refused in strict mode (its lines written).
int read_case_file(const std::string& path, bool strict, std::string& text, case_input& c) {
    case_overrides o;
    o.strict = strict;
    loaded_case l = load_case(program, path, o);
    // A case that cannot be used leaves before the counter below is touched. The caller passes
    // this status on without printing, because the lines about it are already written.
    if (l.status != 0) return l.status;
    // One case adds at most 1, even when it holds both a refusable and an implausible value. The
    // count is read at the very end by untrusted_status, long after the loaded case is gone.
    if (!l.refusable.empty() || l.rd.implausible > 0) ++refusable_cases;
    // The text is kept beside the parsed case because the pair carries both; the loaded case is
    // local, so its parts are moved out instead of copied.
    text = std::move(l.rd.case_text);
    c = std::move(l.c);
    return 0;
}

// One case with its firing, as typed. The options are a copy of the general ones taken when the
// pair is completed, so a later reading option changes this pair alone.
struct pair_args {
    std::string case_path, firing_path;
    firing_options opts;
};

// The outcome of the command line. run_main looks at help first, then at a non-empty error (exit
// 2), then at synthesize; the other fields count once those three are ruled out.
struct fit_args {
    bool help = false;      // --help or --version: help_text is the whole answer
    std::string help_text;
    std::string error;
    std::vector<pair_args> pairs;
    std::string fit_list;
    bool fit_given = false;   // --fit, even with an empty list (refused)
    bool fix_n = false;       // --fix-n: --fit rate_table keeps each row's n
    bool strict = false, charts = true;
    bool keep_outliers = false;
    bool units_ok = false;     // --units-ok: no stop on a unit hint
    // --synthesize
    bool synthesize = false;
    std::string synth_case, synth_out;
    // Both defaults lie outside what the parser accepts, so they mark an option not given: --rate
    // must be above 0, and --noise may be 0, which is why its marker is -1.
    double rate = 0, noise = -1;
    // 1 is also a seed a user can type, so the value cannot show whether --seed was given;
    // seed_given records that for --synthesize, which insists on it.
    uint64_t seed = 1;
    bool seed_given = false;
    int starts = 8;
    // 0 stands for not given, since --jobs accepts 1 to 10000; the thread count is then left to
    // job_count.
    unsigned jobs = 0;
    int bootstrap = 200;       // resamples; 0 none
    // Compared as plain strings with the firing paths of the pairs, so the name must be typed the
    // same way in both places: ./a.csv does not match a.csv.
    std::vector<std::string> hold_out;   // firing files left out of the fit and predicted
    double noise_corr = 0;     // s, --synthesize
    bool cross_validate = false;   // each pair held out in turn
    bool profile = false;      // --profile: the objective's profile of each fitted value
    int profile_points = default_profile_points;
};

// Reads an argument with the number reader of the firing files. It reports just whether the text
// is a number; each caller checks the range itself, and may pass a field of the result directly
// because a refused value ends the parse with an error.
bool number_arg(const std::string& s, double& v) { return parse_firing_number(s, false, v); }

// Works in two passes. The library first checks the syntax and answers help, version and unknown
// options; then the given arguments are walked again in the order typed, because the meaning of a
// reading option depends on whether it stands before the first pair or after a firing file.
fit_args parse_args(const std::vector<std::string>& a) {
    fit_args r;
    CLI::App app;
    setup_command_line(app, program,
                       "queima-fit: compares each case, run in memory as queima runs it, with the static firing of\n"
                       "that motor and writes output/<stem>_ensaio.txt and the charts output/<stem>_ensaio_empuxo.png\n"
                       "and _pressao.png. Runs in the working directory of queima: ./output/ must exist, tabela_pq.txt\n"
                       "is read from it.\n"
                       "  queima-fit [OPTIONS] CASE FIRING [READING OPTIONS] [CASE2 FIRING2 [READING OPTIONS] ...]\n"
                       "  queima-fit --synthesize CASE --rate HZ --noise PCT --seed N -o FILE",
                       "Reading options (--time to --prop-mass-kg) go before the first pair, for every firing, or\n"
                       "after a firing file, for that one. --synthesize writes the case's simulated thrust and gauge\n"
                       "pressure as a SYNTHETIC firing file, sampled at HZ with Gaussian noise of PCT % of each peak,\n"
                       "a tare offset and 0.3 s before ignition.\n",
                       fit_statuses);
    // These three variables are there because the library wants somewhere to store what it parses.
    // Their contents are not used afterwards; the values come from given_in_order, which keeps the
    // order that separate variables would lose.
    std::vector<std::string> files;
    std::string ignored;
    bool flag = false;
    // Takes any number of positional arguments under one name. Pairing them, and refusing an odd
    // one, is left to the walk below.
    app.add_option("CASE FIRING", files, "pairs of a case file and its firing file")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--fit", ignored,
                   "adjust a, n, Et, alpha, beta, sigma_p (shared by every case), Cd, v_spread, t_ign, throat_erosion (one\n"
                   "per case) to the firings; rate_table: each row of the burn-rate table (tab_pq = 1) its own a and n,\n"
                   "in place of a and n; auto: a, n, Et, Cd, then each effect (erosive burning, flame spread, throat\n"
                   "erosion, grain temperature) kept where the Bayesian information criterion falls")
        ->type_name("LIST|auto");
    add_switch(app, "--fix-n", flag, "with --fit rate_table: each row of the burn-rate table keeps its n");
    app.add_option("--bootstrap", ignored, "resamples of the block bootstrap of the residuals, for 95 % intervals (200; 0 none)")
        ->type_name("N");
    app.add_option("--noise-corr", ignored, "--synthesize: the noise correlated over TAU seconds (0: independent)")
        ->type_name("TAU");
    // Without TakeAll a repeated option would be an error by the library's default for a single
    // value; here each repetition names one more firing to hold out.
    app.add_option("--hold-out", ignored, "fit on the other pairs, then predict this firing (repeatable)")
        ->type_name("FIRING")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    add_switch(app, "--cross-validate", flag,
               "hold out each pair in turn, fit the others and predict it: a table of measured against predicted");
    add_switch(app, "--profile", flag,
               "the profile of the objective for each fitted value (the others refitted), its 95 % interval and chart");
    app.add_option("--profile-points", ignored, "grid points of each profile, odd, from 5 to 201 (21)")->type_name("N");
    app.add_option("--starts", ignored, "starts of the fit: the case's values and a Latin hypercube of the others (8)")
        ->type_name("N");
    app.add_option("--jobs", ignored, "threads of the fit (default one per core); the result is the same for any N")
        ->type_name("N");
    add_switch(app, "--strict", flag, "the strict checks of the cases, as +strict in a case");
    add_switch(app, "--no-charts", flag, "no chart data, scripts or charts");
    add_switch(app, "--units-ok", flag,
               "go on when a firing's burn time or thrust, against the case as given, looks like another unit");
    add_switch(app, "--keep-outliers", flag,
               "take a firing's implausible samples as they are (thrust above 1e7 N, pressure above 1e4 bar, a jump of 100 median steps)");
    app.add_option("--time", ignored, "time column, by 1-based number or header name (default 1)")->type_name("COL");
    app.add_option("--thrust", ignored, "thrust column (default 2; with --pressure, only if given)")->type_name("COL");
    app.add_option("--pressure", ignored, "pressure column")->type_name("COL");
    app.add_option("--time-unit", ignored, "unit of the times (default s)")->type_name("s|ms");
    app.add_option("--thrust-unit", ignored, "unit of the thrusts (default N)")->type_name("N|kN|kgf|gf|lbf");
    app.add_option("--pressure-unit", ignored, "unit of the pressures (default bar)")->type_name("Pa|kPa|MPa|bar|psi");
    add_switch(app, "--pressure-gauge", flag, "the pressures are gauge pressures (default)");
    add_switch(app, "--pressure-absolute", flag, "the pressures are absolute");
    app.add_option("--tare", ignored, "auto: the mean of the samples before ignition, when at least 10")->type_name("auto|none");
    app.add_option("--prop-mass-kg", ignored, "the weighed propellant load, in place of the case's embarked mass")
        ->type_name("KG");
    app.add_option("--synthesize", ignored, "write the case's simulation as a firing file")->type_name("CASE");
    app.add_option("--rate", ignored, "--synthesize: samples per second")->type_name("HZ");
    app.add_option("--noise", ignored, "--synthesize: noise in % of each peak")->type_name("PCT");
    app.add_option("--seed", ignored, "every draw of the fit (1); with --synthesize, of the noise")->type_name("N");
    app.add_option("-o,--output", ignored, "--synthesize: the firing file to write")->type_name("FILE");
    const command_line_outcome parsed = parse_quietly(app, a);
    // A status of 0 or more means the library has already settled the command. With no error text
    // that is help or version, which goes to standard output with exit 0; with an error text it
    // ends in exit 2.
    if (parsed.status >= 0) {
        r.help = parsed.error.empty();
        r.help_text = parsed.out;
        r.error = parsed.error;
        return r;
    }

    // Collects the reading options seen before the first pair. It stops changing once a pair
    // exists, since later ones go to that pair. For --time 2 A FA --time 3 B FB, the first pair
    // ends with column 3 and the second with column 2, taken from here.
    firing_options global;
    // Holds at most one path: filled by a case, emptied by the firing that follows. Non-empty
    // therefore means that a firing is expected next.
    std::vector<std::string> positional_case;   // a case waiting for its firing
    // Ends the parse with a message. It returns a copy of the result as filled so far, which does
    // no harm because run_main stops at the error.
    auto bad = [&](std::string m) {
        r.error = std::move(m);
        return r;
    };
    for (const given_argument& g : given_in_order(app)) {
        const std::string& s = g.name;
        const std::string& v = g.value;
        if (!g.positional) {
            // Reading options: for every pair before the first, for the last
            // firing after it.
            firing_options* target = nullptr;
            // The two gauge switches are named here besides is_firing_option because they carry no
            // value and are applied directly. The lines below use target without a null check,
            // relying on this condition covering the same names.
            const bool reading = is_firing_option(s) || s == "--pressure-gauge" || s == "--pressure-absolute";
            if (reading) {
                // Between a case and its firing the option would have no clear owner: the pair
                // does not exist yet, and the last one in the list is the previous firing. It is
                // refused instead of being applied to the wrong one.
                if (!positional_case.empty())
                    return bad(s + ": reading options go before the first pair or right after a firing file");
                target = r.pairs.empty() ? &global : &r.pairs.back().opts;
            }
            if (s == "--pressure-gauge") target->pressure_gauge = true;
            else if (s == "--pressure-absolute") target->pressure_gauge = false;
            else if (is_firing_option(s)) {
                std::string e;
                if (!set_firing_option(*target, s, v, e)) return bad(e);
            } else if (s == "--fit") {
                r.fit_list = v;
                r.fit_given = true;
            } else if (s == "--starts" || s == "--jobs") {
                double x = 0;
                // The range is written as a negated test so that a NaN, for which every comparison
                // is false, is refused too. The floor test then rejects fractions: 2.5 lies in the
                // range but differs from its floor of 2. The cast below is exact after both
                // checks.
                if (!number_arg(v, x) || !(x >= 1 && x <= 10000) || x != std::floor(x))
                    return bad(s + " takes a whole number from 1 to 10000");
                if (s == "--starts") r.starts = static_cast<int>(x);
                else r.jobs = static_cast<unsigned>(x);
            } else if (s == "--cross-validate") {
                r.cross_validate = true;
            } else if (s == "--profile") {
                r.profile = true;
            } else if (s == "--profile-points") {
                double x = 0;
                // An odd count puts one grid point in the middle. The remainder test does the
                // sorting: 21 leaves 1 and passes, 20 leaves 0 and is refused.
                if (!number_arg(v, x) || !(x >= 5 && x <= 201) || x != std::floor(x) || std::fmod(x, 2) != 1)
                    return bad("--profile-points takes an odd whole number from 5 to 201");
                r.profile_points = static_cast<int>(x);
            } else if (s == "--hold-out") {
                r.hold_out.push_back(v);
            } else if (s == "--bootstrap") {
                double x = 0;
                // Unlike --starts, 0 is allowed here and means no bootstrap: run_main then skips
                // the step, and the result it passes on stays not ok, so no intervals are printed.
                if (!number_arg(v, x) || !(x >= 0 && x <= 100000) || x != std::floor(x))
                    return bad("--bootstrap takes a whole number of resamples from 0 to 100000");
                r.bootstrap = static_cast<int>(x);
            } else if (s == "--noise-corr") {
                if (!number_arg(v, r.noise_corr) || !(r.noise_corr >= 0) || !std::isfinite(r.noise_corr))
                    return bad("--noise-corr takes a time in s, 0 or more");
            } else if (s == "--fix-n") {
                r.fix_n = true;
            } else if (s == "--keep-outliers") {
                r.keep_outliers = true;
            } else if (s == "--units-ok") {
                r.units_ok = true;
            } else if (s == "--strict") r.strict = true;
            else if (s == "--no-charts") r.charts = false;
            else if (s == "--synthesize") {
                r.synthesize = true;
                r.synth_case = v;
            } else if (s == "--rate") {
                if (!number_arg(v, r.rate) || !(r.rate > 0)) return bad("--rate takes a rate in Hz above 0");
            } else if (s == "--noise") {
                if (!number_arg(v, r.noise) || !(r.noise >= 0)) return bad("--noise takes a percentage, 0 or more");
            } else if (s == "--seed") {
                // Read as an integer: through a double, a seed above 2^53 would
                // silently become a neighbour.
                const auto res = std::from_chars(v.data(), v.data() + v.size(), r.seed);
                // The end pointer must reach the end of the text, otherwise 12x would be read as
                // 12. A minus sign is refused because the target is unsigned, and a number too
                // large for 64 bits comes back with an error code.
                if (v.empty() || res.ec != std::errc() || res.ptr != v.data() + v.size())
                    return bad("--seed takes a whole number, 0 or more");
                r.seed_given = true;
            } else if (s == "--output") {
                r.synth_out = v;
            }
            continue;
        }
        const std::string& s_file = v;
        // Positional arguments alternate between case and firing: C1 F1 C2 F2 makes two pairs, in
        // that order, and the first pair's title later names the fit report.
        if (positional_case.empty()) {
            positional_case.push_back(s_file);
        } else {
            pair_args p;
            p.case_path = positional_case.back();
            p.firing_path = s_file;
            p.opts = global;
            r.pairs.push_back(std::move(p));
            positional_case.clear();
        }
    }
    // A synthesis returns here, before the checks that demand pairs. Its four companions have no
    // usable default, so leaving one out is an error and not a silent choice.
    if (r.synthesize) {
        if (!r.pairs.empty() || !positional_case.empty()) return bad("--synthesize takes no case and firing pairs");
        if (r.rate == 0 || r.noise < 0 || !r.seed_given || r.synth_out.empty())
            return bad("--synthesize CASE needs --rate HZ, --noise PCT, --seed N and -o FILE");
        return r;
    }
    // Reached with an odd number of files: the last case is still waiting for its firing.
    if (!positional_case.empty()) return bad(positional_case.back() + ": a case without its firing file");
    if (r.pairs.empty()) return bad("no case and firing given; see --help");
    if (r.fix_n && !r.fit_given) return bad("--fix-n keeps the n of each row in --fit rate_table, and no --fit is given");
    // Set after the walk and not during it, so that --keep-outliers reaches every pair wherever it
    // stands on the line.
    for (pair_args& p : r.pairs) p.opts.keep_outliers = r.keep_outliers;
    return r;
}

// The status of a finished command whose outputs are written: 3, with its
// line, when a run (`which`) is not clean or a case holds a value strict
// mode refuses.
int untrusted_status(bool unclean, const char* which) {
    // Standard output is usually buffered and standard error is not; flushing first keeps the file
    // names already printed ahead of these warnings when both go to one terminal or log.
    std::fflush(stdout);
    if (refusable_cases > 0)
        std::fprintf(stderr, "queima-fit: warning: exit status 3: %zu %s a value that --strict refuses or that is implausible, used as read\n",
                     refusable_cases, refusable_cases == 1 ? "case holds" : "cases hold");
    if (unclean) std::fprintf(stderr, "queima-fit: warning: exit status 3: %s is not clean\n", which);
    // Either cause alone gives status 3, and both lines are printed when both hold.
    return unclean || refusable_cases > 0 ? exit_unclean : exit_clean;
}

// A run that failed, in one line that names the case file once.
std::string run_failure(const std::string& case_path, const sim_run& s) {
    return s.started ? case_path + ": " + s.error : s.error;
}

// Reads the case as a comparison would, simulates it and writes the result as a firing. A run that
// fails writes nothing and exits 1; a run that ends with warnings still writes the file, and the
// warnings turn the status into 3.
int synthesize(const fit_args& args) {
    std::string text;
    case_input c;
    if (const int status = read_case_file(args.synth_case, args.strict, text, c); status != 0) return status;
    // A grain without a propellant mass is passed on as 0, the same convention run_main uses for
    // its pairs.
    const sim_run s = simulate(c, has_propellant_mass(c.grao) ? propellant_mass(c) : 0);
    if (!s.ok) return fail(1, run_failure(args.synth_case, s));
    const write_result w =
        write_file(args.synth_out, synthetic_firing_text(c, args.synth_case, s, args.rate, args.noise, args.seed, args.noise_corr));
    if (!w.ok) return fail(1, w.error);
    for (const health_warning& h : s.warnings) std::fprintf(stderr, "queima-fit: run: %s\n", h.text.c_str());
    std::printf("queima-fit: synthetic firing of %s written to %s\n", args.synth_case.c_str(), args.synth_out.c_str());
    return untrusted_status(!s.warnings.empty(), "the run");
}

// Runs in stages that must keep their order: read and check the inputs, simulate the cases as
// given, stop on a unit hint, fit, simulate again at the fitted values, write the files, then work
// out the status. The first refusal returns at once, so a check placed after the writing stage
// would leave output behind.
int run_main(int argc, char** argv) {
    console_begin();
    const fit_args args = parse_args(program_arguments(argc, argv));
    if (args.help) {
        std::fputs(args.help_text.c_str(), stdout);
        return exit_clean;
    }
    // Tested after help, so a result that carries help text is answered with exit 0.
    if (!args.error.empty()) return fail(2, args.error);
    if (args.synthesize) return synthesize(args);

    // Every input read and checked before anything is written.
    std::vector<fit_pair> pairs;
    for (const pair_args& a : args.pairs) {
        fit_pair p;
        p.case_path = a.case_path;
        p.firing_path = a.firing_path;
        p.opts = a.opts;
        std::string error, ftext;
        // The case comes before its firing because parse_firing needs the case's Patm.
        if (const int status = read_case_file(a.case_path, args.strict, p.case_text, p.c); status != 0) return status;
        if (!read_whole_file(a.firing_path, ftext, error)) return fail(1, error);
        const read_result rf = parse_firing(ftext, a.firing_path, a.opts, p.c.Patm, p.meas);
        if (!rf.ok) return fail(1, rf.error);
        p.weighed = a.opts.prop_mass_kg > 0;
        // A mass given with --prop-mass-kg wins over the one computed from the grain; without
        // either it is 0. The same value is used for the runs before and after the fit, so the two
        // stay comparable.
        p.m_prop = p.weighed ? a.opts.prop_mass_kg : has_propellant_mass(p.c.grao) ? propellant_mass(p.c) : 0;
        // Output names are built from the stem of the title and not from the file name, so two
        // different case files can still collide. Each new pair is checked against those already
        // accepted, which include the ones held out later.
        for (const fit_pair& q : pairs)
            if (stem_of(q.c.titulo) == stem_of(p.c.titulo))
                return fail(2, a.case_path + " and " + q.case_path + " have one title ('" + stem_of(p.c.titulo)
                                   + "'): their outputs would overwrite each other");
        pairs.push_back(std::move(p));
    }
    // The pairs held out: read and checked as the others, then left out of
    // the fit and predicted from its values.
    std::vector<fit_pair> held;
    // Moves the named pairs from the fit list to the held list, in the order of the options. It
    // must come before the vectors sized by pairs and the pointers into it are made, since erasing
    // shifts the elements.
    if (!args.hold_out.empty()) {
        if (!args.fit_given) return fail(2, "--hold-out needs --fit: it predicts a firing from the values fitted to the others");
        for (const std::string& h : args.hold_out) {
            bool found = false;
            for (std::size_t k = 0; k < pairs.size(); ++k)
                if (pairs[k].firing_path == h) {
                    held.push_back(std::move(pairs[k]));
                    // The search stops right after the erase, because the positions behind k have
                    // moved. The pair is now gone from the list, so naming the same firing again
                    // finds nothing and is refused, unless another pair uses that file too.
                    pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(k));
                    found = true;
                    break;
                }
            if (!found) return fail(2, "--hold-out " + h + ": no pair has that firing file (or it is held out twice)");
        }
        // Later code takes pairs[0] for the name of the fit report, so at least one pair must
        // remain.
        if (pairs.empty()) return fail(2, "--hold-out: every pair is held out: none is left to fit");
    }
    if (args.cross_validate) {
        if (!args.fit_given) return fail(2, "--cross-validate needs --fit: it predicts each firing from the values fitted to the others");
        if (!args.hold_out.empty()) return fail(2, "--cross-validate holds out each pair in turn: it takes no --hold-out");
        // With a single pair, holding it out would leave nothing to fit.
        if (pairs.size() < 2) return fail(2, "--cross-validate needs at least two pairs: each is predicted from the others");
    }
    if (args.profile && !args.fit_given) return fail(2, "--profile needs --fit: it profiles the objective of the values fitted");
    // Stays without parameters when no fit is asked for; that emptiness is what the fitting flag
    // below tests.
    fit_setup setup;
    // --fit auto: the model is chosen after the checks of the inputs, below.
    const bool automatic = args.fit_given && args.fit_list == "auto";
    if (automatic) {
        setup.starts = args.starts;
        setup.jobs = args.jobs;
        setup.seed = args.seed;
    } else if (args.fit_given) {
        std::string error;
        // The setup is replaced as a whole here, so starts, jobs and seed have to be assigned
        // afterwards or they would be lost. An unusable list is the user's error, hence exit 2.
        setup = fit_setup_of(pairs, args.fit_list, error, args.fix_n);
        if (!error.empty()) return fail(2, error);
        setup.starts = args.starts;
        setup.jobs = args.jobs;
        setup.seed = args.seed;
    }
    // Checked before the first simulation, so that a missing directory is reported at once and not
    // after a long fit.
    if (const std::string why = output_dir_refusal(); !why.empty()) return fail(exit_failed, why);

    // The cases as given: the numbers of queima.
    std::vector<sim_run> before(pairs.size()), after(pairs.size());
    std::vector<pair_view> views(pairs.size());
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        before[k] = simulate(pairs[k].c, pairs[k].m_prop, pairs[k].meas.F.empty());
        // A failed run is reported but does not stop the others. When no fit follows, its ok flag
        // makes the final status 3; in a fit, the run at the fitted values decides instead.
        if (!before[k].ok) std::fprintf(stderr, "queima-fit: %s\n", run_failure(pairs[k].case_path, before[k]).c_str());
        views[k].p = &pairs[k];
        views[k].before = &before[k];
        views[k].cb = compare(pairs[k], before[k]);
    }

    // A firing read in the wrong unit compares or fits nothing real: stop
    // before anything is written, unless told the units are right.
    bool hinted = false;
    // Goes through all the compared firings before stopping, so one attempt shows each hint. With
    // --units-ok the hints are still printed and the work goes on.
    for (std::size_t k = 0; k < pairs.size(); ++k)
        for (const std::string& h : unit_hints(views[k].cb)) {
            std::fprintf(stderr, "queima-fit: %s: %s\n", pairs[k].firing_path.c_str(), h.c_str());
            hinted = true;
        }
    if (hinted && !args.units_ok)
        return fail(2, "the firing's units look wrong (against the case as given): give the unit, or --units-ok when they are right");

    // In automatic mode the setup has no parameters until fit_auto has chosen them, so the flag
    // has to be added explicitly.
    const bool fitting = !setup.params.empty() || automatic;
    bool at_bound = false;
    fit_result fr;
    bootstrap_result boot;
    auto_result chosen;
    std::string fit_list = args.fit_list;
    profile_result prof;
    cross_validation cv;
    const std::string stem1 = stem_of(pairs[0].c.titulo);
    const std::string fit_report_path = "./output/" + stem1 + "_ajuste.txt";
    if (automatic) {
        chosen = fit_auto(pairs, setup, stderr);
        if (!chosen.error.empty()) return fail(2, chosen.error);
        // The cases with the kept effects switched on, in place (the
        // comparisons point at them); the "before" runs stay the cases as given.
        for (std::size_t k = 0; k < pairs.size(); ++k) pairs[k] = chosen.pairs[k];
        // The held-out cases get the chosen model as well; otherwise they would be predicted with
        // different effects from those the values were fitted with.
        for (fit_pair& h : held) h = held_out_for(h, chosen);
        setup = chosen.setup;
        // The last model kept in the sequence wins. Its list replaces the word auto in the
        // progress line and is what cross-validation fits in each fold.
        for (const auto_model& m : chosen.models)
            if (m.kept) fit_list = m.list;
        for (const std::string& line : auto_lines(chosen)) std::printf("queima-fit: %s\n", line.c_str());
        std::fflush(stdout);
    }
    if (fitting) {
        // The thread count shown is the smaller of jobs and starts, since a start is the unit of
        // work: --jobs 8 with --starts 3 is announced as 3 threads.
        std::fprintf(stderr, "queima-fit: fitting %s to %zu firing(s), %d start%s of at most %d evaluations of the simplex and %d of "
                     "Levenberg-Marquardt steps on %u thread%s\n",
                     fit_list.c_str(), pairs.size(), setup.starts, setup.starts == 1 ? "" : "s", setup.max_evaluations, setup.max_evaluations,
                     std::min(job_count(setup.jobs), static_cast<unsigned>(setup.starts)),
                     std::min(job_count(setup.jobs), static_cast<unsigned>(setup.starts)) == 1 ? "" : "s");
        fr = run_fit(pairs, setup, stderr);
        // Figures that are not finite (a firing's outlier taken with
        // --keep-outliers, an objective that overflowed) make no fitted case
        // and no fit report.
        bool finite = std::isfinite(fr.objective_end);
        for (const double v : fr.value) finite = finite && std::isfinite(v);
        if (fr.u.ok)
            for (const double s : fr.u.sigma) finite = finite && std::isfinite(s);
        if (!finite)
            return fail(1, "the fit's figures are not finite (an outlier of a firing?): no fitted case or fit report is written");
        if (args.bootstrap > 0) {
            std::fprintf(stderr, "queima-fit: block bootstrap of the residuals: %d resamples\n", args.bootstrap);
            // The held-out pairs go in too, so that their predictions get intervals from the same
            // resamples. In the per-firing results they follow the fitted pairs: with 3 pairs, the
            // first one held out is at index 3.
            boot = bootstrap(pairs, setup, fr.value, args.bootstrap, held);
            if (boot.ok) {
                std::string blocks;
                for (std::size_t k = 0; k < boot.block.size(); ++k) blocks += (k > 0 ? ", " : "") + std::to_string(boot.block[k]);
                std::fprintf(stderr, "queima-fit: bootstrap: blocks of %s samples (three of the residuals' correlation lengths), %d evaluations\n",
                             blocks.c_str(), boot.evaluations);
            }
            if (boot.failed > 0)
                std::fprintf(stderr, "queima-fit: warning: %d of %d resamples gave no finite fit and are left out of the intervals\n",
                             boot.failed, boot.resamples);
        }
        // A fold that fails costs a warning and leaves the exit status alone; the other folds are
        // still reported.
        if (args.cross_validate) {
            cv = cross_validate(pairs, fit_list, setup, args.bootstrap, stderr);
            for (const cv_fold& fold : cv.folds)
                if (!fold.ok)
                    std::fprintf(stderr, "queima-fit: warning: cross-validation: %s held out: %s\n",
                                 pairs[fold.held].firing_path.c_str(), fold.error.c_str());
        }
        if (args.profile) {
            std::fprintf(stderr, "queima-fit: profile of the objective: %zu value%s at %d points each\n", fr.value.size(),
                         fr.value.size() == 1 ? "" : "s", args.profile_points);
            // A bootstrap that was skipped or did not succeed is passed as null, the convention
            // used for every consumer of boot below.
            prof = profile(pairs, setup, fr, boot.ok ? &boot : nullptr, args.profile_points);
            if (prof.ok) std::fprintf(stderr, "queima-fit: profile: %d evaluations\n", prof.evaluations);
            if (prof.below_fit)
                std::fprintf(stderr, "queima-fit: warning: a point of the profile has a lower objective than the fit: the fit did "
                                     "not reach the minimum (more --starts, or a smaller dt)\n");
        }
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            // The index k goes along with the pair because some fitted values belong to one case,
            // such as its Cd, and must be picked from the common list of values.
            after[k] = simulate(case_with(pairs[k], k, setup, fr.value), pairs[k].m_prop, pairs[k].meas.F.empty());
            if (!after[k].ok)
                std::fprintf(stderr, "queima-fit: with the fitted values: %s\n",
                             run_failure(pairs[k].case_path, after[k]).c_str());
            views[k].after = &after[k];
            views[k].ca = compare(pairs[k], after[k]);
        }
    }

    // The held-out pairs: the case as given, and predicted with the fitted
    // values (their own Cd).
    std::vector<held_prediction> held_pred(held.size());
    std::vector<pair_view> held_views(held.size());
    for (std::size_t h = 0; h < held.size(); ++h) {
        // The fitted values are sure to exist here: held is filled only with --hold-out, which is
        // refused without --fit. Without it these loops do nothing.
        held_pred[h] = predict_held_out(held[h], setup, fr.value);
        if (!held_pred[h].after.ok)
            std::fprintf(stderr, "queima-fit: the prediction of %s: %s\n", held[h].firing_path.c_str(),
                         run_failure(held[h].case_path, held_pred[h].after).c_str());
        // Points into held and held_pred, both at their final size, so the addresses stay good
        // until the report is written.
        held_views[h] = {&held[h], &held_pred[h].before, held_pred[h].cb, &held_pred[h].after, held_pred[h].ca};
    }

    // Names of charts that could not be drawn, gathered from every chart writer. This differs from
    // a failed write_result: a file that cannot be written ends the command with 1, while an
    // undrawn chart lets the rest finish and gives 3.
    std::vector<std::string> not_drawn;
    for (const pair_view& v : held_views) {
        const std::string stem = stem_of(v.p->c.titulo);
        // The flag is fixed at true because a held-out pair exists only in a fit. substr(2) drops
        // the leading ./ from the path shown in the report, giving output/NAME_ajuste.txt.
        const write_result w = write_file(comparison_path(stem), comparison_report_text(v, true, fit_report_path.substr(2)));
        if (!w.ok) return fail(1, w.error);
        if (args.charts) {
            const write_result c = write_fit_charts(v, stem, not_drawn);
            if (!c.ok) return fail(1, c.error);
        }
        std::printf("queima-fit: %s\n", comparison_path(stem).c_str());
    }
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const std::string stem = stem_of(pairs[k].c.titulo);
        const write_result w = write_file(comparison_path(stem),
                                          comparison_report_text(views[k], fitting, fit_report_path.substr(2)));
        // Returning here leaves the files already written in place; there is no rollback.
        if (!w.ok) return fail(1, w.error);
        if (args.charts) {
            const write_result c = write_fit_charts(views[k], stem, not_drawn);
            if (!c.ok) return fail(1, c.error);
        }
        std::printf("queima-fit: %s\n", comparison_path(stem).c_str());
    }
    if (fitting) {
        // The report is assembled in memory and written in one go. The optional parts follow the
        // main text in a fixed order: automatic choice, profile, cross-validation, held-out
        // firings; each adds an empty string when it does not apply.
        const write_result w = write_file(fit_report_path, fit_report_text(pairs, setup, fr, views, boot.ok ? &boot : nullptr)
                                                         + (automatic ? auto_report_text(chosen) : std::string())
                                                         + (args.profile ? profile_report_text(setup, fr, boot.ok ? &boot : nullptr,
                                                                                               prof, stem1, args.charts)
                                                                         : std::string())
                                                         + (args.cross_validate ? cross_validation_report_text(pairs, cv)
                                                                                : std::string())
                                                         + (held.empty() ? std::string()
                                                                         : holdout_report_text(held_views, boot.ok ? &boot : nullptr,
                                                                                               pairs.size())));
        if (!w.ok) return fail(1, w.error);
        std::printf("queima-fit: %s\n", fit_report_path.c_str());
        if (args.profile && prof.ok && args.charts) {
            const write_result c = write_profile_charts(setup, fr, boot.ok ? &boot : nullptr, prof, stem1, not_drawn);
            if (!c.ok) return fail(1, c.error);
        }
        // Writes each fitted pair's case again with the fitted values in it, and its burn-rate
        // table when the rows were fitted. Held-out cases get no such file.
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            const std::string stem = stem_of(pairs[k].c.titulo);
            std::string text, error;
            if (!fitted_case_text(pairs[k], k, setup, fr.value, text, error))
                return fail(1, pairs[k].case_path + ": " + error);
            const std::string path = "./output/" + stem + "_ajustado.txt";
            const write_result wc = write_file(path, text);
            if (!wc.ok) return fail(1, wc.error);
            std::printf("queima-fit: %s\n", path.c_str());
            if (table_fitted(setup)) {
                const std::string tp = "./output/" + stem + "_tabela_pq_ajustada.txt";
                const write_result wt = write_file(tp, fitted_table_text(pairs[k], k, setup, fr.value));
                if (!wt.ok) return fail(1, wt.error);
                std::printf("queima-fit: %s\n", tp.c_str());
            }
        }
        // The change is a fraction, printed times 100: 0.25 shows as 25 %. It is tested just when
        // the uncertainty exists and the parameters are identifiable, since otherwise there is no
        // sigma to doubt.
        if (fr.u.ok && fr.u.identifiable && fr.sigma_step_change > max_sigma_step_change)
            std::fprintf(stderr, "queima-fit: warning: sigma changes by %.0f %% with half the difference step: the objective "
                                 "steps with dt, sigma is not to be trusted (try a smaller dt)\n",
                         100 * fr.sigma_step_change);
        // A value at its bound is the fit's most important line: the model
        // cannot follow the firings, and the value is no result.
        const std::vector<bound_hit> hits = bound_hits(setup, fr.value);
        for (std::size_t i = 0; i < fr.value.size(); ++i) {
            const std::string& name = setup.params[i].name;
            const bound_hit* hit = nullptr;
            for (const bound_hit& h : hits)
                if (h.param == i) hit = &h;
            if (hit != nullptr) {
                std::printf("queima-fit: %s = %s: %s (bound %s; first try %s)\n", name.c_str(), free_form(fr.value[i]).c_str(),
                            bound_text(name).c_str(), free_form(hit->bound).c_str(), hit->first_try.c_str());
                // A value at its bound is printed without sigma, interval or profile, which would
                // give it the look of a result.
                continue;
            }
            // The size comparison guards the indexing of sigma below. When this is false the line
            // says not identifiable in place of the margin.
            const bool sig = fr.u.ok && fr.u.identifiable && fr.u.sigma.size() == fr.value.size();
            const std::string ci = boot.ok ? "; 95 % interval " + free_form(boot.value[i].lo) + " to "
                                                 + free_form(boot.value[i].hi) + " (block bootstrap)"
                                           : std::string();
            // The margin is twice the sigma, so a sigma of 0.01 is shown as +- 0.02. The strings
            // built inside the call live until printf returns, so their c_str pointers may be
            // passed directly.
            std::printf("queima-fit: %s = %s%s%s%s\n", name.c_str(), free_form(fr.value[i]).c_str(),
                        sig ? (" +- " + free_form(2 * fr.u.sigma[i]) + " (2 sigma, a lower bound)").c_str() : " (not identifiable)",
                        ci.c_str(), args.profile ? profile_line_text(prof, i).c_str() : "");
        }
        std::fflush(stdout);
        for (const bound_hit& h : hits) {
            const std::string& name = setup.params[h.param].name;
            std::fprintf(stderr, "queima-fit: warning: %s = %s, within 1 %% of its range from its %s bound %s: %s; first try %s\n",
                         name.c_str(), free_form(h.value).c_str(), h.upper ? "upper" : "lower", free_form(h.bound).c_str(),
                         bound_text(name).c_str(), h.first_try.c_str());
        }
        for (const std::string& w : rate_table_warnings(setup, fr.value)) std::fprintf(stderr, "queima-fit: warning: %s\n", w.c_str());
        at_bound = !hits.empty();
        for (std::size_t h = 0; h < held.size(); ++h) {
            // Held-out results sit behind those of the fitted pairs, so the size of boot.I is
            // checked before indexing at pairs.size() + h. Without an interval the figures are
            // printed with null pointers.
            const bool ci = boot.ok && pairs.size() + h < boot.I.size();
            std::printf("queima-fit: held out %s, predicted with its case's own Cd: %s\n", held[h].firing_path.c_str(),
                        held_out_figures_text(held_pred[h].ca, held_pred[h].after, ci ? &boot.I[pairs.size() + h] : nullptr,
                                              ci ? &boot.p_peak[pairs.size() + h] : nullptr,
                                              ci ? &boot.burn_time[pairs.size() + h] : nullptr)
                            .c_str());
        }
        // The list of folds is empty unless --cross-validate was given, so no condition is needed.
        for (const cv_fold& fold : cv.folds) std::printf("queima-fit: %s\n", cross_validation_line(pairs, fold).c_str());
        // Advice to the user, with no effect on the exit status: several starts ending in
        // different valleys do not make the outputs wrong in themselves.
        if (!fr.well_determined)
            std::fprintf(stderr, "queima-fit: warning: only %zu of %zu starts reached the best objective within 1 %%: the fit "
                                 "is not well determined (the objective has other valleys)\n",
                         fr.reached_best, fr.starts.size());
        // The cost of the fit, for a user who times it: every simulation of
        // a case so far (the starts, the Jacobian, the resamples, the figures).
        std::fprintf(stderr, "queima-fit: the fit took %llu runs of the model\n",
                     static_cast<unsigned long long>(model_runs()));
    }
    // Judged on the runs that matter for the result: those at the fitted values when fitting,
    // otherwise the cases as given. A single health warning is enough to lose the clean state.
    bool clean = true;
    for (std::size_t k = 0; k < pairs.size(); ++k)
        for (const health_warning& h : (fitting ? after[k] : before[k]).warnings) {
            std::fprintf(stderr, "queima-fit: %s: run: %s\n", stem_of(pairs[k].c.titulo).c_str(), h.text.c_str());
            clean = false;
        }
    // Needed besides the warnings, because a run can fail without having left one.
    for (std::size_t k = 0; k < pairs.size(); ++k) clean = clean && (fitting ? after[k] : before[k]).ok;
    for (const std::string& chart : not_drawn) std::fprintf(stderr, "queima-fit: warning: chart not drawn: %s\n", chart.c_str());
    // As queima: outputs written, status 3 when a run is not clean.
    int status = untrusted_status(!clean, fitting ? "a run at the fitted values" : "a run");
    // A fitted value at its bound: the outputs stand, exit 3.
    if (at_bound) {
        // Raises the status to 3 even when the runs were clean; a status that was already 3 stays
        // as it is.
        std::fprintf(stderr, "queima-fit: warning: exit status 3: a fitted value ended at its bound\n");
        status = exit_unclean;
    }
    // A chart the plotter failed to draw: the rest stands, exit 3.
    if (!not_drawn.empty()) {
        // Comes last so that its line follows the other reasons for status 3, which have been
        // printed by now.
        std::fprintf(stderr, "queima-fit: warning: %zu chart%s not drawn: exit status 3\n", not_drawn.size(),
                     not_drawn.size() == 1 ? "" : "s");
        return exit_unclean;
    }
    return status;
}

}  // namespace

// Standard output is checked at exit: a fit whose lines are lost (a full
// disk, a closed pipe) is an error, after the output files are complete.
int main(int argc, char** argv) { return checked_exit(program, run_main(argc, argv)); }
