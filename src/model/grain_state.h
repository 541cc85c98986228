// The burn-back state of a grain: the case values its model uses, the values
// derived once, the burned distance, burning surface and free volume carried
// from step to step, and the cells of the activation-front grain.
#pragma once

#include <cstdint>
#include <vector>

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

