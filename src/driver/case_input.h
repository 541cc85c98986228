// The three input files of a run: the pointer file `empuxo.in`, the case file
// it names (26 value lines) and, when `tab_pq` = 1, the burn-rate table
// `tabela_pq.txt`. Values are taken by list-directed read steps: one step per
// value line, blanks and blank lines skipped, a value ended by a blank, comma,
// slash or end of line, the rest of the line ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Length of every text value (title, case path, expansion text).
inline constexpr std::size_t text_length = 128;

// Most data rows taken from the burn-rate table.
inline constexpr std::size_t max_table_rows = 10000;

struct case_input {
    std::string arquivo_caso;      // case-file path from empuxo.in, 128 chars, blank-padded
    std::string titulo;            // line 1, 128 chars, blank-padded
    double Dt = 0, De = 0, Di = 0, L = 0;   // m
    int32_t grao = 0;
    int32_t freq = 0;
    double v_ativ = 0;             // m/s
    double D1 = 0, D2 = 0, Lc = 0; // m
    double rho = 0;                // kg/m^3
    double a = 0, n = 0;           // r = a p^n, p in Pa, r in m/s
    double Patm = 0;               // Pa
    double dt = 0;                 // s
    int32_t max_passos = 0;
    int32_t max_iter = 0;
    double tol = 0, relax = 0, ho = 0, Cd = 0, Et = 0;
    int32_t tab_pq = 0;
    int32_t prop = 0;
    int32_t expansion = 0;
    std::string expansion_texto;   // second value of line 26, 128 chars, blank-padded
    double Ds = 0;                 // m, set only in expansion mode 2

    // Burn-rate table rows in file order (empty unless tab_pq = 1).
    std::vector<double> p_lim, n_tab, a_tab;
};

// Outcome of reading: ok, or one line naming the file, the kind of failure and,
// where one applies, the line number.
struct read_result {
    bool ok = true;
    std::string error;
};

// One whole token as a number of the case format. Real: optional sign, digits
// with an optional point, optional exponent introduced by E or D in either
// case. Integer: optional sign and digits only, within 32 bits.
bool parse_real(std::string_view token, double& v);
bool parse_integer(std::string_view token, int32_t& v);

// Parsing from text already in memory (the file name only labels errors).
read_result parse_pointer(std::string_view text, std::string_view file_name, case_input& c);
read_result parse_case(std::string_view text, std::string_view file_name, case_input& c);
read_result parse_table(std::string_view text, std::string_view file_name, case_input& c);

// The whole read step of a run, from the current working directory: pointer
// file, case file, `Ds` in mode 2, the table when `tab_pq` = 1. Also refuses a
// title whose stem could leave ./output/ (a '/' or NUL byte in it).
read_result read_case(case_input& c);

// `titulo` without its leading and trailing blanks (code 32 only).
std::string stem_of(const std::string& titulo);
