// The activation-front grain (type 4): a tube whose core is lit slice by slice
// by a front travelling along it; one port radius per cell, frame files of the
// port outline when one is due.
#pragma once

#include <cstdint>

#include "grain/advance_outcome.h"
#include "model/grain_setup.h"

struct case_input;
struct grain_geometry;

// Cell count and cell array.
geometry_result init_activation(grain_geometry& g, const case_input& c);

// Step j of the front: regression, wall, surface and volume sums; whether a
// frame of the port is due.
advance_outcome advance_activation(grain_geometry& g, double dx, int32_t j);

// s + c + c + ... (n additions): bit for bit what a loop of n rounded
// additions gives, for s >= 0 and c >= 0 (other values run that loop).
// Within one binade of s every addition of c adds the same multiple of the
// spacing of the doubles there, so the additions are counted, not repeated.
double add_repeatedly(double s, double c, int64_t n);
