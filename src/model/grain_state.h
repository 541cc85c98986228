// The burn-back state of a grain: the case values its model uses, the values
// derived once, the burned distance, burning surface and free volume carried
// from step to step, and the cells of the activation-front grain.
#pragma once

#include <cstdint>
#include <vector>

// The last march of the erosive stations in a Newton solve of the pressure:
// the flow-free rate r0 and igniter flow it marched at, its summed Ab r and
// the stations whose rate did not settle. Valid while the stations' surfaces
// are those it marched on (an advance or a burn-out ends it).
struct station_march_memo {
    bool valid = false;
    double r0 = 0, m_ign = 0;
    double AbR = 0;
    int64_t failures = 0;
};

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

    // A stack of equal segments (types 3, 5, 6, 7, 9 with segments >= 2).
    // Then L, V0, Ab0 and x_lim above are one segment's, the formulas work on
    // one segment and leave its surface and volume in Ab_seg and Vc_seg, and
    // Ab and Vc are the whole motor's: segments times the segment's, plus the
    // gas volume of the gaps between neighbouring segments.
    int32_t segments = 1;
    double V_gaps = 0;     // (segments - 1) * gap * pi/4 * De^2, m^3
    double Ab_seg = 0;     // one segment's burning surface, m^2
    double Vc_seg = 0;     // one segment's free volume, m^3

    // Axial stations (a case that uses_stations): the grain cut along its
    // axis into st_n slices, st_per_segment in each segment, numbered from
    // the head end. Each has its own burned distance, burning surface, free
    // volume and port; the motor's Ab and Vc are their sums (with the gaps).
    // Without stations the arrays are empty and the one-zone model runs.
    int32_t st_n = 0;
    int32_t st_per_segment = 1;
    std::vector<double> st_x;       // burned distance, m
    std::vector<double> st_Ab;      // burning surface, m^2 (0 unlit or burned out)
    std::vector<double> st_Vc;      // its share of the free volume, m^3
    std::vector<double> st_port;    // port area, m^2
    std::vector<double> st_D;       // hydraulic diameter of the port, m
    std::vector<double> st_Dm02;    // D^-0.2, with +erosive
    bool st_erosive = false;
    std::vector<double> st_z;       // distance of its head-end face from the grain's head end, m
    std::vector<double> st_z_mid;   // of its middle, m
    std::vector<double> st_r;       // burn rate for the next advance, m/s
    std::vector<double> st_G;       // port mass flux at it, with +erosive, kg/(m^2 s)
    std::vector<double> st_guess;   // its erosive rate at the last march, the next one's first point
    // Four per station: the last G whose G^0.8 was raised by pow, that power,
    // the last exponent k r whose exp(-k r) was, and that exponential; the
    // erosive solve carries both by their series from there (erosive.h).
    std::vector<double> st_anchor;
    // With the erosive stations solved by Newton's method on the pressure
    // (the bracketed solver): each station's dr/dr0 at its last root, which
    // predicts its root at the next trial, and the last march of that kind.
    std::vector<double> st_slope;
    station_march_memo st_memo;
    int64_t st_failures = 0;        // stations of the last step whose erosive rate did not settle
    double m_ign_step = 0;          // igniter gas entering over the last step, kg/s
    std::vector<uint8_t> st_lit;    // the flame has reached it
    std::vector<uint8_t> st_out;    // burned out
    const char* st_out_line = nullptr;   // the console line of the last station's burn-out
    double st_out_AbR = 0;          // sum of Ab r of each station's last step, m^3/s
    // A cone's station (types 8, 9, 10) carries the cone model's state at its
    // own burned distance: the radii at the large and the small end, hc and
    // type 9's mark, and the whole cone's surface and volume that the model
    // gives there; its own surface and volume are the shares of its slice.
    std::vector<double> st_R1, st_R2, st_hc;
    std::vector<uint8_t> st_hc_set;
    std::vector<double> st_cone_Ab, st_cone_Vc;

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
};

