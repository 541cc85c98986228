#include "physics/erosive.h"

#include <cmath>

#include "physics/exact_math.h"

erosive_rate lenoir_robillard(double r0, double G, double Dm02, double alpha, double beta, double rho_p,
                              double guess) {
    erosive_rate out;
    out.r = r0;
    if (!(G > 0) || !(alpha > 0)) return out;
    const double E = alpha * qm::pow(G, 0.8) * Dm02;
    if (!(E > 0) || !std::isfinite(E) || !std::isfinite(r0)) {
        out.ok = std::isfinite(E) && std::isfinite(r0);
        return out;
    }
    const double k = beta * rho_p / G;   // exp(-k r)
    // e^y as the program's own power of e, the same bits on every system;
    // after a small step d from the last point, exp(-k (r + d)) is the last
    // value times the series of exp(-k d) to its fifth power (the terms left
    // out below 1e-17 of it for |k d| < 1e-3).
    double r_last = 0, ex_last = 0;
    bool has_last = false;
    auto f = [&](double r, double& df) {
        double ex = 0;
        const double y = -k * (r - r_last);
        if (has_last && std::fabs(y) < 1e-3) {
            ex = ex_last * (1 + y * (1 + y * (0.5 + y * (1.0 / 6 + y * (1.0 / 24 + y * (1.0 / 120))))));
        } else {
            ex = qm::pow(2.718281828459045, -k * r);
        }
        r_last = r;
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
        if (fr == 0) {
            out.r = r;
            return out;
        }
        if (fr < 0) lo = r;
        else hi = r;
        double next = r - fr / df;
        if (!(next > lo && next < hi)) next = lo + 0.5 * (hi - lo);
        // Newton's steps shrink quadratically: a step below 1e-14 of the
        // rate leaves the root within rounding.
        if (std::fabs(next - r) <= 1e-14 * next || !(hi > lo)) {
            out.r = next;
            return out;
        }
        r = next;
    }
    out.ok = false;
    return out;
}
