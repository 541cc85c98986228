#include "grain/unburned.h"

#include <algorithm>
#include <cmath>


namespace {

constexpr double pi = 3.141592653589793;

// One piece: an annulus of radii ri..ro over [z0, z1] of the segment's axis.
struct piece {
    double volume = 0;
    double centre = 0;
};

piece annulus(double ri, double ro, double z0, double z1) {
    piece p;
    ri = std::max(ri, 0.0);
    if (!(ro > ri) || !(z1 > z0)) return p;
    p.volume = pi * (ro * ro - ri * ri) * (z1 - z0);
    p.centre = 0.5 * (z0 + z1);
    return p;
}

// A conical port inside the cylinder of radius Re, by axial slices: the port
// radius grows linearly from rs (forward, z = 0) to rl (aft, z = Ls) and by x
// everywhere; the solid lies over [z0, z1].
piece cone_port(double Re, double rs, double rl, double Ls, double x, double z0, double z1) {
    piece p;
    if (!(z1 > z0) || !(Ls > 0)) return p;
    constexpr int slices = 2000;
    const double h = (z1 - z0) / slices;
    double v = 0, m1 = 0;
    for (int k = 0; k < slices; ++k) {
        const double z = z0 + (k + 0.5) * h;
        const double r = std::min(rs + (rl - rs) * (z / Ls) + x, Re);
        const double a = pi * (Re * Re - r * r) * h;
        v += a;
        m1 += a * z;
    }
    p.volume = v;
    p.centre = v > 0 ? m1 / v : 0.5 * (z0 + z1);
    return p;
}

bool stacks(int32_t grao) { return grao == 3 || grao == 5 || grao == 6 || grao == 7 || grao == 9; }

}  // namespace

double stack_length(const grain_shape& g) {
    if (stacks(g.grao) && g.segments >= 2) return g.L + (g.segments - 1) * g.gap;
    return g.L;
}

unburned_propellant unburned(const grain_shape& g, double x) {
    unburned_propellant u;
    const int32_t N = stacks(g.grao) && g.segments >= 2 ? g.segments : 1;
    const double Ls = g.L / N;
    const double Re = 0.5 * g.De, Ri = 0.5 * g.Di;
    x = std::max(x, 0.0);
    piece s;
    switch (g.grao) {
        case 1: s = annulus(Ri, Re, 0, Ls - x); break;
        case 2: s = annulus(Ri + x, Re, 0, Ls); break;
        case 3: s = annulus(Ri + x, Re - x, x, Ls - x); break;
        case 5: s = annulus(0, Re - x, x, Ls - x); break;
        case 6: s = annulus(Ri + x, Re, x, Ls - x); break;
        case 7: s = annulus(Ri + x, Re, 0, Ls - x); break;
        case 8:
        case 9: {
            const double rs = 0.5 * std::min(g.D1, g.D2), rl = 0.5 * std::max(g.D1, g.D2);
            s = g.grao == 8 ? cone_port(Re, rs, rl, Ls, x, 0, Ls) : cone_port(Re, rs, rl, Ls, x, x, Ls - x);
            break;
        }
        default: return u;
    }
    u.known = true;
    // Equal segments, k = 0 forward: each its own mass at its own centre.
    double v = 0, m1 = 0;
    for (int32_t k = 0; k < N; ++k) {
        const double z0 = k * (Ls + g.gap);
        v += s.volume;
        m1 += s.volume * (z0 + s.centre);
    }
    u.volume = v;
    u.centre = v > 0 ? m1 / v : 0.5 * stack_length(g);
    return u;
}
