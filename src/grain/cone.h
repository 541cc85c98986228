// Truncated-cone ports (grain types 8, 9, 10): step update of the port radii,
// the burning surface and the free volume through their regimes, and the
// cone cut along its axis into slices (the axial stations of these types).
#pragma once

#include <cstdint>

struct grain_geometry;

// The state the cone models carry from step to step: the burned distance,
// the port radii at the large (R1) and small (R2) end, the length hc of port
// still inside the grain once the large end has reached the wall (type 9:
// hc_set once it has been taken from the wall distance), and the surface
// and free volume the last update gave. The one-zone grain keeps one in its
// own fields; each axial station of a cone keeps its own.
struct cone_state {
    double x = 0, R1 = 0, R2 = 0, hc = 0;
    bool hc_set = false;
    double Ab = 0, Vc = 0;
};

// The one-zone grain's cone state, and back.
cone_state cone_state_of(const grain_geometry& g);
void keep_cone_state(grain_geometry& g, const cone_state& s);

// One step of the model of g.grao (8, 9 or 10) on `s`, with the constants of
// g (L, Re, D1 >= D2, Lc): adds dx = dt * r to s.x and updates the radii,
// hc, Ab and Vc.
void advance_cone(const grain_geometry& g, cone_state& s, double r, double dt, double dx);

// The surface and volume of a cone segment at burned distance x along its
// axis, z measured from the small end of the port (the head end) toward the
// large end (the nozzle end): the burning surface and the gas volume of the
// part z in [za, zb], from the shape itself (the port of radius
// R2 + x + z (R1 - R2)/L up to the wall, the end faces that burn, at the
// head end type 10's cylindrical part when head_part).
struct cone_slice {
    double S = 0;   // burning surface, m^2
    double V = 0;   // gas volume, m^3
};
cone_slice cone_slice_at(const grain_geometry& g, double x, double za, double zb, bool head_part);

// The port radius of the cone at burned distance x and place z from its
// small end: the wall's radius where the port has reached it or where a
// burning end face has passed z.
double cone_port_radius(const grain_geometry& g, double x, double z);
