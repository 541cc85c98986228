// Truncated-cone ports inside a cylinder of radius Re. The port's radius is R1
// at its large end and R2 at its small end; both grow by dx per step. Where an
// end face burns it recedes along the axis, which moves the port radius at
// that face by s = half of dx times the diameter difference per unit length:
// the large end toward smaller radii (b = R1 - s), the small end toward larger
// ones (a = R2 + s). Once the large end has reached the wall only the length
// hc of the port still lies inside the grain. Each model moves through its
// regimes in one direction, since R1 and R2 only grow.
#include "grain/cone.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/constants.h"
#include "model/grain_state.h"

namespace {

// Axial shift of the port radius at a burning end face.
double face_shift(const grain_geometry& g, double r, double dt) {
    return ((0.5 * dt) * r) * (g.D1 - g.D2) / g.L;
}

// Length of port inside the grain when the port radius at the small end is
// R2: the cone's inverse slope 2 L / (D1 - D2) times the distance to the wall.
double inner_length(const grain_geometry& g, double R2) {
    return (2.0 * g.L) / (g.D1 - g.D2) * (g.Re - R2);
}

// Only the conical surface burns; the tests use the radii of the end of the step.
void advance_cone_8(const grain_geometry& g, cone_state& st, double dx) {
    st.R1 = st.R1 + dx;
    st.R2 = st.R2 + dx;
    const double R1 = st.R1;
    const double R2 = st.R2;
    const double Re = g.Re;
    const double L = g.L;
    if (Re >= R1) {
        st.Ab = (pi * (R1 + R2)) * std::sqrt((R2 - R1) * (R2 - R1) + L * L);
        st.Vc = ((R1 + R2) * R1 + R2 * R2) * ((pi * L) / 3.0);
    } else if (Re >= R2) {
        st.hc = inner_length(g, R2);
        const double hc = st.hc;
        st.Ab = (pi * (R2 + Re)) * std::sqrt((Re - R2) * (Re - R2) + hc * hc);
        st.Vc = ((R2 + Re) * Re + R2 * R2) * ((pi * hc) / 3.0) + ((L - hc) * pi) * (Re * Re);
    } else {
        st.Ab = 0;
        st.Vc = (L * pi) * (Re * Re);
    }
}

// Conical surface and both end faces burn; the tests use the radii of the
// start of the step.
void advance_cone_9(const grain_geometry& g, cone_state& st, double r, double dt, double dx) {
    const double R1 = st.R1;
    const double R2 = st.R2;
    const double Re = g.Re;
    const double L = g.L;
    const double x = st.x;
    if (Re >= R1) {
        const double s = face_shift(g, r, dt);
        const double a = R2 + s;
        const double b = R1 - s;
        const double R2n = a + dx;
        const double R1n = b + dx;
        const double Lr = L - 2.0 * x;
        st.Ab = pi * ((Re * Re - a * a) + (Re * Re - b * b)
                     + std::sqrt(Lr * Lr + (R2n - R1n) * (R2n - R1n)) * (R1n + R2n));
        st.Vc = pi * ((2.0 * (Re * Re) - R1 * R1 - R2 * R2) * dx + (2.0 * x) * (Re * Re))
               - ((pi * dx) / 3.0) * ((b + R1) * b + (a + R2) * a + R2 * R2 + R1 * R1)
               + ((pi * Lr) / 3.0) * ((R1n + R2n) * R1n + R2n * R2n);
        st.R1 = R1n;
        st.R2 = R2n;
    } else if (Re >= R2) {
        // The inner length is taken from the wall distance once; afterwards
        // it follows its own update.
        if (!st.hc_set) {
            st.hc = inner_length(g, R2);
            st.hc_set = true;
        }
        const double s = face_shift(g, r, dt);
        const double a = R2 + s;
        const double R2n = a + dx;
        const double hd = st.hc - dx;
        st.Ab = pi * ((Re * Re - a * a) + std::sqrt((Re - R2n) * (Re - R2n) + hd * hd) * (Re + R2n));
        st.hc = hd - dx * hd / R2n;
        st.Vc = ((pi * hd) / 3.0) * ((Re + R2n) * Re + R2n * R2n)
               - ((pi * dx) / 3.0) * ((R2 + a) * a + R2 * R2)
               + pi * (dx * (Re * Re - R2 * R2) + (L - st.hc) * (Re * Re));
        st.R2 = R2n;
    } else {
        st.Ab = 0;
        st.Vc = (L * pi) * (Re * Re);
    }
}

// Conical surface and the large end face burn, with a cylindrical port of
// length Lc beyond the small end; the tests use the values of the start of
// the step.
void advance_cone_10(const grain_geometry& g, cone_state& st, double r, double dt, double dx) {
    const double R1 = st.R1;
    const double R2 = st.R2;
    const double Re = g.Re;
    const double L = g.L;
    const double Lc = g.Lc;
    const double x = st.x;

    if (g.D1 <= 0 || g.D2 <= 0) {
        // No port: an end burner of radius Re.
        st.Ab = pi * (Re * Re);
        st.Vc = (x * pi) * (Re * Re);
        return;
    }

    double R2n;
    if (Re >= R1) {
        const double s = face_shift(g, r, dt);
        const double b = R1 - s;
        const double R1n = b + dx;
        R2n = R2 + dx;
        const double Lr = L - x;
        st.Ab = pi * ((Re * Re - b * b) + std::sqrt(Lr * Lr + (R2n - R1n) * (R2n - R1n)) * (R1n + R2n));
        st.Vc = pi * (x * (Re * Re) + dx * (Re * Re - R1 * R1))
               + ((pi * Lr) / 3.0) * ((R1n + R2n) * R1n + R2n * R2n)
               - ((pi * dx) / 3.0) * ((R1 + b) * b + R1 * R1);
        st.R1 = R1n;
        st.R2 = R2n;
    } else if (Re >= R2) {
        R2n = R2 + dx;
        st.R2 = R2n;
        st.hc = inner_length(g, R2n);
        const double hc = st.hc;
        st.Ab = (pi * (Re + R2n)) * std::sqrt((Re - R2n) * (Re - R2n) + hc * hc);
        st.Vc = ((pi * hc) / 3.0) * ((R2n + Re) * Re + R2n * R2n) + ((L - hc) * pi) * (Re * Re);
    } else {
        // The whole cone has burned out to the wall; the cylindrical part's
        // end face still burns while x has not passed Lc.
        if (x <= Lc) {
            st.Ab = pi * (Re * Re);
            st.Vc = ((L + x) * pi) * (Re * Re);
        } else {
            st.Ab = 0;
            st.Vc = ((L + Lc) * pi) * (Re * Re);
        }
        return;
    }

    // The cylindrical part: its port surface and end face while x <= Lc,
    // then its full port of length Lc.
    if (x <= Lc) {
        st.Ab = st.Ab + (pi * R2n + two_pi * x) * R2n;
        st.Vc = st.Vc + (pi * x) * (R2n * R2n);
    } else {
        st.Ab = st.Ab + (two_pi * R2n) * Lc;
        st.Vc = st.Vc + (pi * (R2n * R2n)) * Lc;
    }
}

}  // namespace

cone_state cone_state_of(const grain_geometry& g) {
    cone_state s;
    s.x = g.x;
    s.R1 = g.R1;
    s.R2 = g.R2;
    s.hc = g.hc;
    s.hc_set = g.hc_set;
    s.Ab = g.Ab;
    s.Vc = g.Vc;
    return s;
}

void keep_cone_state(grain_geometry& g, const cone_state& s) {
    g.x = s.x;
    g.R1 = s.R1;
    g.R2 = s.R2;
    g.hc = s.hc;
    g.hc_set = s.hc_set;
    g.Ab = s.Ab;
    g.Vc = s.Vc;
}

void advance_cone(const grain_geometry& g, cone_state& s, double r, double dt, double dx) {
    switch (g.grao) {
    case 8: advance_cone_8(g, s, dx); break;
    case 9: advance_cone_9(g, s, r, dt, dx); break;
    case 10: advance_cone_10(g, s, r, dt, dx); break;
    default: break;
    }
}

// ---- The cone cut along its axis -----------------------------------------------
// The shape itself, at burned distance x: every burning surface has receded
// by x, so the port's radius at z (from the small end) is R2 + x + m z with
// the slope m = (R1 - R2)/L of the ordered diameters, up to the wall's Re.
// The propellant lies between the end faces: from 0 to L for type 8 (its
// ends do not burn), from x to L - x for type 9 (both ends recede), from 0 to
// L - x for type 10 (its large end recedes; its small end adjoins the
// cylindrical part). Outside it, and where the port has reached the wall,
// the chamber is gas of radius Re.

namespace {

struct cone_shape {
    double R2, m, Re, e0, e1, z_wall;
};

cone_shape shape_at(const grain_geometry& g, double x) {
    cone_shape s;
    s.R2 = 0.5 * g.D2 + x;
    s.m = (0.5 * g.D1 - 0.5 * g.D2) / g.L;
    s.Re = g.Re;
    s.e0 = g.grao == 9 ? x : 0.0;
    s.e1 = g.grao == 8 ? g.L : g.L - x;
    // Where the port meets the wall: beyond it nothing of the cone is left.
    if (s.m > 0) s.z_wall = (s.Re - s.R2) / s.m;
    else s.z_wall = s.R2 < s.Re ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    return s;
}

double radius_at(const cone_shape& s, double z) { return s.R2 + s.m * z; }

// The annulus of an end face at z, between the port and the wall.
double face_area(const cone_shape& s, double z) {
    const double r = radius_at(s, z);
    return r < s.Re ? pi * (s.Re * s.Re - r * r) : 0.0;
}

}  // namespace

cone_slice cone_slice_at(const grain_geometry& g, double x, double za, double zb, bool head_part) {
    const cone_shape s = shape_at(g, x);
    cone_slice out;
    const double Re2 = s.Re * s.Re;
    // The burning port: a frustum of the slice between the end faces and
    // short of the wall.
    const double u = std::max(za, s.e0);
    const double v = std::min(std::min(zb, s.e1), s.z_wall);
    double burning = 0;
    if (v > u) {
        const double ru = radius_at(s, u), rv = radius_at(s, v);
        burning = v - u;
        out.S = (pi * (ru + rv)) * burning * std::sqrt(1.0 + s.m * s.m);
        out.V = ((pi * burning) / 3.0) * ((ru + rv) * ru + rv * rv);
    }
    // The rest of the slice is gas out to the wall.
    const double rest = (zb - za) - burning;
    if (rest > 0) out.V = out.V + (pi * rest) * Re2;
    // The end faces that burn, each in the one slice that holds it: the
    // small end's (type 9) at e0 in [za, zb), the large end's (types 9, 10)
    // at e1 in (za, zb].
    if (s.e1 > s.e0) {
        if (g.grao == 9 && s.e0 >= za && s.e0 < zb) out.S = out.S + face_area(s, s.e0);
        if (g.grao != 8 && s.e1 > za && s.e1 <= zb) out.S = out.S + face_area(s, s.e1);
    }
    // Type 10's cylindrical part beyond the small end: a bore of the port's
    // small-end radius drilled x deep into it (its end face and its side),
    // until it has run its length Lc; an end face of radius Re once the cone
    // has burned out to the wall.
    if (head_part && g.grao == 10) {
        const double R = s.R2;
        if (R < s.Re) {
            if (x <= g.Lc) {
                out.S = out.S + (pi * R + two_pi * x) * R;
                out.V = out.V + (pi * x) * (R * R);
            } else {
                out.S = out.S + (two_pi * R) * g.Lc;
                out.V = out.V + (pi * (R * R)) * g.Lc;
            }
        } else if (x <= g.Lc) {
            out.S = out.S + pi * Re2;
            out.V = out.V + (pi * x) * Re2;
        } else {
            out.V = out.V + (pi * g.Lc) * Re2;
        }
    }
    return out;
}

double cone_port_radius(const grain_geometry& g, double x, double z) {
    const cone_shape s = shape_at(g, x);
    if (z < s.e0 || z > s.e1) return s.Re;
    return std::min(radius_at(s, z), s.Re);
}
