/*
 * Marches the propellant stations from the head end to turn a trial flow-free rate r0 into the
 * volume burnt per second. Each station's flux is the mass flow gathered ahead of it over its
 * port, so the loops must run in station order and carry that flow along. The Newton march also
 * carries the derivative by r0 and leaves roots, slopes and a memo, from which the last function
 * rebuilds rates and fluxes without another solve.
 */
#include "ballistics/stations.h"

#include <bit>

#include "physics/erosive.h"

double station_march(const station_inputs& st, double r0, station_march_out* out) {
    if (st.memo != nullptr) st.memo->valid = false;
    double sum = 0;
    double upstream = st.m_ign;   // kg/s through the port ahead of the station
    for (std::size_t s = 0; s < st.n; ++s) {
        double r = r0;
        const double G = upstream / st.port[s];
        // A station with no burning surface skips the solve and keeps r0 as its rate; its product
        // Ab r is zero, so it adds nothing to the sum or the flow.
        if (st.erosive && st.Ab[s] > 0) {
            const erosive_rate e =
                lenoir_robillard(r0, G, st.Dm02[s], st.alpha, st.beta, st.rho, st.guess != nullptr ? st.guess[s] : 0,
                                 st.anchor != nullptr ? st.anchor + 4 * s : nullptr);
            r = e.r;
            if (st.guess != nullptr && e.ok) st.guess[s] = r;
            if (!e.ok && out != nullptr) out->failures = out->failures + 1;
        }
        const double AbR = st.Ab[s] * r;
        sum = sum + AbR;
        // Added after G is formed, so a station's own gas counts only for the stations behind it.
        upstream = upstream + st.rho * AbR;
        if (out != nullptr) {
            if (out->r != nullptr) out->r[s] = r;
            if (out->G != nullptr) out->G[s] = G;
        }
    }
    return sum;
}

double station_march_near(const station_inputs& st, double r0, double& dAbR) {
    station_march_memo& memo = *st.memo;
    // Without a valid memo the stored roots are taken unshifted. With r0 going from 0.010 to 0.011
    // and a slope of 0.9, a root of 0.012 gives the guess 0.0129.
    const double dr0 = memo.valid ? r0 - memo.r0 : 0.0;
    double sum = 0, dsum = 0;
    double upstream = st.m_ign, d_upstream = 0;   // kg/s ahead of the station, and its d/dr0
    int64_t failures = 0;
    for (std::size_t s = 0; s < st.n; ++s) {
        double r = r0, dr = 1;
        const double G = upstream / st.port[s];
        if (st.Ab[s] > 0) {
            const double guess = st.guess[s] + st.slope[s] * dr0;
            const erosive_root e = lenoir_robillard_near(r0, G, st.Dm02[s], st.alpha, st.beta, st.rho, guess,
                                                         st.anchor + 4 * s);
            r = e.r;
            dr = e.dr_dr0 + e.dr_dG * (d_upstream / st.port[s]);
            if (e.ok) st.guess[s] = r;
            else failures = failures + 1;
            st.slope[s] = dr;
        }
        const double AbR = st.Ab[s] * r;
        sum = sum + AbR;
        dsum = dsum + st.Ab[s] * dr;
        upstream = upstream + st.rho * AbR;
        d_upstream = d_upstream + st.rho * (st.Ab[s] * dr);
    }
    memo.valid = true;
    memo.r0 = r0;
    memo.m_ign = st.m_ign;
    memo.AbR = sum;
    memo.failures = failures;
    dAbR = dsum;
    return sum;
}

bool memo_holds(const station_march_memo& memo, double r0, double m_ign) {
    // The bit comparison allows no tolerance and tells 0.0 from -0.0. Surfaces are not compared
    // here, so valid must be cleared when they change.
    return memo.valid && memo.failures == 0 && std::bit_cast<uint64_t>(memo.r0) == std::bit_cast<uint64_t>(r0)
           && std::bit_cast<uint64_t>(memo.m_ign) == std::bit_cast<uint64_t>(m_ign);
}

void station_march_again(const station_inputs& st, double r0, station_march_out& out) {
    double upstream = st.m_ign;
    for (std::size_t s = 0; s < st.n; ++s) {
        const double r = st.Ab[s] > 0 ? st.guess[s] : r0;
        const double G = upstream / st.port[s];
        upstream = upstream + st.rho * (st.Ab[s] * r);
        if (out.r != nullptr) out.r[s] = r;
        if (out.G != nullptr) out.G[s] = G;
    }
    out.failures = 0;
}
