// The three input files of a run: the pointer file `empuxo.in`, the case file
// it names (26 value lines) and, when `tab_pq` = 1, the burn-rate table
// `tabela_pq.txt`. Values are taken by list-directed read steps: one step per
// value line, blanks and blank lines skipped, a value ended by a blank, comma,
// slash or end of line, the rest of the line ignored.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/case_input.h"

// Outcome of reading: ok, or one line naming the file, the kind of failure and,
// where one applies, the line number.
struct read_result {
    bool ok = true;
    std::string error;
    // Lines "FILE: line N: ..." about values that are read as written but
    // look wrong; they never change what is read.
    std::vector<std::string> warnings;
    // The case-file lines of the warnings about values (a decimal comma, a
    // value out of range or in the wrong unit), in file order: a run that
    // goes wrong after them points to them first.
    std::vector<std::size_t> value_warning_lines;
    // How many of the warnings are about values that are possible but almost
    // never meant, most often a slip of the unit (case_warnings.h): a run
    // on such a case is not to be trusted until the value is checked.
    std::size_t implausible = 0;
    // parse_case and the read_case calls: the file line of each value line
    // (index 1 the title, 26 the expansion line), for the checks after a run
    // (peak_pressure_warning, case_warnings.h).
    std::array<std::size_t, 27> value_lines{};
    // read_case only: the case file's text and its name as the messages
    // give it, for checks made after reading (strict_check.h).
    std::string case_text;
    std::string case_name;
};

// One whole token as a number of the case format. Real: optional sign, digits
// with an optional point, optional exponent introduced by E or D in either
// case. Integer: optional sign and digits only, within 32 bits.
bool parse_real(std::string_view token, double& v);
bool parse_integer(std::string_view token, int32_t& v);

// Why the reader refuses the setting "+segments N gap" in a case of grain
// type `grao`, checked in this order: N below 1, a gap that is negative, not
// a number or infinite, a grain type that cannot be segmented; empty when it
// takes the setting. A number that could not be read (nullopt) is refused as
// out of range. N_text and gap_text are the numbers as the reason shows them.
std::string segments_refusal(std::optional<int32_t> N, std::optional<double> gap, int32_t grao,
                             std::string_view N_text, std::string_view gap_text);

// Parsing from text already in memory (the file name only labels errors).
// A UTF-8 byte-order mark at the start of a text is skipped. After the 26
// values of a case file, lines starting with '+' are settings:
//   +solver relaxed | bracketed     how each step's pressure is solved
//   +segments N [gap]               N equal grain segments, gap in m
//   +propellant FILE                gas properties from a propellant file
//                                   (input/propellant_file.h), read by read_case
//   +strict                         refuse values that cannot be simulated
// in any order, each name once; other lines are notes.
read_result parse_pointer(std::string_view text, std::string_view file_name, case_input& c);
read_result parse_case(std::string_view text, std::string_view file_name, case_input& c);
read_result parse_table(std::string_view text, std::string_view file_name, case_input& c);

// Why a title's stem cannot name the output files: a '/' or NUL byte in it
// (either could lead out of ./output/), or a name this system refuses
// (title_refusal); empty when it can.
std::string stem_refusal(std::string_view stem);

// The whole read step of a run, from the current working directory: pointer
// file, case file, `Ds` in mode 2, the table when `tab_pq` = 1, the propellant
// file of a +propellant setting (load_propellant). Also refuses a
// title whose stem could leave ./output/ (a '/' or NUL byte in it).
read_result read_case(case_input& c);

// The same from the case file at `path` on (no pointer file): the case, its
// title checks, the table when `tab_pq` = 1.
read_result read_case_file(const std::string& path, case_input& c);
// The same from a case text in memory, `name` labelling its messages; the
// table is read from the working directory.
read_result read_case_text(std::string_view text, std::string_view name, case_input& c);
