// queima-sweep: many variants of one case, each the case with some values
// replaced, run in memory exactly as queima would run its case file.
//
// A plan is read from the command line: grids (--vary FIELD=FROM:TO:COUNT),
// whose product gives the grid points, and samples (--sample FIELD=DIST),
// drawn --runs times at every grid point. Variant k is grid point k / runs,
// sample k % runs; the grid points are numbered with the last --vary field
// varying fastest.
//
// The draws are the program's own, so that a seed gives the same values on
// every system and for any number of worker threads: PCG32 (O'Neill's
// XSH RR 64/32 generator, pcg32_srandom_r seeding) with one stream per
// variant, stream k seeded with (seed, k); a uniform number in [0, 1) from 53
// bits of two outputs; the normal by the polar method, with the natural
// logarithm of qm::own::log_parts_of (whatever functions the simulation uses).
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "draws/pcg32.h"
#include "model/case_input.h"
#include "model/case_vocabulary.h"

// ---- The fields a sweep can replace ------------------------------------------

enum class field_kind { real, integer };

// A value of the case vocabulary (model/case_vocabulary.h) that a sweep may
// vary: a numeric value of the case file, or a number of a setting.
struct sweep_field {
    const char* name;                   // the vocabulary's name
    field_kind kind;
    const char* unit;                   // the vocabulary's unit, ASCII; empty for none
    int line = 0;                       // its value line, 0 for a setting's number
    const case_value* value = nullptr;  // the row of a case-file value, or
    const case_setting* setting = nullptr;   // the setting and
    std::size_t part = 0;               // the part of a setting's number
};

// The field's value in a case (integers widened), and setting it (an
// integer takes a whole number).
double field_value(const sweep_field& f, const case_input& c);
void set_field(const sweep_field& f, case_input& c, double v);

// The field of that name (case-sensitive), or null.
const sweep_field* find_field(std::string_view name);

// The names of every field, separated by ", " (for error lines).
std::string field_names();

// ---- The plan -----------------------------------------------------------------

struct grid_axis {
    const sweep_field* field = nullptr;
    double from = 0, to = 0;
    int64_t count = 1;
};

// Value i of a grid: from + (to - from) * i / (count - 1), evaluated in that
// order in double; `from` when count is 1.
double grid_value(const grid_axis& g, int64_t i);

enum class distribution { normal, uniform, triangular };

struct sample_axis {
    const sweep_field* field = nullptr;
    distribution dist = distribution::normal;
    // normal: mean, sigma; uniform: low, high; triangular: low, mode, high.
    double p1 = 0, p2 = 0, p3 = 0;
};

// Most points of the envelopes' time grid.
inline constexpr int max_envelope_points = 10001;

struct sweep_plan {
    std::string case_path;
    std::vector<grid_axis> grids;       // in --vary order
    std::vector<sample_axis> samples;   // in --sample order
    int64_t runs = 1;                   // samples per grid point (1 without samples)
    uint64_t seed = 1;
    int jobs = 0;                       // worker threads; 0: one per core
    bool has_p_limit = false;
    double p_limit = 0;                 // bar

    // --solver and --condensed: the setting of every variant in place of the
    // case's own; unset, each variant keeps the case's.
    bool has_solver = false;
    solver_kind solver = solver_kind::bracketed;
    bool has_condensed = false;
    condensed_mode condensed = condensed_mode::inert;
    bool strict = false;                // --strict: the case is read as with +strict

    // The statistics cover the clean variants, or every valid one.
    bool include_unhealthy = false;

    // The envelopes over time: on a grid of envelope_points times from 0 to
    // envelope_until (s); unset, 1.5 times the total time of the unvaried case.
    bool envelopes = true;
    bool has_envelope_until = false;
    double envelope_until = 0;
    int envelope_points = 501;

    std::string tag;                    // --tag: in every output name, empty when none

    // --shard K/N: the variants whose index i has i mod N = K - 1 (0: every variant).
    int64_t shard_k = 0, shard_n = 0;
    // --merge: the shard files to merge instead of running; --merge-count N:
    // the N shard tables this plan's shards write (filled in once the stem
    // is known).
    std::vector<std::string> merge_files;
    int64_t merge_count = 0;
};

// Most variants of one sweep (each keeps a row in memory).
inline constexpr int64_t max_variants = 10000000;

struct plan_result {
    bool ok = true;
    bool help = false;       // --help or --version: help_text is the whole answer
    std::string help_text;
    std::string error;       // one line, without the program name
    sweep_plan plan;
};

// The plan of the command-line arguments (without the program name), parsed
// with the front end's CLI11 (tool/command_line.h). Checks
// everything that does not need the case: the fields, the ranges and
// distributions, whole numbers for the integer fields, the values of the
// grids that the reader would refuse (segments below 1, a negative gap).
plan_result parse_arguments(const std::vector<std::string>& args);

// The field of every varied value: the grids' in --vary order, then the
// samples' in --sample order (the order of variant_values).
std::vector<const sweep_field*> varied_fields(const sweep_plan& p);

int64_t grid_point_count(const sweep_plan& p);
int64_t variant_count(const sweep_plan& p);

// ---- The draws ------------------------------------------------------------------

// One draw of a sample axis: mean + sigma z; low + (high - low) u; the
// inverse distribution function of the triangle.
double draw(const sample_axis& a, pcg32& r);

// The varied values of variant k: the grid values in --vary order, then the
// draws in --sample order from the variant's stream.
void variant_values(const sweep_plan& p, int64_t k, std::vector<double>& out);

// ---- The variants -------------------------------------------------------------

// The case as read, with what a variant may need beyond it.
struct sweep_base {
    case_input c;   // parse_case's result (arquivo_caso set to the path)
    // The burn-rate table, read when a variant has tab_pq = 1.
    std::vector<double> p_lim, n_tab, a_tab;
};

// Checks of the plan against the case: a variant in expansion mode 2 needs an
// exit diameter (from the case's own mode-2 line, or Ds varied); no variant
// may vary a value it does not use (a and n with tab_pq = 1, a grain value
// its grain type ignores, prop with a +propellant file). An error
// line, or empty.
std::string check_plan_with_case(const sweep_plan& p, const case_input& c);

// Whether some variant has tab_pq = 1, so that tabela_pq.txt must be read.
bool plan_needs_table(const sweep_plan& p, const case_input& c);

// Notes about a plan that is valid but probably not meant (Ds varied where no
// variant is in mode 2...), one line each.
std::vector<std::string> plan_notes(const sweep_plan& p, const case_input& c);

// The reader's warnings about doubtful values (a diameter above 2 m, a
// density outside 500 to 5000 kg/m^3...) that the varied values raise and
// the case itself does not: one line per case-file line concerned, with the
// range of the varied field on that line (or of every varied field) over
// the variants that raise it. Every variant of the plan (of the shard) is
// drawn and checked; none is run.
std::vector<std::string> value_warnings(const sweep_plan& p, const sweep_base& b);

struct variant_case {
    bool ok = true;
    std::string error;   // the reader's refusal of the variant's case file
    case_input c;
};

// The case of a variant: the base with the values replaced, and what the
// reader would make of the case file holding them (the exit diameter only in
// mode 2, the table only with tab_pq = 1, a segments setting only where the
// grain takes one).
variant_case make_variant_case(const sweep_plan& p, const sweep_base& b, const std::vector<double>& values);

// The figures of a variant, as queima's summary report and design report
// compute them.
struct variant_row {
    bool ran = false;     // finished (false: stopped before its end)
    bool valid = false;   // false: the case was refused or the grain not set up, see note
    std::vector<double> values;
    double I_total = 0;   // N s
    double F_avg = 0;     // N
    double F_max = 0;     // N
    double p_max = 0;     // bar
    double p_avg = 0;     // bar
    double t_burn = 0;    // s, end of the burn phase
    double t_total = 0;   // s
    double Isp = 0;       // s, from the ejected gas
    double Isp_real = 0;  // s, from the embarked propellant
    double Kn_peak = 0;
    bool has_port = false;
    double G_peak = 0;    // kg/(m^2 s), when has_port
    std::string class_text;   // impulse class, empty when none
    std::string health;       // health_flags of the run
    std::string note;         // why the variant is invalid
    bool cut = false;         // has rows beyond the envelopes' grid
};

// ---- The envelopes over time --------------------------------------------------------

// The common time grid of the envelopes and the groups of variants each
// envelope covers: grid point g of the plan is group g, its `runs` variants
// k = g runs ... (g + 1) runs - 1.
struct envelope_grid {
    bool on = false;
    std::string why_not;      // when off although asked: one line
    double until = 0;         // s
    int points = 0;
    int64_t groups = 0;       // grid points
    int64_t per_group = 0;    // variants in a group (runs)
};

// Most groups: envelopes of sampled variants at up to 10 grid points, or the
// curves of a grid alone for up to 20 grid values.
inline constexpr int64_t max_envelope_groups_sampled = 10;
inline constexpr int64_t max_envelope_groups_grid = 20;

// The envelopes of a plan; `base_total` is the total time of the unvaried
// case (used when --envelope-until is not given).
envelope_grid envelope_of(const sweep_plan& p, double base_total);

// The envelopes of a plan, with the unvaried case run once when the grid's
// end is not given.
envelope_grid plan_envelope(const sweep_plan& p, const sweep_base& b);

// Time g of the grid: until g / (points - 1), in that order.
double envelope_time(const envelope_grid& e, int g);

// A run's pressure (bar) and thrust (N) on the grid, filled row by row:
// linear between rows, Patm (bar) and 0 before the first row and after the
// last. `cut`: the run has rows beyond the grid's end.
struct gridded_curve {
    const envelope_grid* e = nullptr;
    double p_outside = 0;     // Patm in bar
    std::vector<double> p, F; // e->points values each
    int next = 0;             // first grid point not yet filled
    bool has_prev = false;
    double t0 = 0, p0 = 0, F0 = 0;
    bool cut = false;
};
void curve_start(gridded_curve& c, const envelope_grid& e, double Patm);
void curve_row(gridded_curve& c, double t, double p_bar, double F);
void curve_end(gridded_curve& c);

// The total time of the unvaried case (with the plan's --solver and
// --condensed, and the values of the grids of one value, which hold for the
// whole sweep), run once; NaN when its grain cannot be set up.
double base_total_time(const sweep_plan& p, const sweep_base& b);

// Runs variant k in memory. `stop` (may be null) is looked at every 1024
// steps; when it is set the run is abandoned and the row has ran = false.
// With `curve` (may be null) the run's pressure and thrust are put on its grid.
variant_row run_variant(const sweep_plan& p, const sweep_base& b, int64_t k, const std::atomic<int>* stop,
                        gridded_curve* curve = nullptr);

// ---- The worker threads -----------------------------------------------------------

// A sweep in progress: each worker takes the next variant index from `next`
// and writes its own row; nothing else is shared between the runs.
// Where the workers put the gridded curves: a file of records, one per
// variant of the run (of the shard, in index order), each the pressure then
// the thrust at every grid point, then 1 for a run cut at the grid's end (0
// otherwise), as doubles in the machine's byte order (2 points + 1 doubles).
inline std::size_t curve_record_doubles(int points) { return 2 * static_cast<std::size_t>(points) + 1; }

struct curve_store {
    std::string path;
    std::fstream f;
    std::mutex lock;
    bool failed = false;
};

struct sweep_work {
    const sweep_plan* plan = nullptr;
    const envelope_grid* envelope = nullptr;   // null: no envelopes
    curve_store* curves = nullptr;
    const sweep_base* base = nullptr;
    const std::atomic<int>* stop = nullptr;
    std::vector<variant_row> rows;
    std::atomic<int64_t> next{0};
    std::atomic<int64_t> finished{0};
    std::atomic<int> workers{0};   // workers still running
    std::vector<std::thread> threads;
};

// The worker count for a plan: --jobs, or one per core, at most one per variant.
int worker_count(const sweep_plan& p);

// The variants of a run: every one, or those of the shard (k = K - 1 + N i).
int64_t run_variant_count(const sweep_plan& p);
int64_t variant_index(const sweep_plan& p, int64_t local);

// Starts `jobs` workers over every variant of the run (the rows are those
// of the run, see run_variant_count). With `env` and `store` each worker
// writes the gridded curve of every variant it ran into the store.
void start_work(sweep_work& w, const sweep_plan& p, const sweep_base& b, int jobs, const std::atomic<int>* stop,
                const envelope_grid* env = nullptr, curve_store* store = nullptr);
bool work_running(const sweep_work& w);
// Waits for the workers.
void finish_work(sweep_work& w);
