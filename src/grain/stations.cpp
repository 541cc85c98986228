#include "grain/stations.h"

#include "grain/geometry.h"
#include "model/constants.h"
#include "physics/exact_math.h"

namespace {

// The port of a station at burned distance x: the core circle of radius
// Ri + x (types 2, 3, 6, 7, 11), its area and hydraulic diameter.
void station_port(grain_geometry& g, std::size_t s) {
    const double ri = g.Ri + g.st_x[s];
    g.st_port[s] = pi * (ri * ri);
    g.st_D[s] = 2.0 * ri;
    if (g.st_erosive) g.st_Dm02[s] = qm::pow(g.st_D[s], -0.2);
}

// A station's share of its segment's surface and volume at its own burned
// distance: the segment's formulas divided by the stations in a segment.
void station_shape(grain_geometry& g, std::size_t s) {
    double Ab = g.Ab0, Vc = g.V0;
    simple_surface_volume(g, g.st_x[s], Ab, Vc);
    const double per = static_cast<double>(g.st_per_segment);
    g.st_Ab[s] = Ab / per;
    g.st_Vc[s] = Vc / per;
}

void sum_stations(grain_geometry& g) {
    double Ab = 0, Vc = 0, x = 0;
    for (std::size_t s = 0; s < g.st_x.size(); ++s) {
        Ab = Ab + g.st_Ab[s];
        Vc = Vc + g.st_Vc[s];
        x = x + g.st_x[s];
    }
    g.Ab = Ab;
    g.Vc = Vc + g.V_gaps;
    g.x = x / static_cast<double>(g.st_n);
}

}  // namespace

void init_stations(grain_geometry& g, const case_input& c) {
    if (!uses_stations(c)) return;
    g.st_per_segment = c.stations;
    g.st_n = g.segments * c.stations;
    const std::size_t n = static_cast<std::size_t>(g.st_n);
    g.st_x.assign(n, 0.0);
    g.st_Ab.assign(n, 0.0);
    g.st_Vc.assign(n, 0.0);
    g.st_port.assign(n, 0.0);
    g.st_D.assign(n, 0.0);
    g.st_erosive = c.erosive;
    g.st_Dm02.assign(c.erosive ? n : 0, 0.0);
    g.st_G.assign(c.erosive ? n : 0, 0.0);
    g.st_guess.assign(c.erosive ? n : 0, 0.0);
    g.st_anchor.assign(c.erosive ? 4 * n : 0, 0.0);
    g.st_slope.assign(c.erosive ? n : 0, 1.0);
    g.st_memo = station_march_memo{};
    g.st_z.assign(n, 0.0);
    g.st_z_mid.assign(n, 0.0);
    g.st_r.assign(n, 0.0);
    g.st_lit.assign(n, c.ignition ? 0 : 1);
    g.st_out.assign(n, 0);
    g.st_out_line = nullptr;
    // g.L is one segment's length; the segments lie gap apart from the head end.
    const double len = g.L / static_cast<double>(c.stations);
    const double gap = g.segments > 1 ? c.segment_gap : 0.0;
    for (std::size_t s = 0; s < n; ++s) {
        const std::size_t seg = s / static_cast<std::size_t>(c.stations), k = s % static_cast<std::size_t>(c.stations);
        g.st_z[s] = static_cast<double>(seg) * (g.L + gap) + static_cast<double>(k) * len;
        g.st_z_mid[s] = g.st_z[s] + 0.5 * len;
        station_shape(g, s);
        station_port(g, s);
        if (!g.st_lit[s]) g.st_Ab[s] = 0;
    }
    // The starting volume stays the one-zone grain's (the gas held at the
    // start); the surface is that of the lit stations.
    double Ab = 0;
    for (std::size_t s = 0; s < n; ++s) Ab = Ab + g.st_Ab[s];
    if (c.ignition) g.Ab = Ab;
}

bool station_lit_by(const case_input& c, const grain_geometry& g, int32_t s, double t) {
    if (!c.ignition) return true;
    if (!(t >= c.t_ign)) return false;
    return c.v_spread * (t - c.t_ign) >= g.st_z[static_cast<std::size_t>(s)];
}

void advance_stations(grain_geometry& g, const case_input& c, double dt, double tempo) {
    g.st_memo.valid = false;   // the surfaces move
    for (std::size_t s = 0; s < g.st_x.size(); ++s) {
        if (!g.st_lit[s]) {
            if (!station_lit_by(c, g, static_cast<int32_t>(s), tempo)) continue;
            g.st_lit[s] = 1;
        }
        if (g.st_out[s]) continue;
        g.st_x[s] = g.st_x[s] + dt * g.st_r[s];
        station_shape(g, s);
        station_port(g, s);
    }
    sum_stations(g);
}

burnout_test stations_burned_out(grain_geometry& g) {
    bool all = true;
    for (std::size_t s = 0; s < g.st_x.size(); ++s) {
        if (g.st_out[s]) continue;
        if (!g.st_lit[s]) {
            all = false;
            continue;
        }
        const burnout_test b = burned_out_at(g, g.st_x[s], g.st_Ab[s] * static_cast<double>(g.st_per_segment));
        if (b.out) {
            // Burned through: no surface from the next step on; its volume
            // stays that of its last step.
            g.st_out[s] = 1;
            g.st_memo.valid = false;
            g.st_out_AbR = g.st_out_AbR + g.st_Ab[s] * g.st_r[s];
            g.st_Ab[s] = 0;
            g.st_out_line = b.line;
        } else {
            all = false;
        }
    }
    if (!all) return {};
    return {true, g.st_out_line};
}

bool all_stations_lit(const grain_geometry& g) {
    for (const uint8_t lit : g.st_lit)
        if (!lit) return false;
    return true;
}
