// Truncated-cone ports (grain types 8, 9, 10): step update of the port radii,
// the burning surface and the free volume through their regimes.
#pragma once

struct grain_geometry;

// x has already been advanced by dx = dt * r.
void advance_cone_8(grain_geometry& g, double dx);
void advance_cone_9(grain_geometry& g, double r, double dt, double dx);
void advance_cone_10(grain_geometry& g, double r, double dt, double dx);
