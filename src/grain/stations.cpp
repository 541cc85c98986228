#include "grain/stations.h"

#include "grain/cone.h"
#include "grain/geometry.h"
#include "model/constants.h"
#include "physics/exact_math.h"

namespace {

// Where station s's slice lies along its segment, from the segment's head
// end: [za, zb], the last slice ending at the segment's length itself.
void slice_of(const grain_geometry& g, std::size_t s, double& za, double& zb) {
    const std::size_t per = static_cast<std::size_t>(g.st_per_segment), k = s % per;
    const double len = g.L / static_cast<double>(per);
    za = static_cast<double>(k) * len;
    zb = k + 1 == per ? g.L : static_cast<double>(k + 1) * len;
}

// The port of a station at burned distance x: the core circle of radius
// Ri + x (types 2, 3, 6, 7, 11), or the cone's port at the station's
// head-end face, whose radius grows along the cone (8, 9, 10); its area and
// hydraulic diameter.
void station_port(grain_geometry& g, std::size_t s) {
    double ri = g.Ri + g.st_x[s];
    if (is_cone(g.grao)) {
        double za = 0, zb = 0;
        slice_of(g, s, za, zb);
        ri = cone_port_radius(g, g.st_x[s], za);
    }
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

// A cone's station: the cone model's step at the station's own burned
// distance and rate (dx = dt r, x already advanced by it) gives the whole
// cone's surface and volume there; the station's are the shares of its
// slice in the shape at that burned distance (with one station per segment
// the whole). The shares of equal stations sum to the whole cone, so the
// model's own surface and volume are summed, its regimes and all.
void cone_station_shape(grain_geometry& g, std::size_t s, double r, double dt, double dx, bool keep_state) {
    cone_state st;
    st.x = g.st_x[s];
    st.R1 = g.st_R1[s];
    st.R2 = g.st_R2[s];
    st.hc = g.st_hc[s];
    st.hc_set = g.st_hc_set[s] != 0;
    advance_cone(g, st, r, dt, dx);
    if (keep_state) {
        g.st_R1[s] = st.R1;
        g.st_R2[s] = st.R2;
        g.st_hc[s] = st.hc;
        g.st_hc_set[s] = st.hc_set ? 1 : 0;
    }
    g.st_cone_Ab[s] = st.Ab;
    g.st_cone_Vc[s] = st.Vc;
    if (g.st_per_segment == 1) {
        g.st_Ab[s] = st.Ab;
        g.st_Vc[s] = st.Vc;
        return;
    }
    double za = 0, zb = 0;
    slice_of(g, s, za, zb);
    const bool head = za == 0;
    const cone_slice part = cone_slice_at(g, st.x, za, zb, head), whole = cone_slice_at(g, st.x, 0, g.L, true);
    const double even = 1.0 / static_cast<double>(g.st_per_segment);
    g.st_Ab[s] = st.Ab * (whole.S > 0 ? part.S / whole.S : even);
    g.st_Vc[s] = st.Vc * (whole.V > 0 ? part.V / whole.V : even);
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
    const bool cone = is_cone(g.grao);
    g.st_R1.assign(cone ? n : 0, g.R1);
    g.st_R2.assign(cone ? n : 0, g.R2);
    g.st_hc.assign(cone ? n : 0, g.hc);
    g.st_hc_set.assign(cone ? n : 0, g.hc_set ? 1 : 0);
    g.st_cone_Ab.assign(cone ? n : 0, 0.0);
    g.st_cone_Vc.assign(cone ? n : 0, 0.0);
    // g.L is one segment's length; the segments lie gap apart from the head end.
    const double len = g.L / static_cast<double>(c.stations);
    const double gap = g.segments > 1 ? c.segment_gap : 0.0;
    for (std::size_t s = 0; s < n; ++s) {
        const std::size_t seg = s / static_cast<std::size_t>(c.stations), k = s % static_cast<std::size_t>(c.stations);
        g.st_z[s] = static_cast<double>(seg) * (g.L + gap) + static_cast<double>(k) * len;
        g.st_z_mid[s] = g.st_z[s] + 0.5 * len;
        // A cone's starting surface: its model at x = 0 with no step (its
        // state left as it is).
        if (cone) cone_station_shape(g, s, 0.0, c.dt, 0.0, false);
        else station_shape(g, s);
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
    const bool cone = is_cone(g.grao);
    for (std::size_t s = 0; s < g.st_x.size(); ++s) {
        if (!g.st_lit[s]) {
            if (!station_lit_by(c, g, static_cast<int32_t>(s), tempo)) continue;
            g.st_lit[s] = 1;
        }
        if (g.st_out[s]) continue;
        const double dx = dt * g.st_r[s];
        g.st_x[s] = g.st_x[s] + dx;
        if (cone) cone_station_shape(g, s, g.st_r[s], dt, dx, true);
        else station_shape(g, s);
        station_port(g, s);
    }
    sum_stations(g);
    if (cone) {
        // The grain's cone radii are those at its head end (the first
        // station's), where the port is narrowest.
        g.R1 = g.st_R1[0];
        g.R2 = g.st_R2[0];
        g.hc = g.st_hc[0];
        g.hc_set = g.st_hc_set[0] != 0;
    }
}

burnout_test stations_burned_out(grain_geometry& g) {
    const bool cone = is_cone(g.grao);
    bool all = true;
    for (std::size_t s = 0; s < g.st_x.size(); ++s) {
        if (g.st_out[s]) continue;
        if (!g.st_lit[s]) {
            all = false;
            continue;
        }
        // A tube's station is one segment's formulas over N; a cone's test
        // takes the whole cone at the station's burned distance.
        const double Ab_one = cone ? g.st_cone_Ab[s] : g.st_Ab[s] * static_cast<double>(g.st_per_segment);
        const burnout_test b = burned_out_at(g, g.st_x[s], Ab_one);
        if (b.out) {
            // Burned through: no surface from the next step on; its volume
            // stays that of its last step.
            g.st_out[s] = 1;
            g.st_memo.valid = false;
            g.st_out_AbR = g.st_out_AbR + g.st_Ab[s] * g.st_r[s];
            g.st_Ab[s] = 0;
            g.st_out_line = b.line;
        } else if (cone && !(g.st_Ab[s] > 0)) {
            // A cone's slice that has burned out to the wall (or whose end
            // faces have passed it) while the cone at its burned distance
            // still burns elsewhere: it never burns again, and does not
            // hold the burn phase open. (Stations at one burned distance
            // have no such slice before the whole cone's test holds.)
        } else {
            all = false;
        }
    }
    if (!all) return {};
    if (cone) {
        for (std::size_t s = 0; s < g.st_x.size(); ++s) g.st_out[s] = 1;
        g.st_memo.valid = false;
        if (g.st_out_line == nullptr) g.st_out_line = burned_out_at(g, 0.0, 0.0).line;
    }
    return {true, g.st_out_line};
}

bool all_stations_lit(const grain_geometry& g) {
    for (const uint8_t lit : g.st_lit)
        if (!lit) return false;
    return true;
}
