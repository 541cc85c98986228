// STUB: replaced by the real models.
#include "grain/geometry.h"
#include "driver/case_input.h"
geometry_result init_geometry(grain_geometry& g, case_input& c) { g.grao = c.grao; return {}; }
advance_outcome advance(grain_geometry& g, double r, double dt, int32_t, std::string&) { g.x += dt * r; return advance_outcome::ok; }
bool burned_out(const grain_geometry&) { return true; }
