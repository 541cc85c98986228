// Texts of the activation-front grain: its two console lines at the start of
// a run, the message of a failed start, and the frame files of the port
// outline, ./temp/NNNNN.txt.
#pragma once

#include <cstdint>
#include <string>

#include "model/case_input.h"
#include "model/grain_setup.h"
#include "model/grain_state.h"

// "delta_grao = " and "ativacao = " lines, without the leading blank.
std::string front_delta_line(const grain_geometry& g);
std::string front_cells_line(const grain_geometry& g);

// The error line of a start that failed: the cell count q = (L / v_ativ) / dt
// is no positive 32-bit number, or the N cells cannot be allocated.
std::string front_count_error(const case_input& c, double q);
std::string front_memory_error(const case_input& c, int32_t N);
// The one of them that `g` names; empty when the grain was set up.
std::string start_error(const case_input& c, const geometry_result& g);

// Name of frame n: ./temp/NNNNN.txt; from frame 100000 on the name of 99999.
std::string frame_path(int32_t n);

// Text of a frame file: N_ativ + 1 lines "position radius".
std::string frame_text(const grain_geometry& g);
void append_frame_text(std::string& out, const grain_geometry& g);
