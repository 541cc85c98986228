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

#include "input/case_numbers.h"
#include "input/read_result.h"
#include "model/case_input.h"

// Why the reader refuses the setting "+segments N gap" in a case of grain
// type `grao`, checked in this order: N below 1, a gap that is negative, not
// a number or infinite, a grain type that cannot be segmented; empty when it
// takes the setting. A number that could not be read (nullopt) is refused as
// out of range. N_text and gap_text are the numbers as the reason shows them.
std::string segments_refusal(std::optional<int32_t> N, std::optional<double> gap, int32_t grao,
                             std::string_view N_text, std::string_view gap_text);

// Why the reader refuses a case's physics settings (+grain_temperature,
// +divergence, +throat_erosion, +stations, +ignition, +erosive) as they stand
// in `c`: a value out of its range, a grain type that cannot take the
// setting, +divergence in expansion mode 0. Empty when it takes them all;
// queima-sweep asks it of each variant.
std::string physics_refusal(const case_input& c);

// Why the reader refuses +erosive on a grain of one axial station in all (one
// segment, one station): the mass flux at a station is the mass burned ahead
// of it, so a lone station has none and the setting would change nothing
// while the design report claimed erosive burning. Checked once the whole
// case is read (+segments and +stations may follow +erosive); queima-sweep
// asks it of each variant. Empty when the case has no such grain.
std::string erosive_flow_refusal(const case_input& c);

// Parsing from text already in memory (the file name only labels errors).
// A UTF-8 byte-order mark at the start of a text is skipped. After the 26
// values of a case file, lines starting with '+' are settings:
//   +solver relaxed | bracketed     how each step's pressure is solved
//   +segments N [gap]               N equal grain segments, gap in m
//   +propellant FILE                gas properties from a propellant file
//                                   (input/propellant_file.h), read by read_case
//   +strict                         refuse values that cannot be simulated
//   +grain_temperature T_I T_REF SIGMA_P, +divergence HALF_ANGLE,
//   +throat_erosion RATE [P_REF], +stations N, +ignition T_IGN V_SPREAD [M_IGN],
//   +erosive ALPHA [BETA]           the physics beyond the one-zone model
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
