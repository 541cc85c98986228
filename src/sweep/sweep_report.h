// The texts of a sweep: the table of every variant ./output/<stem>_sweep.csv,
// the summary table of standard output, and the gnuplot charts
// ./output/<stem>_sweep_<figure>.gnu and .png.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "report/output_file.h"
#include "report/plots.h"
#include "sweep/sweep.h"

// The figures of a variant that have a number, in the order of the table's
// columns after the varied values (the class comes after Isp_real): rows
// of the run-figure table (model/case_vocabulary.h).
struct sweep_figure {
    const char* name;     // column name and chart name
    std::string label;    // what it is, with its unit (the table's English label)
};
inline constexpr int figure_count = 11;
extern const sweep_figure sweep_figures[figure_count];
// Index of Kn_peak in sweep_figures: the class column comes before it.
inline constexpr int first_design_figure = 9;

// Figure j of a row as kept, and setting it (a table read back).
double raw_figure(const variant_row& r, int j);
void set_raw_figure(variant_row& r, int j, double v);

// Figure j of a row, false when it has no number there (an invalid variant,
// the mass flux of a grain without a port, or a value that is not finite).
bool figure_of(const variant_row& r, int j, double& v);

// The column names of the table: index, the varied fields, the figures with
// the class after Isp_real, health, note.
std::vector<std::string> csv_columns(const sweep_plan& p);

// The table: the header line, then one line per variant that ran, in index
// order. Numbers in the shortest form that reads back to the same double
// (NaN, Infinity, -Infinity otherwise); the figures of an invalid variant are
// empty, its health is "invalido" and the note says why.
std::string csv_text(const sweep_plan& p, const std::vector<variant_row>& rows);

std::string csv_path(const std::string& stem);

// Which variants the statistics cover: the clean ones (health "limpa"), or
// every valid one with --include-unhealthy or when none is clean. Invalid
// variants never.
struct sweep_coverage {
    int64_t ran = 0, valid = 0, clean = 0;
    bool every_valid = false;   // the unclean valid variants are counted too
    bool none_clean = false;    // every_valid because no variant is clean
};
sweep_coverage coverage_of(const sweep_plan& p, const std::vector<variant_row>& rows);
bool is_clean(const variant_row& r);
bool counted(const sweep_coverage& c, const variant_row& r);

// The 95 % Wilson score interval (z = 1.959964) of k successes in n trials.
void wilson_interval(int64_t k, int64_t n, double& lo, double& hi);
// "12 of 2000 (0.60 %, 95 % interval 0.34-1.05 %)"; the parenthesis is
// "(-)" when n is 0.
std::string share_with_interval(int64_t k, int64_t n);

// The stem of every output name of the sweep: the case's stem, with
// "_" + the tag after it when --tag is given.
std::string output_stem(const std::string& stem, const sweep_plan& p);

// ./output/<stem>_sweep_resumo.txt: the summary and the plan.
std::string summary_path(const std::string& out_stem);

// The plan in one canonical form, whatever the order and spelling of the
// options: case path, grids, samples, runs, seed, solver, condensed
// products, strict reading, coverage, p-limit, envelopes and tag. No worker
// count and no shard: every way of running the same sweep gives one text.
std::string plan_text(const sweep_plan& p);

// The closing line of standard error when the relaxed solver left variants
// that are not clean (without the program name), or empty.
std::string solver_hint(const sweep_plan& p, const case_input& base, const std::vector<variant_row>& rows);

// The line that goes with exit status 3 when one variant or more that ran
// is not clean or not valid (without the program name), or empty: the
// sweep's figures then stand on fewer variants than it was asked for.
std::string unclean_line(const std::vector<variant_row>& rows);

// Nearest-rank percentile q (0 < q <= 100) of sorted values: the value of rank
// ceil(q n / 100).
double nearest_rank(const std::vector<double>& sorted, int q);

// The summary of standard output: the variants and which of them the
// figures cover, min, 5 %, 50 %, 95 % and max of every figure over the
// covered variants where it is a number (with the count of the others), the
// share above --p-limit with its interval, the class distribution, the
// table of the health codes, then `more` (the envelopes' lines).
std::string summary_table_text(const sweep_plan& p, const std::vector<variant_row>& rows, const std::string& stem,
                               const std::string& more = {});

// The charts a sweep draws: with samples, histograms of the total impulse and
// the peak pressure; with one varied field (a grid of more than one value)
// and no samples, every figure against it; with two, one curve per value of
// the second field. None otherwise.
std::vector<chart_script> sweep_charts(const sweep_plan& p, const std::vector<variant_row>& rows, const std::string& stem);

// ---- The manifest of the files a sweep wrote ------------------------------------

// ./output/<stem>_sweep_arquivos.txt: one path a line, as the sweep named
// the file ("./output/..."), in the order written.
std::string manifest_path(const std::string& out_stem);
std::string manifest_text(const std::vector<std::string>& files);
std::vector<std::string> manifest_files(const std::string& text);

// The files of an old manifest that a new sweep of the same output stem
// does not write again: only names directly in ./output/ that start with
// "<stem>_sweep", whatever else the manifest may hold.
std::vector<std::string> stale_files(const std::vector<std::string>& old, const std::vector<std::string>& now,
                                     const std::string& out_stem);

// ---- The envelopes ----------------------------------------------------------------

// The gridded curves of a sweep: the store of one run, or of each of the N
// shards of a merge; variant k is record k div N of file k mod N.
struct curve_source {
    std::vector<std::fstream*> files;
    int points = 0;
};

// Reads the pressure and the thrust of variant k at grid points g0 to g1 - 1.
bool read_curve_part(curve_source& src, int64_t k, int g0, int g1, double* p, double* F);
// Whether the run of variant k was cut at the grid's end.
bool read_curve_cut(curve_source& src, int64_t k, bool& cut);

struct envelope_result {
    bool ok = true;
    std::string error;
    std::string csv;       // ./output/<stem>_sweep_envelope.csv
    int64_t covered = 0;   // variants in the envelopes
    int64_t cut = 0;       // of them, the runs with rows beyond the grid's end
    std::vector<int64_t> group_counts;   // covered variants of each group
};

// Bytes of curves held in memory at once while the statistics are taken:
// the grid points are taken in chunks of as many as fit.
inline constexpr std::size_t envelope_memory = std::size_t(64) << 20;

// At every grid point of every group: min, 5 %, 50 %, 95 % and max (nearest
// rank) of the pressure and of the thrust over the covered variants of the
// group. `rows` in index order, every variant of the plan. The table:
// point, the grid fields' values, t, variants, p_min ... p_max (bar),
// F_min ... F_max (N).
envelope_result envelope_table(const sweep_plan& p, const envelope_grid& e, const std::vector<variant_row>& rows,
                               curve_source& src);

std::string envelope_path(const std::string& out_stem);

// The summary's lines about the envelopes (an empty line first).
std::string envelope_summary_lines(const envelope_grid& e, const envelope_result& r, const sweep_coverage& cov);

// The charts ./output/<stem>_sweep_envelope_pressao.gnu and _empuxo.gnu.
// A group without a covered variant has no curve.
std::vector<chart_script> envelope_charts(const sweep_plan& p, const envelope_grid& e, const sweep_coverage& cov,
                                          const envelope_result& r, const std::string& out_stem);
