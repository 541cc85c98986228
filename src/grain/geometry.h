// Burn-back of the grain: burning surface Ab and free chamber volume Vc as
// functions of the burned distance x for every grain type, and the burn-out
// tests that end the burn phase.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "grain/advance_outcome.h"
#include "model/case_input.h"
#include "model/constants.h"
#include "model/grain_setup.h"
#include "model/grain_state.h"

// Derives Re, Ri, Ab0, V0, x_lim, orders the cone (also in `c`, so D1 >= D2
// for types 8 to 10) and sets the starting state. Type 4 also creates its
// cells. With c.segments >= 2 a grain of type 3, 5, 6, 7 or 9 is a stack of
// that many segments of length c.L / c.segments, c.segment_gap apart (see
// grain_state.h); other types ignore the setting, which the reader refuses
// for them.
geometry_result init_geometry(grain_geometry& g, case_input& c);

// Adds dx = dt * r to x and recomputes Ab and Vc for step j.
advance_outcome advance(grain_geometry& g, double r, double dt, int32_t j);

// The burn-out test after a written row, with the console line of the types
// that have one.
struct burnout_test {
    bool out = false;
    const char* line = nullptr;
};
burnout_test burned_out(const grain_geometry& g);

// The test of the grain type at burned distance x, with one segment's
// surface Ab_one (types 5, 8, 9, 10; for a cone's axial station the whole
// cone's surface at the station's burned distance): the test of one axial
// station.
burnout_test burned_out_at(const grain_geometry& g, double x, double Ab_one);

// The surface and free volume of the simple types (1, 2, 3, 5, 6, 7, 11),
// one segment's in a stack, at burned distance x; Ab holds the type-1
// surface on entry. Other types leave both as they are.
void simple_surface_volume(const grain_geometry& g, double x, double& Ab, double& Vc);
