// Truncated-cone ports inside a cylinder of radius Re. The port's radius is R1
// at its large end and R2 at its small end; both grow by dx per step. Where an
// end face burns it recedes along the axis, which moves the port radius at
// that face by s = half of dx times the diameter difference per unit length:
// the large end toward smaller radii (b = R1 - s), the small end toward larger
// ones (a = R2 + s). Once the large end has reached the wall only the length
// hc of the port still lies inside the grain. Each model moves through its
// regimes in one direction, since R1 and R2 only grow.
#include "grain/cone.h"

#include <cmath>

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

}  // namespace

// Only the conical surface burns; the tests use the radii of the end of the step.
void advance_cone_8(grain_geometry& g, double dx) {
    g.R1 = g.R1 + dx;
    g.R2 = g.R2 + dx;
    const double R1 = g.R1;
    const double R2 = g.R2;
    const double Re = g.Re;
    const double L = g.L;
    if (Re >= R1) {
        g.Ab = (pi * (R1 + R2)) * std::sqrt((R2 - R1) * (R2 - R1) + L * L);
        g.Vc = ((R1 + R2) * R1 + R2 * R2) * ((pi * L) / 3.0);
    } else if (Re >= R2) {
        g.hc = inner_length(g, R2);
        const double hc = g.hc;
        g.Ab = (pi * (R2 + Re)) * std::sqrt((Re - R2) * (Re - R2) + hc * hc);
        g.Vc = ((R2 + Re) * Re + R2 * R2) * ((pi * hc) / 3.0) + ((L - hc) * pi) * (Re * Re);
    } else {
        g.Ab = 0;
        g.Vc = (L * pi) * (Re * Re);
    }
}

// Conical surface and both end faces burn; the tests use the radii of the
// start of the step.
void advance_cone_9(grain_geometry& g, double r, double dt, double dx) {
    const double R1 = g.R1;
    const double R2 = g.R2;
    const double Re = g.Re;
    const double L = g.L;
    const double x = g.x;
    if (Re >= R1) {
        const double s = face_shift(g, r, dt);
        const double a = R2 + s;
        const double b = R1 - s;
        const double R2n = a + dx;
        const double R1n = b + dx;
        const double Lr = L - 2.0 * x;
        g.Ab = pi * ((Re * Re - a * a) + (Re * Re - b * b)
                     + std::sqrt(Lr * Lr + (R2n - R1n) * (R2n - R1n)) * (R1n + R2n));
        g.Vc = pi * ((2.0 * (Re * Re) - R1 * R1 - R2 * R2) * dx + (2.0 * x) * (Re * Re))
               - ((pi * dx) / 3.0) * ((b + R1) * b + (a + R2) * a + R2 * R2 + R1 * R1)
               + ((pi * Lr) / 3.0) * ((R1n + R2n) * R1n + R2n * R2n);
        g.R1 = R1n;
        g.R2 = R2n;
    } else if (Re >= R2) {
        // The inner length is taken from the wall distance once; afterwards
        // it follows its own update.
        if (!g.hc_set) {
            g.hc = inner_length(g, R2);
            g.hc_set = true;
        }
        const double s = face_shift(g, r, dt);
        const double a = R2 + s;
        const double R2n = a + dx;
        const double hd = g.hc - dx;
        g.Ab = pi * ((Re * Re - a * a) + std::sqrt((Re - R2n) * (Re - R2n) + hd * hd) * (Re + R2n));
        g.hc = hd - dx * hd / R2n;
        g.Vc = ((pi * hd) / 3.0) * ((Re + R2n) * Re + R2n * R2n)
               - ((pi * dx) / 3.0) * ((R2 + a) * a + R2 * R2)
               + pi * (dx * (Re * Re - R2 * R2) + (L - g.hc) * (Re * Re));
        g.R2 = R2n;
    } else {
        g.Ab = 0;
        g.Vc = (L * pi) * (Re * Re);
    }
}

// Conical surface and the large end face burn, with a cylindrical port of
// length Lc beyond the small end; the tests use the values of the start of
// the step.
void advance_cone_10(grain_geometry& g, double r, double dt, double dx) {
    const double R1 = g.R1;
    const double R2 = g.R2;
    const double Re = g.Re;
    const double L = g.L;
    const double Lc = g.Lc;
    const double x = g.x;

    if (g.D1 <= 0 || g.D2 <= 0) {
        // No port: an end burner of radius Re.
        g.Ab = pi * (Re * Re);
        g.Vc = (x * pi) * (Re * Re);
        return;
    }

    double R2n;
    if (Re >= R1) {
        const double s = face_shift(g, r, dt);
        const double b = R1 - s;
        const double R1n = b + dx;
        R2n = R2 + dx;
        const double Lr = L - x;
        g.Ab = pi * ((Re * Re - b * b) + std::sqrt(Lr * Lr + (R2n - R1n) * (R2n - R1n)) * (R1n + R2n));
        g.Vc = pi * (x * (Re * Re) + dx * (Re * Re - R1 * R1))
               + ((pi * Lr) / 3.0) * ((R1n + R2n) * R1n + R2n * R2n)
               - ((pi * dx) / 3.0) * ((R1 + b) * b + R1 * R1);
        g.R1 = R1n;
        g.R2 = R2n;
    } else if (Re >= R2) {
        R2n = R2 + dx;
        g.R2 = R2n;
        g.hc = inner_length(g, R2n);
        const double hc = g.hc;
        g.Ab = (pi * (Re + R2n)) * std::sqrt((Re - R2n) * (Re - R2n) + hc * hc);
        g.Vc = ((pi * hc) / 3.0) * ((R2n + Re) * Re + R2n * R2n) + ((L - hc) * pi) * (Re * Re);
    } else {
        // The whole cone has burned out to the wall; the cylindrical part's
        // end face still burns while x has not passed Lc.
        if (x <= Lc) {
            g.Ab = pi * (Re * Re);
            g.Vc = ((L + x) * pi) * (Re * Re);
        } else {
            g.Ab = 0;
            g.Vc = ((L + Lc) * pi) * (Re * Re);
        }
        return;
    }

    // The cylindrical part: its port surface and end face while x <= Lc,
    // then its full port of length Lc.
    if (x <= Lc) {
        g.Ab = g.Ab + (pi * R2n + two_pi * x) * R2n;
        g.Vc = g.Vc + (pi * x) * (R2n * R2n);
    } else {
        g.Ab = g.Ab + (two_pi * R2n) * Lc;
        g.Vc = g.Vc + (pi * (R2n * R2n)) * Lc;
    }
}
