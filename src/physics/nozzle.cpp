// Isentropic flow of the combustion gas through a converging-diverging
// nozzle: Mach number from the pressure ratio, mass flow (subsonic or
// choked), exit velocity, and the exit plane with its thrust parts for the
// three expansion modes.
//
// Products are formed left to right as written and squares as products, so
// the results are reproducible to the last bit. Comparisons are written so
// that a value that is not a number falls to the choked / supersonic side.
#include "physics/nozzle.h"

#include <cmath>

namespace {

constexpr double pi_4 = 0.7853981633974483;

// Newton passes of the exit-Mach iteration before the last value is taken.
constexpr int exit_mach_passes = 10000;

// The share by which the area ratio of an exit Mach number may miss the
// nozzle's before the number is taken as unsettled: a tol of 1e-3 leaves
// misses below 1e-5, one of 1 misses by factors.
constexpr double exit_mach_area_miss = 0.1;

}  // namespace

// Newton iteration on f(Ms) = A/A*(Ms) - eps, started at Ms = 1.2 so that it
// follows the supersonic branch. A/A* = q/Ms with q = w^((k+1)/(2(k-1))),
// w = (2/(k+1))(1 + (k-1)/2 Ms^2); its derivative is
// ((k+1)/2) q/(1 + (k-1)/2 Ms^2) - q/Ms^2.
double exit_mach(double k, double eps, double tol) {
    double Ms = 1.2;
    for (int pass = 1; pass <= exit_mach_passes; ++pass) {
        const double h = 1 + ((k - 1) / 2) * (Ms * Ms);
        const double w = (2 / (k + 1)) * h;
        const double q = qm::pow(w, (k + 1) / (2 * (k - 1)));
        const double f = q / Ms - eps;
        const double fd = ((k + 1) / 2) * q / h - q / (Ms * Ms);
        const double d = f / fd;
        Ms = Ms - d;
        if (std::fabs(d) < tol) break;
    }
    return Ms;
}

double area_ratio_at_mach(double M, double k) {
    return (1 / M) * qm::pow((1 + ((k - 1) / 2) * (M * M)) / ((k + 1) / 2), (k + 1) / (2 * (k - 1)));
}

bool exit_plane(const nozzle& nz, double p, double k, double Rg, double Tc, exit_state& out) {
    const double M = mach_from_pressure_ratio(p, nz.Patm, k);

    // Below Mach 1 the throat is not choked; from Mach 1 on (and for a Mach
    // number that is not a number) the choked flow holds.
    double fmt;
    if (M < 1) {
        fmt = nozzle_mass_flow(nz.Cd, M, nz.At, p, k, Rg, Tc);
    } else {
        fmt = nozzle_mass_flow(nz.Cd, 1.0, nz.At, p, k, Rg, Tc);
    }

    exit_state s;
    s.M = M;
    s.fmt = fmt;
    if (M <= 1) {
        // Subsonic or just sonic: the flow leaves at the throat at ambient
        // pressure, whatever the nozzle beyond it looks like.
        s.Ve = exit_velocity(M, k, Rg, Tc);
        s.Fp = 0;
        s.Ve_p = 0;
        s.FQML = fmt * s.Ve;
        s.Ve_QML = s.Ve;
        s.Ve_total = s.Ve;
        s.Fd = s.FQML;
        out = s;
        return true;
    }

    double Ve = 0;
    double Fp = 0;
    bool optimum = false;
    switch (nz.expansion) {
    case 0: {
        // Nozzle ending at the throat: sonic exit at the throat pressure.
        Ve = exit_velocity(1.0, k, Rg, Tc);
        const double pt = p * qm::pow(1 + (k - 1) / 2, -k / (k - 1));
        Fp = (pt - nz.Patm) * nz.At;
        break;
    }
    case 1:
        optimum = true;
        break;
    case 2: {
        // Exit diameter that would expand exactly to ambient pressure.
        const double Ds_opt = nz.Dt * std::sqrt(area_ratio_at_mach(M, k));
        if (nz.Ds >= Ds_opt) {
            // A wider nozzle is not modelled as over-expanded: optimum exit.
            optimum = true;
        } else {
            // Under-expanded: the exit Mach number follows from the area
            // ratio, the exit pressure stays above ambient.
            const double ratio = nz.Ds / nz.Dt;
            const double Ms = exit_mach(k, ratio * ratio, nz.tol);
            s.mach_unsettled = !(std::fabs(area_ratio_at_mach(Ms, k) / (ratio * ratio) - 1) <= exit_mach_area_miss);
            Ve = exit_velocity(Ms, k, Rg, Tc);
            const double ps = p * qm::pow(1 + ((k - 1) / 2) * (Ms * Ms), -k / (k - 1));
            const double As = pi_4 * (nz.Ds * nz.Ds);
            Fp = (ps - nz.Patm) * As;
        }
        break;
    }
    default:
        return false;
    }
    if (optimum) {
        // Full expansion to ambient pressure: no pressure thrust.
        Ve = exit_velocity(M, k, Rg, Tc);
        Fp = 0;
    }

    s.Ve = Ve;
    s.Fp = Fp;
    // A conical divergent sends the flow out at up to the half-angle from
    // the axis: the axial momentum is lambda times the ideal one (exactly the
    // ideal one for lambda = 1). The exit velocity stays the ideal one.
    s.FQML = (fmt * Ve) * nz.lambda;
    s.Ve_p = Fp / fmt;
    s.Ve_QML = Ve;
    s.Ve_total = Ve + Fp / fmt;
    s.Fd = Fp + s.FQML;
    out = s;
    return true;
}

double cos_degrees(double deg) {
    // Taylor series of cos about 0: for |x| <= pi/2 the terms fall below
    // 1e-30 after 15 of them; sums and products of doubles alone.
    const double x = deg * (3.141592653589793 / 180.0);
    const double x2 = x * x;
    double term = 1, sum = 1;
    for (int k = 1; k <= 15; ++k) {
        term = -term * x2 / static_cast<double>((2 * k - 1) * (2 * k));
        sum = sum + term;
    }
    return sum;
}

double divergence_factor(double half_angle_deg) { return (1 + cos_degrees(half_angle_deg)) / 2; }
