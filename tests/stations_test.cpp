// Axial stations (+stations), ignition and flame spread (+ignition) and
// erosive burning (+erosive): the settings as read and refused by grain
// type, the limits that must give the one-zone run, a two-station step of
// the erosive march by hand, the physical trends on a long six-segment
// BATES motor, and the mass balance of flowing runs with every effect on.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ballistics/finish_run.h"
#include "ballistics/pressure.h"
#include "ballistics/simulation.h"
#include "ballistics/stations.h"
#include "grain/geometry.h"
#include "grain/stations.h"
#include "input/case_reader.h"
#include "physics/erosive.h"
#include "physics/propellant.h"
#include "report/health.h"
#include "support/test_support.h"
#include "support/whole_run.h"

namespace {

bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

const std::string sound = "+solver bracketed\n";

// A long BATES motor of six segments, 54 mm by 600 mm with a 22 mm port and
// a 13 mm throat: port to throat area 2.9, a high port mass flux at the
// nozzle end.
std::string bates_case() {
    return example_with({{2, "0.013"}, {3, "0.054"}, {4, "0.022"}, {5, "0.6"}, {6, "6"}}) + "+segments 6 0.002\n" + sound;
}

// The same motor with each step's pressure settled to 1e-6 Pa (tol) rather
// than 1e-3 Pa: its runs can be compared to 1e-9 of their impulse on every
// build, whatever the last bits of its pow and log10 (the C library's or
// the own ones), since each step's root is then far inside that margin.
std::string bates_case_fine() {
    return example_with({{2, "0.013"}, {3, "0.054"}, {4, "0.022"}, {5, "0.6"}, {6, "6"}, {19, "1.0E-6"}}) +
           "+segments 6 0.002\n" + sound;
}

// The first row's time at which the pressure reaches `share` of its peak.
double rise_time(const whole_run& w, double share) {
    const double peak = w.s.totals.p_max / 1e5;
    for (const step_record& r : w.rows)
        if (r.p >= share * peak) return r.tempo;
    return std::nan("");
}

// The tail-off: from the last burn row whose Kn is at least 90 % of the
// peak Kn to the end of the burn.
double tail_off(const whole_run& w) {
    double K_peak = 0, t_end = 0, t_last = 0;
    for (std::size_t k = 0; k < w.rows.size(); ++k)
        if (!w.blowdown[k]) K_peak = std::max(K_peak, w.rows[k].K);
    for (std::size_t k = 0; k < w.rows.size(); ++k) {
        if (w.blowdown[k]) continue;
        t_end = w.rows[k].tempo;
        if (w.rows[k].K >= 0.9 * K_peak) t_last = w.rows[k].tempo;
    }
    return t_end - t_last;
}

double relative(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

}  // namespace

TEST(Stations, AsReadAndRefusedByGrainType) {
    const case_input c = case_of(example_case_text() + "+stations 10\n+ignition 0.05 20 0.002\n+erosive 2e-5\n");
    EXPECT_EQ(c.stations, 10);
    EXPECT_TRUE(c.ignition);
    EXPECT_EQ(c.t_ign, 0.05);
    EXPECT_EQ(c.v_spread, 20);
    EXPECT_EQ(c.m_ign, 0.002);
    EXPECT_TRUE(c.erosive);
    EXPECT_EQ(c.erosive_alpha, 2e-5);
    EXPECT_EQ(c.erosive_beta, 53);
    EXPECT_EQ(case_of(example_case_text() + "+erosive 2e-5 40\n+stations 2\n").erosive_beta, 40);
    EXPECT_EQ(case_of(example_case_text() + "+ignition 0.05 20\n").m_ign, 0);

    const std::string types = "only the grain types with a port along the axis (2, 3, 6, 7, 8, 9, 10, 11) take it";
    const std::string closed = "has an end diameter of 0 or less, so no port runs along its axis; axial stations need "
                               "D1 and D2 above 0";
    // The cones take them (the example's cone is 15 to 30 mm).
    for (const char* grao : {"8", "9", "10"}) {
        EXPECT_EQ(case_of(example_with({{6, grao}}) + "+stations 4\n+ignition 0.05 20\n+erosive 2e-5\n").stations, 4);
    }
    const struct {
        std::string text, error;
    } bad[] = {
        {example_with({{6, "1"}}) + "+stations 4\n",
         "caso.txt: line 27: '+stations': grain type 1 has no axial stations; " + types},
        {example_with({{6, "5"}}) + "+erosive 2e-5\n", "caso.txt: line 27: '+erosive': grain type 5 has no axial stations; " + types},
        {example_with({{6, "4"}}) + "+ignition 0.05 20\n",
         "caso.txt: line 27: '+ignition': grain type 4 has no axial stations; " + types},
        {example_with({{6, "10"}, {10, "0"}}) + "+stations 4\n",
         "caso.txt: line 27: '+stations': the cone of grain type 10 " + closed},
        {example_with({{6, "8"}, {9, "-0.01"}}) + "+ignition 0.05 20\n",
         "caso.txt: line 27: '+ignition': the cone of grain type 8 " + closed},
        {example_case_text() + "+stations 0\n",
         "caso.txt: line 27: '+stations': the number of stations must be a whole number from 1 to 1000, not 0"},
        {example_case_text() + "+stations 2.5\n",
         "caso.txt: line 27: '+stations' takes the number of axial stations per segment, a whole number from 1 to 1000"},
        {example_case_text() + "+ignition 0.05 0\n",
         "caso.txt: line 27: '+ignition': the flame-spread speed must be a number of m/s above 0"},
        {example_case_text() + "+ignition 0 20 0.002\n",
         "caso.txt: line 27: '+ignition': an igniter mass is added over the delay, which must then be above 0"},
        {example_case_text() + "+erosive -1\n", "caso.txt: line 27: '+erosive': alpha must be a number, 0 or more"},
    };
    for (const auto& k : bad) {
        case_input c2;
        const read_result r = parse_case(k.text, "caso.txt", c2);
        EXPECT_FALSE(r.ok) << k.error;
        EXPECT_EQ(r.error, k.error);
    }
}

// One station is today's one-zone grain, to the bit; ten are the same run
// summed over ten stations, within rounding; every station burns.
TEST(Stations, OneStationIsTheOneZoneGrainAndTenTheSameRun) {
    for (const std::string& text : {example_case_text(), bates_case_fine(), example_with({{6, "3"}}) + "+segments 3 0.001\n" + sound,
                                    example_with({{6, "7"}}) + sound, example_with({{6, "11"}, {5, "0.012"}, {2, "0.004"}}) + sound}) {
        SCOPED_TRACE(text.substr(0, 120));
        const whole_run base = run_of(text), one = run_of(text + "+stations 1\n"), ten = run_of(text + "+stations 10\n");
        ASSERT_EQ(base.rows.size(), one.rows.size());
        for (std::size_t k = 0; k < base.rows.size(); ++k) {
            ASSERT_TRUE(same_bits(base.rows[k].p, one.rows[k].p) && same_bits(base.rows[k].Fd, one.rows[k].Fd)) << k;
        }
        EXPECT_TRUE(one.s.g.st_x.empty());
        ASSERT_FALSE(ten.s.g.st_x.empty());
        EXPECT_EQ(ten.s.g.st_n, 10 * ten.s.g.segments);
        for (const double x : ten.s.g.st_x) EXPECT_GT(x, 0.0);
        EXPECT_LT(relative(ten.s.totals.I_total, base.s.totals.I_total), 1e-9) << ten.s.totals.I_total;
        // The peak is one step's pressure, which the iteration settles only to a
        // few times tol (1e-3 Pa, 1.4e-10 of it).
        EXPECT_LT(relative(ten.s.totals.p_max, base.s.totals.p_max), 1e-8);
        EXPECT_EQ(ten.rows.size(), base.rows.size());
        EXPECT_EQ(ten.flags, base.flags);
    }
}

// The cones (types 8, 9, 10), cut from the small end of the port (the head
// end) to the large end (the nozzle end): one station is the one-zone cone
// to the bit, ten the same run summed over the slices, through every regime
// of the cone model (the large end at the wall, then the whole cone; type
// 10's cylindrical part, 10 mm here, bored through before the cone has
// burned out). Each step's pressure is settled to 1e-6 Pa, as on the BATES
// motor above. (Not the example's 50 mm cylindrical part: once the cone has
// burned out it burns on as an end burner at Kn 23 and 1.28 bar for nine
// seconds, where each step's pressure wanders by up to 1 % between runs
// whose surfaces differ in the last bit.)
TEST(Stations, ConesOneStationIsTheOneZoneGrainAndTenTheSameRun) {
    const std::string fine = "1.0E-6";
    for (const std::string& text :
         {example_with({{6, "8"}, {19, fine}}) + sound, example_with({{6, "9"}, {19, fine}}) + sound,
          example_with({{6, "9"}, {19, fine}, {9, "0.012"}, {10, "0.02"}, {5, "0.3"}}) + "+segments 2 0.002\n" + sound,
          example_with({{6, "10"}, {19, fine}, {11, "0.01"}}) + sound}) {
        SCOPED_TRACE(text.substr(0, 40) + text.substr(text.size() - 60));
        const whole_run base = run_of(text), one = run_of(text + "+stations 1\n"), ten = run_of(text + "+stations 10\n");
        ASSERT_EQ(base.rows.size(), one.rows.size());
        for (std::size_t k = 0; k < base.rows.size(); ++k) {
            ASSERT_TRUE(same_bits(base.rows[k].p, one.rows[k].p) && same_bits(base.rows[k].Fd, one.rows[k].Fd)) << k;
        }
        EXPECT_TRUE(one.s.g.st_x.empty());
        ASSERT_FALSE(ten.s.g.st_x.empty());
        EXPECT_EQ(ten.s.g.st_n, 10 * ten.s.g.segments);
        EXPECT_LT(relative(ten.s.totals.I_total, base.s.totals.I_total), 1e-9)
            << ten.s.totals.I_total << " " << base.s.totals.I_total;
        EXPECT_LT(relative(ten.s.totals.p_max, base.s.totals.p_max), 1e-8);
        EXPECT_EQ(ten.rows.size(), base.rows.size());
        EXPECT_EQ(ten.flags, base.flags);
        EXPECT_EQ(ten.flags, "limpa");
    }
}

// The real program on the example's cones: with +stations 1 every output
// file, the console and the exit status are those of the case without it.
TEST(Stations, OneStationWritesTheConesFilesByteForByte) {
    for (const char* grao : {"8", "9", "10"}) {
        SCOPED_TRACE(grao);
        const std::string text = example_with({{6, grao}});
        workdir plain(text), one(text + "+stations 1\n");
        const run_result a = run_queima(plain.path), b = run_queima(one.path);
        EXPECT_EQ(a.status, b.status);
        EXPECT_EQ(a.out, b.out);
        EXPECT_EQ(a.err, b.err);
        std::size_t files = 0;
        for (const auto& e : fs::directory_iterator(plain.path / "output")) {
            ++files;
            const fs::path other = one.path / "output" / e.path().filename();
            ASSERT_TRUE(fs::exists(other)) << other;
            EXPECT_TRUE(read_bytes(e.path()) == read_bytes(other)) << e.path().filename();
        }
        EXPECT_GE(files, 3u);
    }
}

// A cone cut into two stations, by hand: Re = 0.05, the port's radius 0.02
// at the small end (the head end, station 0) and 0.04 at the large end (the
// nozzle end, station 1) over L = 0.1, so a slope m = 0.2 and a slant of
// sqrt(1 + m^2) = sqrt(1.04) per unit of length. Each station's surface is
// the lateral surface of its half of the cone (a frustum, pi (ra + rb) l
// sqrt(1.04)) with the end faces that burn, its port the circle at its
// head-end face.
TEST(Stations, AConeCutIntoTwoByHand) {
    const double pi = 3.141592653589793, slant = std::sqrt(1.04);
    auto cone_of = [](int32_t grao) {
        case_input c;
        c.grao = grao;
        c.De = 0.1;
        c.L = 0.1;
        c.D1 = 0.04;   // either order: the small end is the head end
        c.D2 = 0.08;
        c.Lc = 0.05;
        c.dt = 1.0;
        c.stations = 2;
        return c;
    };
    auto near = [](double got, double want) { EXPECT_NEAR(got, want, 1e-14 * std::fabs(want) + 1e-18); };
    const double half0 = pi * (0.02 + 0.03) * 0.05 * slant, half1 = pi * (0.03 + 0.04) * 0.05 * slant;
    // At the start. Type 8: the conical surface alone; type 9 with both end
    // faces, pi (Re^2 - 0.02^2) at the head and pi (Re^2 - 0.04^2) at the
    // nozzle; type 10 with its large end face and, at the head, the end face
    // of the cylindrical part, pi 0.02^2, at the bottom of a bore not yet
    // drilled.
    const struct {
        int32_t grao;
        double Ab0, Ab1;
    } start[] = {
        {8, half0, half1},
        {9, half0 + pi * (0.0025 - 0.0004), half1 + pi * (0.0025 - 0.0016)},
        {10, half0 + pi * 0.0004, half1 + pi * (0.0025 - 0.0016)},
    };
    for (const auto& k : start) {
        SCOPED_TRACE(k.grao);
        case_input c = cone_of(k.grao);
        grain_geometry g;
        ASSERT_TRUE(init_geometry(g, c).ok);
        init_stations(g, c);
        ASSERT_EQ(g.st_n, 2);
        near(g.st_Ab[0], k.Ab0);
        near(g.st_Ab[1], k.Ab1);
        near(g.st_port[0], pi * 0.02 * 0.02);
        near(g.st_port[1], pi * 0.03 * 0.03);
        near(g.st_D[1], 0.06);
        EXPECT_EQ(g.st_z[1], 0.05);
    }

    // Type 8 after x = 0.015 at both stations: the port runs from 0.035 at
    // the head to the wall at z = 0.075, inside station 1. Station 1 burns
    // from 0.045 to 0.05 over 0.025 and is gas of radius Re beyond; the sum
    // is the cone model's pi (R2 + Re) sqrt((Re - R2)^2 + hc^2) with hc = 0.075.
    case_input c = cone_of(8);
    grain_geometry g;
    ASSERT_TRUE(init_geometry(g, c).ok);
    init_stations(g, c);
    g.st_r.assign(2, 0.015);
    advance_stations(g, c, 1.0, 1.0);
    near(g.st_Ab[0], pi * (0.035 + 0.045) * 0.05 * slant);
    near(g.st_Ab[1], pi * (0.045 + 0.05) * 0.025 * slant);
    near(g.Ab, pi * 0.085 * std::sqrt(0.015 * 0.015 + 0.075 * 0.075));
    near(g.st_Vc[1], pi * 0.025 / 3 * (0.045 * 0.045 + 0.045 * 0.05 + 0.05 * 0.05) + pi * 0.0025 * 0.025);
    near(g.st_port[1], pi * 0.045 * 0.045);
    EXPECT_EQ(g.R2, 0.035);   // the grain's small end, at its head

    // Each station at its own burned distance: the nozzle-end one at 0.021
    // (+ 0.006 over the next step) has its whole slice at the wall,
    // no surface and a port of the wall's radius, though the cone at its
    // burned distance still burns, so it has not burned out; the head-end
    // one burns on.
    g.st_r[0] = 0.0;
    g.st_r[1] = 0.006;
    advance_stations(g, c, 1.0, 2.0);
    EXPECT_EQ(g.st_Ab[1], 0.0);
    near(g.st_port[1], pi * 0.0025);
    EXPECT_GT(g.st_cone_Ab[1], 0.0);
    near(g.st_Ab[0], pi * (0.035 + 0.045) * 0.05 * slant);
    EXPECT_FALSE(stations_burned_out(g).out);
    EXPECT_EQ(g.st_out[1], 0);
}

// +ignition 0 1e6: every station lit in the first step, the run without the
// setting within rounding. With a delay nothing burns before it; a slower
// flame spread slows the rise; the whole grain is lit when the flame has
// run its length.
TEST(Ignition, LimitDelayAndSpread) {
    const std::string text = bates_case();
    const whole_run base = run_of(text);
    const whole_run instant = run_of(text + "+ignition 0 1e6\n");
    EXPECT_LT(relative(instant.s.totals.I_total, base.s.totals.I_total), 1e-8);
    EXPECT_EQ(instant.rows.size(), base.rows.size());

    const whole_run late = run_of(text + "+ignition 0.05 20\n");
    EXPECT_EQ(late.flags, "limpa");
    for (const step_record& r : late.rows) {
        if (r.tempo >= 0.05 - 1e-12) break;
        EXPECT_EQ(r.K, 0.0) << r.tempo;
        EXPECT_EQ(r.p, 101325 / 1e5) << r.tempo;
        EXPECT_EQ(r.Fd, 0.0) << r.tempo;
    }
    // One station per segment: the last one's head-end face is 5 segments
    // and 5 gaps from the head, 0.51 m, reached 0.0255 s after 0.05 s: lit in
    // the step ending at 0.076 s.
    EXPECT_NEAR(late.s.design.t_all_lit, 0.076, 1e-12);

    const whole_run slow = run_of(text + "+ignition 0.05 2\n");
    const whole_run fast = run_of(text + "+ignition 0.05 50\n");
    EXPECT_GT(rise_time(slow, 0.5), rise_time(fast, 0.5) + 0.05);
    EXPECT_GT(rise_time(slow, 0.9), rise_time(fast, 0.9));

    // The igniter's gas raises the chamber before the grain burns.
    const whole_run lit = run_of(text + "+ignition 0.05 20 0.005\n");
    EXPECT_GT(lit.rows[30].p, 2 * 101325 / 1e5);
    EXPECT_EQ(lit.rows[30].K, 0.0);
}

// Two stations by hand: the head-end station sees no flow (G = 0) and burns
// at r0; the next sees the first one's mass over its port and burns at the
// root of r = r0 + alpha G^0.8 D^-0.2 exp(-beta rho r / G), here found by
// halving in the test: G = 1800 * 0.01 * 0.01 / (pi 0.01^2) = 572.958 kg/(m^2 s).
TEST(Erosive, TwoStationsByHand) {
    const double pi = 3.141592653589793;
    const double Ab[2] = {0.01, 0.012}, port[2] = {pi * 0.01 * 0.01, pi * 0.01 * 0.01};
    const double D = 0.02, Dm02[2] = {std::pow(D, -0.2), std::pow(D, -0.2)};
    station_inputs st;
    st.n = 2;
    st.Ab = Ab;
    st.port = port;
    st.Dm02 = Dm02;
    st.rho = 1800;
    st.erosive = true;
    st.alpha = 2e-5;
    st.beta = 53;
    const double r0 = 0.01;
    const double G = 1800 * 0.01 * r0 / port[1];
    EXPECT_NEAR(G, 572.958, 1e-3);
    const double E = 2e-5 * std::pow(G, 0.8) * std::pow(D, -0.2);
    double lo = r0, hi = r0 + E;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (mid - r0 - E * std::exp(-53 * 1800 * mid / G) < 0) lo = mid;
        else hi = mid;
    }
    const double r2 = 0.5 * (lo + hi);
    EXPECT_NEAR(r2, 0.011105, 1e-5);   // 11.1 mm/s: 11 % above r0
    double r[2], Gs[2];
    station_march_out out;
    out.r = r;
    out.G = Gs;
    const double sum = station_march(st, r0, &out);
    EXPECT_EQ(r[0], r0);
    EXPECT_EQ(Gs[0], 0.0);
    EXPECT_NEAR(Gs[1], G, 1e-9 * G);
    EXPECT_NEAR(r[1], r2, 1e-13);
    EXPECT_NEAR(sum, 0.01 * r0 + 0.012 * r2, 1e-15);
    EXPECT_EQ(out.failures, 0);
    // Regression: started at (or one rounding from) its root, as the warm
    // start from the last trial pressure is, the solve took a Newton step
    // below rounding, found it on the bracket's end, and halved the bracket
    // from its far side some 45 times (18 evaluations a solve on the
    // six-segment motor). It ends within a few evaluations, at the root.
    for (const double start : {r2, std::nextafter(r2, 1.0), std::nextafter(r2, 0.0), r2 * (1 + 1e-9)}) {
        const erosive_rate w = lenoir_robillard(r0, G, Dm02[1], 2e-5, 53, 1800, start);
        EXPECT_TRUE(w.ok);
        EXPECT_LE(w.steps, 3) << start;
        EXPECT_NEAR(w.r, r2, 1e-15) << start;
    }
    // The solve for a Newton solve of the pressure: a first point within
    // 1e-9 of the root ends after one evaluation, at the root; its
    // sensitivities are the differences of roots by halving above.
    for (const double start : {r2 * (1 + 1e-9), r2 * (1 - 1e-9), r2}) {
        std::vector<double> anchor(4, 0.0);
        const erosive_root w = lenoir_robillard_near(r0, G, Dm02[1], 2e-5, 53, 1800, start, anchor.data());
        EXPECT_TRUE(w.ok);
        EXPECT_EQ(w.steps, 1) << start;
        EXPECT_NEAR(w.r, r2, 1e-15) << start;
    }
    auto root_by_halving = [&](double r0h, double Gh) {
        const double Eh = 2e-5 * std::pow(Gh, 0.8) * std::pow(D, -0.2);
        double l = r0h, h = r0h + Eh;
        for (int i = 0; i < 200; ++i) {
            const double mid = 0.5 * (l + h);
            if (mid - r0h - Eh * std::exp(-53 * 1800 * mid / Gh) < 0) l = mid;
            else h = mid;
        }
        return 0.5 * (l + h);
    };
    std::vector<double> anchor(4, 0.0);
    const erosive_root w = lenoir_robillard_near(r0, G, Dm02[1], 2e-5, 53, 1800, r2, anchor.data());
    EXPECT_NEAR(w.dr_dr0, (root_by_halving(r0 * (1 + 1e-6), G) - root_by_halving(r0 * (1 - 1e-6), G)) / (2e-6 * r0),
                1e-6);
    EXPECT_NEAR(w.dr_dG, (root_by_halving(r0, G * (1 + 1e-6)) - root_by_halving(r0, G * (1 - 1e-6))) / (2e-6 * G),
                1e-6 * std::fabs(w.dr_dG) + 1e-14);
    EXPECT_GT(w.dr_dr0, 0.0);
    EXPECT_LT(w.dr_dr0, 1.0);   // a faster r0 lowers the erosive share: exp(-beta rho r / G) falls
    EXPECT_GT(w.dr_dG, 0.0);
    // alpha = 0 or no flow: the rate without flow, exactly.
    EXPECT_EQ(lenoir_robillard(r0, G, Dm02[0], 0, 53, 1800).r, r0);
    EXPECT_EQ(lenoir_robillard(r0, 0, Dm02[0], 2e-5, 53, 1800).r, r0);

    // The residual of that step takes the stations' burned mass: inert, at
    // 1e6 Pa with KNSu's fits, a = 1e-4, n = 0.32 (r0 = a P^n).
    nozzle nz;
    nz.Cd = 0.95;
    nz.Dt = 0.008;
    nz.At = 0.7853981633974483 * nz.Dt * nz.Dt;
    nz.Patm = 101325;
    residual_inputs in;
    in.prop = 0;
    in.Et = 1;
    in.rho = 1800;
    in.Ab = 0.022;
    in.a = 1e-4;
    in.n = 0.32;
    in.Vc = 1e-4;
    in.Vc_prev = 0.99e-4;
    in.p = 9e5;
    in.dt = 1e-3;
    in.nz = &nz;
    in.st = &st;
    const double P = 1e6;
    const double r0P = 1e-4 * std::pow(P, 0.32);
    const double AbR = station_march(st, r0P);
    const gas_state g = gas_at(0, P, 1);
    const double RgTc = g.Rg * g.Tc;
    const double m_out = nozzle_mass_flow(0.95, 1.0, nz.At, P, g.k, g.Rg, g.Tc);
    const double by_hand = ((1 - g.Xc) * 1800 * AbR - P * AbR / RgTc - m_out) * 1e-3 - (P * 1e-4 - 9e5 * 0.99e-4) / RgTc;
    EXPECT_NEAR(mass_residual(in, P, true), by_hand, 1e-12);
    in.st = nullptr;
    EXPECT_GT(std::fabs(mass_residual(in, P, true) - by_hand), 1e-7);   // the stations do burn faster
}

// Regression: with beta = 0 (no blocking) f is a straight line and Newton's
// error test holds for any step, so the near solve ended on its first
// evaluation; where that step's end fell past the bracket's end r0 + E by
// rounding, it returned its first point, a whole prediction error (here 1e-6)
// from the root, as settled. The root is r0 + alpha G^0.8 D^-0.2 by hand.
TEST(Erosive, NearSolveWithoutBlockingEndsAtTheRootNotAtItsFirstPoint) {
    const double D = 0.02, Dm02 = std::pow(D, -0.2), r0 = 0.005;
    int far = 0;
    for (int j = 0; j < 1000; ++j) {
        const double G = 800 + 0.37 * j;
        const double root = r0 + 2e-5 * std::pow(G, 0.8) * Dm02;
        for (const double off : {-1e-6, 1e-6}) {
            std::vector<double> anchor(4, 0.0);
            const erosive_root w = lenoir_robillard_near(r0, G, Dm02, 2e-5, 0, 1800, root * (1 + off), anchor.data());
            EXPECT_TRUE(w.ok);
            if (std::fabs(w.r - root) > 1e-12 * root) far = far + 1;
        }
    }
    EXPECT_EQ(far, 0);
}

// Six eroding stations in a chamber near 40 bar, the bracketed solver's
// Newton solve of the step: its pressure is the root the bracket halves to
// (within tol and the bracket's last width), reached in a few trial
// pressures; its last march is the stations' march at that pressure, and
// the rates it leaves are those of a fresh march, within rounding.
TEST(Erosive, NewtonOnThePressureFindsTheBracketedRoot) {
    const double pi = 3.141592653589793;
    std::vector<double> Ab(6, 0.005), port(6, pi * 0.011 * 0.011), Dm02(6, std::pow(0.022, -0.2));
    std::vector<double> guess(6, 0.0), anchor(24, 0.0), slope(6, 1.0);
    station_march_memo memo;
    station_inputs st;
    st.n = 6;
    st.Ab = Ab.data();
    st.port = port.data();
    st.Dm02 = Dm02.data();
    st.rho = 1800;
    st.erosive = true;
    st.alpha = 5e-6;
    st.beta = 53;
    st.guess = guess.data();
    st.anchor = anchor.data();
    st.slope = slope.data();
    st.memo = &memo;
    nozzle nz;
    nz.Cd = 0.95;
    nz.Dt = 0.013;
    nz.At = 0.7853981633974483 * nz.Dt * nz.Dt;
    nz.Patm = 101325;
    residual_inputs in;
    in.prop = 0;
    in.Et = 0.95;
    in.rho = 1800;
    in.Ab = 0.03;
    in.a = 1e-4;
    in.n = 0.32;
    in.Vc = 1.0e-3;
    in.Vc_prev = 0.999e-3;
    in.p = 4e6;
    in.dt = 1e-3;
    in.nz = &nz;
    in.st = &st;
    solver_settings cfg;
    cfg.max_iter = 200;
    cfg.tol = 1e-3;
    cfg.relax = 0.5;
    cfg.ho = 1000;
    cfg.Patm = 101325;
    for (const condensed_mode mode : {condensed_mode::inert, condensed_mode::flowing}) {
        in.condensed = mode;
        memo = station_march_memo{};
        pressure_terms t;
        pressure_solution sol;
        ASSERT_TRUE(solve_stations_newton(in, cfg, 4e6, t, sol));
        EXPECT_LE(sol.passes, 6);
        EXPECT_LT(sol.dp, cfg.tol);
        const double P = sol.P;
        EXPECT_GT(P, 1e6);
        // Its last march, at P: what a march at that rate gives.
        const double r0 = 1e-4 * qm::pow(P, 0.32);
        ASSERT_TRUE(memo_holds(memo, in.a * t.Pn, 0));
        EXPECT_NEAR(in.a * t.Pn, r0, 1e-15);
        std::vector<double> r_again(6), G_again(6), r_fresh(6), G_fresh(6);
        station_march_out again;
        again.r = r_again.data();
        again.G = G_again.data();
        station_march_again(st, in.a * t.Pn, again);
        station_march_out fresh;
        fresh.r = r_fresh.data();
        fresh.G = G_fresh.data();
        const double AbR_fresh = station_march(st, in.a * t.Pn, &fresh);
        EXPECT_NEAR(memo.AbR, AbR_fresh, 1e-13 * AbR_fresh);
        EXPECT_FALSE(memo.valid);   // a march of the other kind ends the memo
        for (std::size_t s = 0; s < 6; ++s) {
            EXPECT_NEAR(r_again[s], r_fresh[s], 1e-13 * r_fresh[s]) << s;
            EXPECT_NEAR(G_again[s], G_fresh[s], 1e-12 * G_fresh[s] + 1e-300) << s;
        }
        EXPECT_GT(r_fresh[5], 1.05 * r0);   // the nozzle end erodes
        // The bracketed solution of the same balance.
        const bracketed_solution b = solve_bracketed(in, cfg, 4e6);
        ASSERT_TRUE(b.found);
        EXPECT_LE(std::fabs(P - b.P), cfg.tol + b.width) << P << " " << b.P;
        // A start at ambient pressure is left to the relaxed iteration.
        EXPECT_FALSE(solve_stations_newton(in, cfg, cfg.Patm, t, sol));
    }
}

// alpha = 0: the run without erosion within rounding. On the long BATES
// motor erosive burning raises the early pressure and draws the tail-off
// out (the segments' nozzle ends burn through first); the design figures
// name the peak flux at the nozzle end.
TEST(Erosive, LimitAndTrend) {
    const std::string text = bates_case() + "+stations 10\n";
    const whole_run base = run_of(text);
    const std::string fine = bates_case_fine() + "+stations 10\n";
    EXPECT_LT(relative(run_of(fine + "+erosive 0\n").s.totals.I_total, run_of(fine).s.totals.I_total), 1e-9);
    const whole_run eroding = run_of(text + "+erosive 5e-6\n");
    EXPECT_EQ(eroding.flags, "limpa");
    EXPECT_GT(eroding.rows[50].p, 1.03 * base.rows[50].p);
    EXPECT_GT(tail_off(eroding), tail_off(base) + 0.02) << tail_off(eroding) << " " << tail_off(base);
    const design_totals& d = eroding.s.design;
    EXPECT_GT(d.st_G_peak, 1406.0);
    // The head-end face of the last station, 5 segments and 5 gaps and 9/10
    // of a segment from the head: 0.6 m. Regression: it was given as the
    // station's middle (0.605 m), where the flux is not computed.
    EXPECT_NEAR(d.z_st_G_peak, 0.600, 1e-9);
    EXPECT_GT(d.st_r_peak, base.rows[1].r / 1000);
}

// A long cone with a narrow port, 54 mm by 600 mm, its port widening from
// 18 mm at the head end to 28 mm at the nozzle end, a 13 mm throat, ten
// stations: the flux at the nozzle end passes the 1406 kg/(m2.s) of the
// usual guideline and erosive burning raises the early pressure (by some 8
// to 10 % here). The peak flux is at the last station's head-end face, 9/10
// of the grain from the head. alpha = 0 is the run without erosion.
TEST(Erosive, ANarrowConeBurnsFasterEarly) {
    for (const char* grao : {"8", "9", "10"}) {
        SCOPED_TRACE(grao);
        const std::string text = example_with({{2, "0.013"}, {3, "0.054"}, {5, "0.6"}, {6, grao}, {9, "0.018"},
                                               {10, "0.028"}, {11, "0.01"}}) +
                                 sound + "+stations 10\n";
        const whole_run base = run_of(text), eroding = run_of(text + "+erosive 5e-6\n");
        EXPECT_EQ(eroding.flags, "limpa");
        EXPECT_GT(eroding.rows[20].p, 1.05 * base.rows[20].p);
        EXPECT_GT(eroding.rows[50].p, 1.05 * base.rows[50].p);
        const design_totals& d = eroding.s.design;
        EXPECT_GT(d.st_G_peak, 1406.0);
        EXPECT_NEAR(d.z_st_G_peak, 0.54, 1e-9);
        EXPECT_GT(d.st_r_peak, base.rows[20].r / 1000);
        if (std::string(grao) == "8") {
            const std::string fine = with_line(text, 19, "1.0E-6");
            EXPECT_LT(relative(run_of(fine + "+erosive 0\n").s.totals.I_total, run_of(fine).s.totals.I_total), 1e-9);
        }
    }
}

// Regression: +erosive on a lone grain of one station (the example motor
// without +stations) burned exactly as without the setting, since the mass
// flux at a station is the mass burned ahead of it, while the design report
// claimed erosive burning at a peak station flux of 0 and left out the note
// on the port's flux of 1116 kg/(m2.s). It is refused, wherever +stations and
// +segments stand; a stack of segments of one station each still takes it.
TEST(Erosive, ALoneStationIsRefusedNotSilentlyUneroded) {
    const std::string why =
        "'+erosive': a grain of one station has no port flow ahead of it and would burn as without the setting; "
        "cut it into stations with +stations N (10 is usual)";
    for (const std::string& tail : {std::string("+erosive 5e-6\n"), std::string("+erosive 5e-6\n+stations 1\n"),
                                    std::string("+stations 1\n+erosive 0\n")}) {
        case_input c;
        const read_result r = parse_case(example_case_text() + tail, "caso.txt", c);
        EXPECT_FALSE(r.ok) << tail;
        EXPECT_EQ(r.error, "caso.txt: line " + std::string(tail.starts_with("+erosive") ? "27" : "28") + ": " + why) << tail;
    }
    EXPECT_EQ(case_of(example_case_text() + "+erosive 5e-6\n+stations 2\n").stations, 2);
    EXPECT_EQ(case_of(bates_case() + "+erosive 5e-6\n").segments, 6);
    // With two stations the nozzle-end half of the example does erode: a
    // higher pressure early in the burn.
    const whole_run base = run_of(example_case_text() + sound);
    const whole_run two = run_of(example_case_text() + sound + "+erosive 5e-6\n+stations 2\n");
    EXPECT_GT(two.rows[100].p, 1.01 * base.rows[100].p);
    EXPECT_GT(two.s.design.st_G_peak, 0.0);
}

// The flowing mode with every station effect on closes its mass balance to
// 0.1 %: the mixture ejected plus the change held is the burned mass plus
// the igniter's gas. Also on the cones of types 8 and 10 (the example's,
// type 10 with a 10 mm cylindrical part), whose stations, lit one after the
// other, go out one after the other as their slices reach the wall: the
// last surface goes out at ambient pressure. Regression: the slices at the
// wall held the burn phase open while the cone at their burned distance
// still burned elsewhere, and the blowdown from a chamber 0.0002 Pa above
// ambient found no root and took a trial of 1.97 bar as its pressure.
TEST(Stations, FlowingRunsWithEveryEffectConserveMass) {
    for (const std::string& text : {bates_case(), example_case_text() + sound, example_with({{6, "8"}}) + sound,
                                    example_with({{6, "10"}, {11, "0.01"}}) + sound}) {
        SCOPED_TRACE(text.substr(text.size() - 80));
        const whole_run w =
            run_of(text + "+stations 10\n+ignition 0.03 20 0.002\n+erosive 5e-6\n+condensed flowing\n");
        const run_health& h = w.s.health;
        EXPECT_EQ(w.flags, "limpa");
        EXPECT_LT(std::fabs(mass_balance_error(h)), 1e-3) << mass_balance_error(h);
        EXPECT_GT(h.gas_produced, propellant_mass(w.s.c) + 0.0019);
    }
}
