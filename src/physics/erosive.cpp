#include "physics/erosive.h"

#include <cmath>

#include "physics/exact_math.h"

namespace {

// G^0.8, from the anchor's power by the binomial series of (1 + u)^0.8 when
// G is within 1e-3 of the anchor's G (1, 0.8, -0.08, 0.032, -0.0176,
// 0.011264, -0.0078848: each the last times (0.8 - j)/(j + 1)), else by pow,
// the anchor moving there.
// G^0.8 by pow, the anchor moving there.
double g_power_raised(double G, double* anchor) {
    const double G08 = qm::pow(G, 0.8);
    if (anchor != nullptr) {
        anchor[0] = G;
        anchor[1] = G08;
    }
    return G08;
}

double g_power(double G, double* anchor) {
    if (anchor != nullptr && anchor[0] > 0 && std::fabs(G - anchor[0]) < 1e-3 * anchor[0]) {
        const double u = (G - anchor[0]) / anchor[0];
        return anchor[1] * (1 + u * (0.8 + u * (-0.08 + u * (0.032 + u * (-0.0176 + u * (0.011264 + u * -0.0078848))))));
    }
    return g_power_raised(G, anchor);
}

// The same within 1e-2 of the anchor's G, by the series to u^8 (the next
// coefficients 0.00585728 and -0.004539392; the rest below 1e-18 of it).
double g_power_wide(double G, double* anchor) {
    if (anchor[0] > 0 && std::fabs(G - anchor[0]) < 1e-2 * anchor[0]) {
        const double u = (G - anchor[0]) / anchor[0];
        return anchor[1]
               * (1 + u * (0.8 + u * (-0.08 + u * (0.032 + u * (-0.0176 + u * (0.011264 + u * (-0.0078848
                   + u * (0.00585728 + u * -0.004539392))))))));
    }
    return g_power_raised(G, anchor);
}

// e^-y as the program's own power of e, the same bits on every system;
// within 1e-3 of the last exponent y0 (of this solve, or the anchor's, which
// pow raised), e^-y0 times the series of e^-(y - y0) to its sixth power (the
// terms left out below 1e-20 of it).
struct exp_carry {
    double* anchor = nullptr;
    double y_last = 0, ex_last = 0;
    bool has_last = false;
};

exp_carry carry_from(double* anchor) {
    exp_carry c;
    c.anchor = anchor;
    if (anchor != nullptr && anchor[3] > 0) {
        c.y_last = anchor[2];
        c.ex_last = anchor[3];
        c.has_last = true;
    }
    return c;
}

double exp_raised(exp_carry& c, double y) {
    const double ex = qm::pow(2.718281828459045, -y);
    if (c.anchor != nullptr) {
        c.anchor[2] = y;
        c.anchor[3] = ex;
    }
    return ex;
}

double exp_minus(exp_carry& c, double y) {
    double ex = 0;
    const double d = c.y_last - y;
    if (c.has_last && std::fabs(d) < 1e-3) {
        ex = c.ex_last * (1 + d * (1 + d * (0.5 + d * (1.0 / 6 + d * (1.0 / 24 + d * (1.0 / 120 + d * (1.0 / 720)))))));
    } else {
        ex = exp_raised(c, y);
    }
    c.y_last = y;
    c.ex_last = ex;
    c.has_last = true;
    return ex;
}

// The same within 1e-2 of the anchor's exponent alone (each value one
// series from a pow), by the series to d^8 (the rest below 1e-20 of it).
double exp_minus_wide(exp_carry& c, double y) {
    const double d = c.y_last - y;
    if (c.has_last && std::fabs(d) < 1e-2) {
        return c.ex_last
               * (1 + d * (1 + d * (0.5 + d * (1.0 / 6 + d * (1.0 / 24 + d * (1.0 / 120 + d * (1.0 / 720
                   + d * (1.0 / 5040 + d * (1.0 / 40320)))))))));
    }
    const double ex = exp_raised(c, y);
    c.y_last = y;
    c.ex_last = ex;
    c.has_last = true;
    return ex;
}

}  // namespace

erosive_rate lenoir_robillard(double r0, double G, double Dm02, double alpha, double beta, double rho_p,
                              double guess, double* anchor) {
    erosive_rate out;
    out.r = r0;
    if (!(G > 0) || !(alpha > 0)) return out;
    const double G08 = g_power(G, anchor);
    const double E = alpha * G08 * Dm02;
    if (!(E > 0) || !std::isfinite(E) || !std::isfinite(r0)) {
        out.ok = std::isfinite(E) && std::isfinite(r0);
        return out;
    }
    const double k = beta * rho_p / G;   // exp(-k r)
    exp_carry carry = carry_from(anchor);
    auto f = [&](double r, double& df) {
        const double ex = exp_minus(carry, k * r);
        df = 1 + E * k * ex;
        return r - r0 - E * ex;
    };
    double lo = r0, hi = r0 + E;
    // The first point: the guess, or one substitution from r0 (inside the bracket).
    double df = 0;
    double r = guess > lo && guess < hi ? guess : r0 + E * qm::pow(2.718281828459045, -k * r0);
    for (int i = 0; i < 100; ++i) {
        const double fr = f(r, df);
        out.steps = i + 1;
        if (fr == 0) {
            out.r = r;
            return out;
        }
        if (fr < 0) lo = r;
        else hi = r;
        double next = r - fr / df;
        // Newton's steps shrink quadratically: a step below 1e-14 of the
        // rate leaves the root within rounding (f' >= 1, so r is within
        // |f(r)| of it). Tested before the bracket: a step below rounding
        // lands on the bracket's end, which r has just become, and must end
        // the search there, not halve the bracket from its far side.
        if (std::fabs(next - r) <= 1e-14 * r) {
            out.r = next >= lo && next <= hi ? next : r;
            return out;
        }
        if (!(next > lo && next < hi)) next = lo + 0.5 * (hi - lo);
        if (std::fabs(next - r) <= 1e-14 * next || !(hi > lo)) {
            out.r = next;
            return out;
        }
        r = next;
    }
    out.ok = false;
    return out;
}

erosive_root lenoir_robillard_near(double r0, double G, double Dm02, double alpha, double beta, double rho_p,
                                   double guess, double* anchor) {
    erosive_root out;
    out.r = r0;
    if (!(G > 0) || !(alpha > 0)) return out;
    const double G08 = g_power_wide(G, anchor);
    const double E = alpha * G08 * Dm02;
    if (!(E > 0) || !std::isfinite(E) || !std::isfinite(r0)) {
        out.ok = std::isfinite(E) && std::isfinite(r0);
        return out;
    }
    const double k = beta * rho_p / G;
    exp_carry carry = carry_from(anchor);
    double lo = r0, hi = r0 + E;
    double r = guess > lo && guess < hi ? guess : r0 + E * qm::pow(2.718281828459045, -k * r0);
    for (int i = 0; i < 100; ++i) {
        const double ex = exp_minus_wide(carry, k * r);
        const double Eex = E * ex;
        const double fr = r - r0 - Eex;
        const double df = 1 + Eex * k;
        out.steps = i + 1;
        // The sensitivities at this point: f(r; r0, G) = 0 moves by
        // dr = (dr0 + E e^-kr (0.8 + k r)/G dG) / f'.
        out.dr_dr0 = 1 / df;
        out.dr_dG = Eex * (0.8 + k * r) / (G * df);
        if (fr == 0) {
            out.r = r;
            return out;
        }
        if (fr < 0) lo = r;
        else hi = r;
        double next = r - fr / df;
        // Newton's error after a step s is about |f''| s^2 / (2 f'), f'' =
        // -E k^2 e^-kr: once that is below 1e-17 of the rate, the step's end
        // is the root within rounding and needs no evaluation of its own.
        const double s = next - r;
        if (Eex * k * k * (s * s) <= 2e-17 * df * r || std::fabs(s) <= 1e-14 * r) {
            // A step's end past the bracket by rounding lies at the root,
            // which is then the bracket's end: r itself may be a whole step
            // away from it (with little curvature, e.g. beta = 0, the error
            // test holds for any step).
            if (next >= lo && next <= hi) out.r = next;
            else if (std::fabs(s) <= 1e-14 * r) out.r = r;
            else out.r = next > hi ? hi : lo;
            return out;
        }
        if (!(next > lo && next < hi)) next = lo + 0.5 * (hi - lo);
        if (std::fabs(next - r) <= 1e-14 * next || !(hi > lo)) {
            out.r = next;
            return out;
        }
        r = next;
    }
    out.ok = false;
    return out;
}
