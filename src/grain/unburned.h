// The propellant still unburned at a burned distance x: its volume and the
// axial position of its centre of mass, for the mass and the centre of
// gravity that flight simulators take point by point. Every surface that
// burns recedes by x (along a radius or along the axis), as in the burn-back
// of geometry.h; the shapes here are the true solids, so the volume falls to
// zero when the web is gone.
#pragma once

#include <cstdint>

struct grain_shape {
    int32_t grao = 0;
    double L = 0;              // whole grain length, m (a stack: segments * segment length)
    double De = 0, Di = 0;     // outer and core diameters, m
    double D1 = 0, D2 = 0;     // cone end diameters, m (types 8 and 9; either order)
    int32_t segments = 1;      // a stack of equal segments (types 3, 5, 6, 7, 9)
    double gap = 0;            // between two segments, m
};

struct unburned_propellant {
    bool known = false;        // false: the shape has no closed solid here (types 4, 10, 11 and others)
    double volume = 0;         // m^3, all segments
    double centre = 0;         // m from the grain's forward face (the face away from the nozzle)
};

// The length of the grain as it sits in the motor: segments and their gaps.
double stack_length(const grain_shape& g);

// The unburned solid at burned distance x >= 0. Faces that burn: type 1 its
// aft face (the solid shrinks toward the forward face); types 2 to 3, 5, 6 the
// faces of their model; type 7 its core and its aft face; types 8 and 9 a
// conical port widening toward the nozzle (its small end forward), type 9 also
// both ends. A stack adds its segments, each with its own mass and centre.
unburned_propellant unburned(const grain_shape& g, double x);
