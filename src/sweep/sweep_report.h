// The texts of a sweep: the table of every variant ./output/<stem>_sweep.csv,
// the summary table of standard output, and the gnuplot charts
// ./output/<stem>_sweep_<figure>.gnu and .png.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/output_file.h"
#include "sweep/sweep.h"

// The figures of a variant that have a number, in the order of the table's
// columns after the varied values (the class comes after Isp_real).
struct sweep_figure {
    const char* name;    // column name and chart name
    const char* label;   // what it is, with its unit
};
inline constexpr int figure_count = 11;
extern const sweep_figure sweep_figures[figure_count];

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

// Nearest-rank percentile q (0 < q <= 100) of sorted values: the value of rank
// ceil(q n / 100).
double nearest_rank(const std::vector<double>& sorted, int q);

// The summary of standard output: the variants, min, 5 %, 50 %, 95 % and max
// of every figure over the variants where it is a number (with the count of
// the others), the share above --p-limit and the class distribution.
std::string summary_table_text(const sweep_plan& p, const std::vector<variant_row>& rows, const std::string& stem);

struct chart_script {
    std::string path;   // ./output/<stem>_sweep_<figure>.gnu
    std::string text;
};

// The charts a sweep draws: with samples, histograms of the total impulse and
// the peak pressure; with one varied field (a grid of more than one value)
// and no samples, every figure against it; with two, one curve per value of
// the second field. None otherwise.
std::vector<chart_script> sweep_charts(const sweep_plan& p, const std::vector<variant_row>& rows, const std::string& stem);

// Writes each script and draws it with the plotting program.
write_result write_sweep_charts(const std::vector<chart_script>& charts);
