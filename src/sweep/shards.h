// A sweep split into shards that run anywhere and merge into the result of
// one run. Shard K of N runs the variants i with i mod N = K - 1 and writes,
// in ./output/:
//   <stem>_sweep_shard-K-of-N.csv        its rows, as in the sweep's table
//   <stem>_sweep_shard-K-of-N_curvas.bin its gridded curves (curve_store
//                                        records, variant i at record i div N)
//   <stem>_sweep_shard-K-of-N.txt        its record, written last:
//     queima-sweep shard
//     shard: K of N
//     version: <sweep_version>
//     own math: yes|no              (built with QUEIMA_OWN_MATH)
//     variants: M                   (the shard's variants)
//     ran: R
//     table: <FNV-1a 64 of the .csv, 16 hex digits> <bytes>
//     curves: <points> <grid end, shortest form> <bytes> <FNV-1a 64 of the
//             curve file, 16 hex digits>                  or   curves: none
//     state: complete|interrupted
//     inputs: <inputs_hash, 16 hex digits>
//     <the plan, plan_text>
// A merge takes the .csv files; each record and curve file is found beside
// its table by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "sweep/sweep.h"

// The version of the program's results written into every shard record.
inline constexpr const char* sweep_version = "queima 1 (sweep shards 3)";

std::string shard_csv_path(const std::string& out_stem, int64_t k, int64_t n);
std::string shard_curves_path(const std::string& out_stem, int64_t k, int64_t n);

inline constexpr uint64_t fnv1a64_start = 14695981039346656037ULL;
uint64_t fnv1a64(const std::string& bytes);
// The hash `h` continued over `n` more bytes.
uint64_t fnv1a64_more(uint64_t h, const char* bytes, std::size_t n);
// The hash of a whole stream, read from its start; false when it cannot be read.
bool fnv1a64_of_stream(std::istream& in, uint64_t& h);
bool own_math_build();

// A fingerprint of what the variants are made of beyond the plan: the case
// file's bytes, the +propellant file's table and the burn-rate table as read
// (FNV-1a 64): a case edited under the same path is another case.
uint64_t inputs_hash(const std::string& case_text, const sweep_base& b);

struct shard_record {
    int64_t k = 0, n = 0;
    std::string version;
    bool own_math = false;
    int64_t variants = 0, ran = 0;
    uint64_t table_hash = 0;
    int64_t table_bytes = 0;
    bool has_curves = false;
    int points = 0;
    double until = 0;
    int64_t curve_bytes = 0;
    uint64_t curve_hash = 0;
    bool complete = false;
    uint64_t inputs = 0;   // inputs_hash
    std::string plan;      // plan_text
};

std::string shard_record_text(const shard_record& r);
// false with `error` (without the file name) when the text is no record.
bool read_shard_record(const std::string& text, shard_record& r, std::string& error);

// The rows of a sweep table (csv_text) put back at their indices in `rows`
// (every variant of the plan). false with `error` (a line number and why).
bool read_table_rows(const sweep_plan& p, const std::string& csv, std::vector<variant_row>& rows, std::vector<char>& seen,
                     std::string& error);
