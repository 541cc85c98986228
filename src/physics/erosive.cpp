#include "physics/erosive.h"

#include <cmath>

#include "physics/exact_math.h"

erosive_rate lenoir_robillard(double r0, double G, double Dm02, double alpha, double beta, double rho_p,
                              double guess, double* anchor) {
    erosive_rate out;
    out.r = r0;
    if (!(G > 0) || !(alpha > 0)) return out;
    double G08 = 0;
    if (anchor != nullptr && anchor[0] > 0 && std::fabs(G - anchor[0]) < 1e-3 * anchor[0]) {
        // (1 + u)^0.8 by its binomial series: 1, 0.8, -0.08, 0.032, -0.0176,
        // 0.011264, -0.0078848 (each the last times (0.8 - j)/(j + 1)).
        const double u = (G - anchor[0]) / anchor[0];
        G08 = anchor[1] * (1 + u * (0.8 + u * (-0.08 + u * (0.032 + u * (-0.0176 + u * (0.011264 + u * -0.0078848))))));
    } else {
        G08 = qm::pow(G, 0.8);
        if (anchor != nullptr) {
            anchor[0] = G;
            anchor[1] = G08;
        }
    }
    const double E = alpha * G08 * Dm02;
    if (!(E > 0) || !std::isfinite(E) || !std::isfinite(r0)) {
        out.ok = std::isfinite(E) && std::isfinite(r0);
        return out;
    }
    const double k = beta * rho_p / G;   // exp(-k r)
    // e^-y (y = k r) as the program's own power of e, the same bits on every
    // system; within 1e-3 of the last exponent y0 (of this solve, or the
    // anchor's, which pow raised), e^-y is e^-y0 times the series of
    // e^-(y - y0) to its sixth power (the terms left out below 1e-20 of it).
    double y_last = 0, ex_last = 0;
    bool has_last = false;
    if (anchor != nullptr && anchor[3] > 0) {
        y_last = anchor[2];
        ex_last = anchor[3];
        has_last = true;
    }
    auto f = [&](double r, double& df) {
        double ex = 0;
        const double y = k * r;
        const double d = y_last - y;
        if (has_last && std::fabs(d) < 1e-3) {
            ex = ex_last * (1 + d * (1 + d * (0.5 + d * (1.0 / 6 + d * (1.0 / 24 + d * (1.0 / 120 + d * (1.0 / 720)))))));
        } else {
            ex = qm::pow(2.718281828459045, -y);
            if (anchor != nullptr) {
                anchor[2] = y;
                anchor[3] = ex;
            }
        }
        y_last = y;
        ex_last = ex;
        has_last = true;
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
