// STUB
#include "report/animation.h"
std::string grain_outline_text(const grain_geometry&) { return {}; }
std::string animation_script_text(const std::string&, const grain_geometry&) { return {}; }
write_result write_animation(const case_input&, const grain_geometry&) { return {}; }
