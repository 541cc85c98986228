#include "ballistics/stations.h"

#include "physics/erosive.h"

double station_march(const station_inputs& st, double r0, station_march_out* out) {
    double sum = 0;
    double upstream = st.m_ign;   // kg/s through the port ahead of the station
    for (std::size_t s = 0; s < st.n; ++s) {
        double r = r0;
        const double G = upstream / st.port[s];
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
        upstream = upstream + st.rho * AbR;
        if (out != nullptr) {
            if (out->r != nullptr) out->r[s] = r;
            if (out->G != nullptr) out->G[s] = G;
        }
    }
    return sum;
}
