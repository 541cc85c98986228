// Burn-back of the grain: burning surface Ab and free chamber volume Vc as
// functions of the burned distance x for every grain type, and the burn-out
// tests that end the burn phase.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct case_input;

// Every double constant of the geometry; the two thresholds are
// single-precision values widened to double.
inline constexpr double pi = 3.141592653589793;
inline constexpr double two_pi = 6.283185307179586;
inline constexpr double pi_4 = 0.7853981633974483;
inline constexpr double tiny_Ab_cone = static_cast<double>(1e-14f);   // 9.9999998245167e-15
inline constexpr double tiny_Ab_front = static_cast<double>(1e-12f);  // 9.999999960041972e-13

struct grain_geometry {
    int32_t grao = 0;

    // Case values used by the models (D1 >= D2 after init for types 8 to 10).
    double L = 0, De = 0, Di = 0, D1 = 0, D2 = 0, Lc = 0, tol = 0;

    // Derived once.
    double Re = 0, Ri = 0, Ab0 = 0, V0 = 0, x_lim = 0;

    // State carried from step to step.
    double x = 0;    // burned distance, m
    double Ab = 0;   // burning surface, m^2
    double Vc = 0;   // free gas volume, m^3

    // Truncated-cone port (types 8, 9, 10).
    double R1 = 0, R2 = 0, hc = 0;
    bool hc_set = false;   // type 9: hc taken from the wall distance once

    // Activation-front grain (type 4): rf[k] is the port radius of cell k,
    // 1-based (rf[0] unused).
    int32_t N_ativ = 0;
    double delta_grao = 0;
    double pi_delta = 0;   // pi * delta_grao, formed once
    std::vector<double> rf;
    int32_t m_out = 0;     // cells 1..m_out are at the outer wall
    int32_t n_quadro = 0;  // frame files written so far
    int32_t freq = 0;

    // Bookkeeping of the type-4 step (see activation.cpp): whether the quick
    // step may be taken, whether the radii are still in lighting order, and
    // the running volume sum over the intervals between wall cells.
    bool front_quick = false;
    bool front_ordered = false;
    int32_t lit_max = 0;    // highest cell ever regressed; the cells beyond hold one value
    int32_t wall_terms = 0;
    double wall_sum = 0;
    std::string frame_buf;  // text of the last frame, reused
};

struct geometry_result {
    bool ok = true;
    std::string error;
};

// Derives Re, Ri, Ab0, V0, x_lim, orders the cone (also in `c`, so D1 >= D2
// for types 8 to 10) and sets the starting state. Type 4 also creates its
// cells and prints its two console lines; it fails, naming the case file, when
// the cell count would not be a positive 32-bit number.
geometry_result init_geometry(grain_geometry& g, case_input& c);

enum class advance_outcome {
    ok,          // Ab and Vc updated
    vanished,    // type 4: nothing burns any more, the burn phase ends now
    io_error,    // type 4: a frame file could not be written (message in `error`)
};

// Adds dx = dt * r to x and recomputes Ab and Vc for step j.
advance_outcome advance(grain_geometry& g, double r, double dt, int32_t j, std::string& error);

// Burn-out test after a written row; prints the console line of the types
// that have one.
bool burned_out(const grain_geometry& g);
