// Burn-back of the simple grain types and the dispatch to the cone and
// activation-front models. Every burning surface recedes by the same burned
// distance x: along a radius for lateral surfaces, along the axis for the
// uninhibited end faces. The formulas are evaluated term by term in the order
// written below (products left to right, squares formed as products first):
// the results table shows their last digits.
#include "grain/geometry.h"

#include <algorithm>
#include <cmath>

#include "grain/activation.h"
#include "grain/cone.h"
#include "physics/exact_math.h"

namespace {

// One segment's surface and volume, as the formulas left them, kept; the
// motor's are the stack's: every segment burns alike, and the gaps between
// them hold gas from the start.
void stack_segments(grain_geometry& g) {
    g.Ab_seg = g.Ab;
    g.Vc_seg = g.Vc;
    const double N = static_cast<double>(g.segments);
    g.Ab = N * g.Ab_seg;
    g.Vc = N * g.Vc_seg + g.V_gaps;
}

}  // namespace

geometry_result init_geometry(grain_geometry& g, case_input& c) {
    g.grao = c.grao;
    // A stack of N segments: the total length L is cut into N equal ones,
    // and every formula below describes one segment of length L / N. With
    // N = 1 the grain is the one piece it always was.
    g.segments = c.segments > 1 && takes_segments(c.grao) ? c.segments : 1;
    g.V_gaps = 0;
    g.Ab_seg = 0;
    g.Vc_seg = 0;
    g.L = c.L;
    if (g.segments > 1) {
        g.L = c.L / static_cast<double>(g.segments);
        g.V_gaps = ((static_cast<double>(g.segments - 1) * c.segment_gap) * pi_4) * (c.De * c.De);
    }
    g.De = c.De;
    g.Di = c.Di;
    g.D1 = c.D1;
    g.D2 = c.D2;
    g.Lc = c.Lc;
    g.tol = c.tol;
    g.freq = c.freq;

    g.Re = 0.5 * g.De;
    g.Ri = 0.5 * g.Di;

    g.Ab0 = g.grao == 2 ? (two_pi * g.Ri) * g.L : pi_4 * (g.De * g.De);

    g.R1 = 0;
    g.R2 = 0;
    g.hc = 0;
    g.hc_set = false;
    if (is_cone(g.grao)) {
        // The port's large end is R1, its small end R2, whatever order the
        // case gives the diameters in; the report shows the ordered pair.
        g.R1 = std::max(c.D1, c.D2) / 2.0;
        g.R2 = std::min(c.D1, c.D2) / 2.0;
        g.D1 = 2.0 * g.R1;
        g.D2 = 2.0 * g.R2;
        c.D1 = g.D1;
        c.D2 = g.D2;
        g.V0 = ((pi * g.L) / 3.0) * ((g.R1 + g.R2) * g.R1 + g.R2 * g.R2);
    } else if (g.grao == 4) {
        g.V0 = ((g.L * pi_4) * g.Di) * g.Di;
    } else {
        g.V0 = (pi_4 * (g.Di * g.Di)) * g.L;
    }

    switch (g.grao) {
    case 2: g.x_lim = g.Re - g.Ri; break;              // the web
    case 3: g.x_lim = (g.De - g.Di) * 0.25; break;     // half the web: burns from both sides
    default: g.x_lim = g.L; break;
    }

    g.x = 0;
    g.Ab = g.Ab0;
    g.Vc = g.V0;
    if (g.segments > 1) stack_segments(g);   // the gaps are there from the first step on

    if (g.grao == 4) return init_activation(g, c);
    return {};
}

namespace {

void advance_simple(grain_geometry& g) { simple_surface_volume(g, g.x, g.Ab, g.Vc); }

}  // namespace

void simple_surface_volume(const grain_geometry& g, double x, double& Ab, double& Vc) {
    const double L = g.L;
    const double Re = g.Re;
    const double Ri = g.Ri;
    const double V0 = g.V0;
    switch (g.grao) {
    case 1:  // end burner: the face keeps its area and recedes along the axis
        Vc = V0 + x * Ab;
        break;
    case 2: {  // tube burning in its core
        const double ri = Ri + x;
        Ab = (two_pi * L) * ri;
        Vc = V0 + (pi * L) * (ri * ri - Ri * Ri);
        break;
    }
    case 3: {  // tube burning on every surface
        const double ri = Ri + x;
        const double re = Re - x;
        const double l = L - 2.0 * x;
        Ab = two_pi * ((l - ri) * ri + re * l + re * re);
        Vc = V0 + (pi * L) * (Re * Re - re * re + ri * ri) + (two_pi * x) * (re * re - ri * ri);
        break;
    }
    case 5: {  // solid cylinder burning on its outside and both ends
        const double re = Re - x;
        Ab = two_pi * ((L - 2.0 * x) * re + re * re);
        Vc = V0 + (two_pi * x) * (re * re) + (pi * L) * (Re * Re - re * re);
        break;
    }
    case 6: {  // tube burning in its core and at both ends
        const double ri = Ri + x;
        Ab = two_pi * (((L - 2.0 * x) - ri) * ri + Re * Re);
        Vc = V0 + (two_pi * x + pi * (L - 2.0 * x)) * (ri * ri - Ri * Ri);
        break;
    }
    case 7: {  // tube burning in its core and at one end
        const double ri = Ri + x;
        Ab = pi * (Re * Re - ri * ri) + (two_pi * ri) * (L - x);
        Vc = V0 + (pi * ((L - x) + x)) * (ri * ri - Ri * Ri);
        break;
    }
    case 11: {  // core burning together with two flat longitudinal faces
        const double ri = Ri + x;
        Ab = L * ((two_pi * ri) * (1.0 - qm::atan(x / Ri) / 90.0) + 2.0 * ((Re - Ri) - x));
        Vc = V0 + (pi * (L + x)) * (ri * ri - Ri * Ri);
        break;
    }
    default:  // no model: the initial surface and volume stay
        break;
    }
}

advance_outcome advance(grain_geometry& g, double r, double dt, int32_t j) {
    const double dx = dt * r;
    g.x = g.x + dx;
    switch (g.grao) {
    case 4: return advance_activation(g, dx, j);
    case 8:
    case 9:
    case 10: {
        cone_state s = cone_state_of(g);
        advance_cone(g, s, r, dt, dx);
        keep_cone_state(g, s);
        break;
    }
    default: advance_simple(g); break;
    }
    if (g.segments > 1) stack_segments(g);
    return advance_outcome::ok;
}

// In a stack each segment's own test is applied to one segment (its own
// surface for types 5 and 9). A segment burning on both ends has moreover
// burned through its length at x = L/2 (type 6 already tests it); beyond it
// the formulas of types 3, 5 and 9 would burn propellant that is gone. Type
// 7 burns on one end and already ends at x = L.
burnout_test burned_out(const grain_geometry& g) {
    const bool stack = g.segments > 1;
    return burned_out_at(g, g.x, stack ? g.Ab_seg : g.Ab);   // one segment's surface
}

burnout_test burned_out_at(const grain_geometry& g, double x, double Ab_one) {
    const bool stack = g.segments > 1;
    switch (g.grao) {
    case 3:
        if (x > g.x_lim) return {true};
        if (stack && x >= 0.5 * g.L) return {true, "x > L/2"};
        return {};
    case 5:
        if (g.tol > Ab_one) return {true};
        if (stack && x >= 0.5 * g.L) return {true, "x > L/2"};
        return {};
    case 6:
        if (x >= g.Re - g.Ri) return {true, "x > (Re-Ri)"};
        if (x >= 0.5 * g.L) return {true, "x > L/2"};
        return {};
    case 7:
        if (x >= g.Re - g.Ri) return {true, "x > (Re-Ri)"};
        return {x >= g.L};
    case 9:
        if (tiny_Ab_cone > Ab_one) return {true, "Ab = 0"};
        if (stack && x >= 0.5 * g.L) return {true, "x > L/2"};
        return {};
    case 8:
    case 10:
        if (tiny_Ab_cone > Ab_one) return {true, "Ab = 0"};
        return {};
    default:
        return {x > g.x_lim};
    }
}
