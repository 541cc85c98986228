#include "physics/erosive.h"

#include <cmath>

#include "physics/exact_math.h"

erosive_rate lenoir_robillard(double r0, double G, double Dm02, double alpha, double beta, double rho_p) {
    erosive_rate out;
    out.r = r0;
    if (!(G > 0) || !(alpha > 0)) return out;
    const double E = alpha * qm::pow(G, 0.8) * Dm02;
    if (!(E > 0) || !std::isfinite(E) || !std::isfinite(r0)) {
        out.ok = std::isfinite(E) && std::isfinite(r0);
        return out;
    }
    const double k = beta * rho_p / G;   // exp(-k r)
    // e^y as the program's own power of e, the same bits on every system.
    auto f = [&](double r, double& df) {
        const double ex = qm::pow(2.718281828459045, -k * r);
        df = 1 + E * k * ex;
        return r - r0 - E * ex;
    };
    double lo = r0, hi = r0 + E;
    double r = r0, df = 0;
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
        if (std::fabs(next - r) <= 1e-15 * next || !(hi > lo)) {
            out.r = next;
            return out;
        }
        r = next;
    }
    out.ok = false;
    return out;
}
