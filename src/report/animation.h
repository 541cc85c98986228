// Burn-back animation of the activation-front grain: the grain outline
// ./temp/grao.txt, the script ./output/<stem>plot_gif.gnu, the GIF it draws,
// and the removal of the temporary text files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/output_file.h"

#include "model/case_input.h"
#include "model/grain_state.h"

std::string grain_outline_text(const grain_geometry& g);
std::string animation_script_text(const std::string& stem, const grain_geometry& g);

// For grain type 4: outline, script and GIF when freq >= 1, then the removal
// of ./temp/*.txt. Nothing for other types. A GIF the plotter failed to draw
// gets a line in `not_drawn` (plots.h).
write_result write_animation(const case_input& c, const grain_geometry& g, std::vector<std::string>& not_drawn);
