// Segmented grains: a stack of N equal segments of a type whose end faces
// burn. Each segment burns as one grain of length L / N; the motor's surface
// is N times a segment's, its free volume N times a segment's plus the gaps;
// a segment burned through its length ends the burn. One segment is the
// unsegmented grain, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ballistics/finish_run.h"
#include "ballistics/simulation.h"
#include "grain/geometry.h"
#include "input/case_reader.h"
#include "report/summary.h"
#include "support/test_support.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// Re = 0.05, Ri = 0.01, total L = 0.2 (m) in N = 4 segments of Ls = 0.05
// with 0.002 m between neighbours. The cone port of type 9 runs from
// D1 = 0.06 to D2 = 0.03 in every segment.
case_input stack_case(int32_t grao, int32_t N = 4, double gap = 0.002) {
    case_input c;
    c.grao = grao;
    c.De = 0.1;
    c.Di = 0.02;
    c.L = 0.2;
    c.D1 = 0.06;
    c.D2 = 0.03;
    c.tol = 1e-9;
    c.dt = 0.001;
    c.segments = N;
    c.segment_gap = gap;
    return c;
}

grain_geometry init_of(case_input c) {
    grain_geometry g;
    EXPECT_TRUE(init_geometry(g, c).ok);
    return g;
}

void expect_close(double got, double want) { EXPECT_NEAR(got, want, 1e-13 * std::fabs(want)); }

// The gaps of stack_case: 3 * 0.002 * pi/4 * 0.1^2 = 0.006 * 0.0025 pi = 1.5e-5 pi.
constexpr double gaps = 1.5e-5 * pi;

std::string runs_output(const fs::path& dir, const run_result& r) {
    std::string all = "status " + std::to_string(r.status) + "\nout\n" + r.out + "err\n" + r.err;
    for (const auto& e : fs::directory_iterator(dir / "output"))
        all += "file " + e.path().filename().string() + "\n" + read_bytes(e.path());
    return all;
}

}  // namespace

TEST(Segments, StackStartsWithItsSegmentsAndGaps) {
    // One segment: Ls = 0.2 / 4 = 0.05, V0 = pi/4 * 0.02^2 * 0.05 = 5e-6 pi,
    // Ab0 = pi/4 * 0.1^2 = 0.0025 pi. The motor: Ab = 4 * 0.0025 pi = 0.01 pi,
    // Vc = 4 * 5e-6 pi + 1.5e-5 pi = 3.5e-5 pi: the gaps hold gas at once.
    for (int32_t grao : {3, 5, 6, 7}) {
        SCOPED_TRACE(grao);
        const grain_geometry g = init_of(stack_case(grao));
        EXPECT_EQ(g.segments, 4);
        EXPECT_EQ(g.L, 0.05);
        expect_close(g.V0, 5e-6 * pi);
        expect_close(g.V_gaps, gaps);
        expect_close(g.Ab, 0.01 * pi);
        expect_close(g.Vc, 3.5e-5 * pi);
        EXPECT_EQ(g.Ab_seg, g.Ab0);
        EXPECT_EQ(g.Vc_seg, g.V0);
    }
    // Type 9: the segment's cone over Ls, R1 = 0.03, R2 = 0.015:
    // V0 = (pi * 0.05 / 3) * (0.045 * 0.03 + 0.015^2) = (pi * 0.05 / 3) * 0.001575
    //    = 2.625e-5 pi; Vc = 4 * 2.625e-5 pi + 1.5e-5 pi = 1.2e-4 pi.
    const grain_geometry g9 = init_of(stack_case(9));
    expect_close(g9.V0, 2.625e-5 * pi);
    expect_close(g9.Vc, 1.2e-4 * pi);
}

// Ab and Vc of the four-segment stack after a burned distance x, from the
// formulas of one grain with L = Ls = 0.05, V0 = 5e-6 pi, gaps 1.5e-5 pi.
struct stack_point {
    int32_t grao;
    double x;
    double Ab;   // motor, = 4 Ab_seg
    double Vc;   // motor, = 4 Vc_seg + gaps
};

TEST(Segments, SurfaceAndVolumeAgainstHandCalculation) {
    const stack_point cases[] = {
        // x = 0.005: ri = 0.015, re = 0.045, Ls - 2x = 0.04, ri^2 - Ri^2 = 0.000125.
        // 3: Ab_seg = 2 pi [(0.04 - 0.015) 0.015 + 0.045 * 0.04 + 0.045^2]
        //           = 2 pi [0.000375 + 0.0018 + 0.002025] = 0.0084 pi;
        //    Vc_seg = 5e-6 pi + 0.05 pi (0.0025 - 0.002025 + 0.000225) + 0.01 pi (0.002025 - 0.000225)
        //           = (5e-6 + 3.5e-5 + 1.8e-5) pi = 5.8e-5 pi.
        {3, 0.005, 4 * 0.0084 * pi, 4 * 5.8e-5 * pi + gaps},
        // 5: Ab_seg = 2 pi [0.04 * 0.045 + 0.045^2] = 2 pi * 0.003825 = 0.00765 pi;
        //    Vc_seg = 5e-6 pi + 0.01 pi * 0.002025 + 0.05 pi (0.0025 - 0.002025)
        //           = (5e-6 + 2.025e-5 + 2.375e-5) pi = 4.9e-5 pi.
        {5, 0.005, 4 * 0.00765 * pi, 4 * 4.9e-5 * pi + gaps},
        // 6: Ab_seg = 2 pi [(0.04 - 0.015) 0.015 + 0.0025] = 2 pi * 0.002875 = 0.00575 pi;
        //    Vc_seg = 5e-6 pi + (0.01 pi + 0.04 pi) 0.000125 = 1.125e-5 pi.
        {6, 0.005, 4 * 0.00575 * pi, 4 * 1.125e-5 * pi + gaps},
        // 7: Ab_seg = pi (0.0025 - 0.000225) + 2 pi * 0.015 * 0.045 = (0.002275 + 0.00135) pi
        //           = 0.003625 pi; Vc_seg = 5e-6 pi + 0.05 pi * 0.000125 = 1.125e-5 pi.
        {7, 0.005, 4 * 0.003625 * pi, 4 * 1.125e-5 * pi + gaps},
        // x = 0.02: ri = re = 0.03, Ls - 2x = 0.01, ri^2 - Ri^2 = 0.0008.
        // 3: Ab_seg = 2 pi [(0.01 - 0.03) 0.03 + 0.03 * 0.01 + 0.03^2] = 2 pi * 0.0006 = 0.0012 pi;
        //    Vc_seg = 5e-6 pi + 0.05 pi (0.0025 - 0.0009 + 0.0009) + 0.04 pi * 0 = 1.3e-4 pi.
        {3, 0.02, 4 * 0.0012 * pi, 4 * 1.3e-4 * pi + gaps},
        // 5: Ab_seg = 2 pi [0.01 * 0.03 + 0.0009] = 0.0024 pi;
        //    Vc_seg = 5e-6 pi + 0.04 pi * 0.0009 + 0.05 pi * 0.0016 = (5e-6 + 3.6e-5 + 8e-5) pi = 1.21e-4 pi.
        {5, 0.02, 4 * 0.0024 * pi, 4 * 1.21e-4 * pi + gaps},
        // 6: Ab_seg = 2 pi [(0.01 - 0.03) 0.03 + 0.0025] = 2 pi * 0.0019 = 0.0038 pi;
        //    Vc_seg = 5e-6 pi + (0.04 pi + 0.01 pi) 0.0008 = 4.5e-5 pi.
        {6, 0.02, 4 * 0.0038 * pi, 4 * 4.5e-5 * pi + gaps},
        // 7: Ab_seg = pi (0.0025 - 0.0009) + 2 pi * 0.03 * 0.03 = (0.0016 + 0.0018) pi = 0.0034 pi;
        //    Vc_seg = 5e-6 pi + 0.05 pi * 0.0008 = 4.5e-5 pi.
        {7, 0.02, 4 * 0.0034 * pi, 4 * 4.5e-5 * pi + gaps},
    };
    for (const stack_point& k : cases) {
        SCOPED_TRACE("grao " + std::to_string(k.grao) + " x " + std::to_string(k.x));
        grain_geometry g = init_of(stack_case(k.grao));
        EXPECT_EQ(advance(g, k.x, 1.0, 1), advance_outcome::ok);   // dx = 1 * x
        EXPECT_EQ(g.x, k.x);
        expect_close(g.Ab, k.Ab);
        expect_close(g.Vc, k.Vc);
        expect_close(g.Ab_seg, k.Ab / 4);
    }
}

// Step after step, the stack is N grains of length L / N side by side: its
// surface is N times theirs and its volume N times theirs plus the gaps, to
// the last bit, for every type that takes segments (type 9's cone regimes
// included: with two segments its large end reaches the wall within these
// steps).
TEST(Segments, StackIsNGrainsOfTheSegmentLength) {
    for (int32_t grao : {3, 5, 6, 7, 9}) {
        for (int32_t N : {2, 3, 4}) {
            SCOPED_TRACE("grao " + std::to_string(grao) + " N " + std::to_string(N));
            const case_input cs = stack_case(grao, N, 0.0025);
            case_input c1 = stack_case(grao, 1, 0);
            c1.L = cs.L / static_cast<double>(N);
            grain_geometry stack = init_of(cs);
            grain_geometry one = init_of(c1);
            const double V_gaps = ((static_cast<double>(N - 1) * 0.0025) * pi_4) * (cs.De * cs.De);
            EXPECT_EQ(stack.Ab, N * one.Ab);
            EXPECT_EQ(stack.Vc, N * one.Vc + V_gaps);
            for (int32_t j = 1; j <= 40; ++j) {
                advance(stack, 0.0005 + 0.00001 * j, 1.0, j);
                advance(one, 0.0005 + 0.00001 * j, 1.0, j);
                ASSERT_EQ(stack.x, one.x) << j;
                ASSERT_EQ(stack.Ab_seg, one.Ab) << j;
                ASSERT_EQ(stack.Vc_seg, one.Vc) << j;
                ASSERT_EQ(stack.Ab, N * one.Ab) << j;
                ASSERT_EQ(stack.Vc, N * one.Vc + V_gaps) << j;
            }
            if (grao == 9 && N == 2) {
                EXPECT_GT(one.R1, one.Re);   // the large end has reached the wall
            }
        }
    }
}

// One segment, with or without a gap, is the unsegmented grain: the same
// state to the last bit, step after step.
TEST(Segments, OneSegmentIsTheUnsegmentedGrain) {
    for (int32_t grao : {3, 5, 6, 7, 9}) {
        SCOPED_TRACE(grao);
        case_input plain = stack_case(grao, 1, 0);
        grain_geometry a = init_of(plain);
        grain_geometry b = init_of(stack_case(grao, 1, 0.003));
        EXPECT_EQ(b.segments, 1);
        EXPECT_EQ(b.L, 0.2);
        for (int32_t j = 0; j <= 60; ++j) {
            if (j > 0) {
                advance(a, 0.0004, 1.0, j);
                advance(b, 0.0004, 1.0, j);
            }
            ASSERT_EQ(a.Ab, b.Ab) << j;
            ASSERT_EQ(a.Vc, b.Vc) << j;
            ASSERT_EQ(a.R1, b.R1) << j;
            ASSERT_EQ(a.R2, b.R2) << j;
            ASSERT_EQ(burned_out(a).out, burned_out(b).out) << j;
        }
    }
}

// A type whose end faces do not burn is never cut (the reader refuses the
// setting for it): its grain stays one piece.
TEST(Segments, OtherTypesStayOnePiece) {
    for (int32_t grao : {1, 2, 8, 10, 11}) {
        SCOPED_TRACE(grao);
        const grain_geometry g = init_of(stack_case(grao));
        EXPECT_EQ(g.segments, 1);
        EXPECT_EQ(g.L, 0.2);
        EXPECT_EQ(g.V_gaps, 0.0);
    }
}

struct stack_limit {
    const char* what;
    int32_t grao;
    double L;       // total length
    int32_t N;
    double x;
    double Ab_seg;  // one segment's surface (the motor's is N times)
    bool ends;
    const char* printed;
};

TEST(Segments, BurnOutOfOneSegment) {
    // Dimensions exact in binary: De = 1, Di = 0.5, web Re - Ri = 0.25, half
    // web 0.125. L = 0.5 in 4 segments: Ls = 0.125, Ls / 2 = 0.0625, ahead of
    // both web tests; L = 2 in 4: Ls / 2 = 0.25, behind the half web.
    auto above = [](double v) { return std::nextafter(v, inf); };
    auto below = [](double v) { return std::nextafter(v, -inf); };
    const stack_limit cases[] = {
        // Both ends burn (3, 5, 6, 9): a segment is gone at x = Ls / 2.
        {"3 short of Ls/2", 3, 0.5, 4, below(0.0625), 1, false, ""},
        {"3 at Ls/2", 3, 0.5, 4, 0.0625, 1, true, " x > L/2\n"},
        {"3 half web first", 3, 2.0, 4, above(0.125), 1, true, ""},
        {"3 at half web", 3, 2.0, 4, 0.125, 1, false, ""},
        {"5 short of Ls/2", 5, 0.5, 4, below(0.0625), 1, false, ""},
        {"5 at Ls/2", 5, 0.5, 4, 0.0625, 1, true, " x > L/2\n"},
        // Type 5's own test on the segment's surface: 4 * 0.6 = 2.4 > tol = 1 > 0.6.
        {"5 segment below tol", 5, 0.5, 4, 0.0, 0.6, true, ""},
        {"6 short of Ls/2", 6, 0.5, 4, below(0.0625), 1, false, ""},
        {"6 at Ls/2", 6, 0.5, 4, 0.0625, 1, true, " x > L/2\n"},
        {"6 web first", 6, 2.0, 4, 0.25, 1, true, " x > (Re-Ri)\n"},
        {"9 short of Ls/2", 9, 0.5, 4, below(0.0625), 1, false, ""},
        {"9 at Ls/2", 9, 0.5, 4, 0.0625, 1, true, " x > L/2\n"},
        {"9 segment Ab zero", 9, 0.5, 4, 0.0, 0.0, true, " Ab = 0\n"},
        // One end burns (7): a segment is gone at x = Ls.
        {"7 short of Ls", 7, 0.5, 4, below(0.125), 1, false, ""},
        {"7 at Ls", 7, 0.5, 4, 0.125, 1, true, ""},
        // One piece of the same length as a segment: no axial test for 3, 5, 9.
        {"3 one piece at L/2", 3, 0.125, 1, 0.0625, 1, false, ""},
        {"5 one piece at L/2", 5, 0.125, 1, 0.0625, 1, false, ""},
        {"9 one piece at L/2", 9, 0.125, 1, 0.0625, 1, false, ""},
    };
    for (const stack_limit& k : cases) {
        SCOPED_TRACE(k.what);
        case_input c;
        c.grao = k.grao;
        c.De = 1.0;
        c.Di = 0.5;
        c.D1 = 0.8;
        c.D2 = 0.6;
        c.L = k.L;
        c.tol = 1.0;
        c.dt = 1.0;
        c.segments = k.N;
        c.segment_gap = 0.01;
        grain_geometry g = init_of(c);
        g.x = k.x;
        g.Ab_seg = k.Ab_seg;
        g.Ab = k.N * k.Ab_seg;
        const burnout_test b = burned_out(g);
        EXPECT_EQ(b.out, k.ends);
        EXPECT_EQ(b.line != nullptr ? std::string(" ") + b.line + "\n" : std::string(), k.printed);
    }
}

// The run starts from the stack's volume, gaps included: the example's
// propellant as a four-segment tube, De = 0.038, Di = 0.012, L = 0.2, gap 0.003.
// V0 of a segment = pi/4 * 0.012^2 * 0.05 = 1.8e-6 pi; gaps = 3 * 0.003 * pi/4 * 0.038^2
// = 0.009 * 0.000361 pi = 3.249e-6 pi; Vc = 4 * 1.8e-6 pi + 3.249e-6 pi = 1.0449e-5 pi.
TEST(Segments, RunStartsFromTheStacksVolume) {
    case_input c;
    ASSERT_TRUE(parse_case(with_line(example_case_text(), 6, "6") + "+segments 4 0.003\n", "c.txt", c).ok);
    const simulation s = start_simulation(c);
    ASSERT_TRUE(s.started.ok);
    expect_close(s.m.Vc, 1.0449e-5 * pi);
    expect_close(s.m.Ab, 4 * (pi_4 * (0.038 * 0.038)));
    EXPECT_EQ(s.c.L, 0.2);   // the case keeps the total length
}

// The whole program: a case with "+segments 1" writes every byte the case
// without it writes, for every type that takes the setting.
TEST(Segments, OneSegmentRunWritesTheSameBytes) {
    for (const char* grao : {"3", "5", "6", "7", "9"}) {
        SCOPED_TRACE(grao);
        const std::string text = example_with({{6, grao}, {17, "3000"}, {21, "100.0"}});
        workdir plain(text);
        workdir one(text + "+segments 1\n");
        const run_result a = run_queima(plain.path);
        const run_result b = run_queima(one.path);
        ASSERT_EQ(a.status, 0) << a.err;
        EXPECT_EQ(runs_output(plain.path, a), runs_output(one.path, b));
    }
}

// The bundled segmented example and the same case as one grain hold the same
// propellant, as the gaps hold none: pi/4 * (0.038^2 - 0.012^2) * 0.2 * 1800
// = pi/4 * 0.0013 * 360 = 0.117 pi = 0.36756634 kg, and both reports say so.
TEST(Segments, ExampleStackHoldsTheSingleGrainsMass) {
    const std::string stack = read_text(fs::path(QUEIMA_SOURCE_DIR) / "examples/motor_segmentado/casos/motor_segmentado.txt");
    const std::size_t at = stack.find("+segments");
    ASSERT_NE(at, std::string::npos);
    const std::string single = stack.substr(0, at);

    case_input cs, c1;
    ASSERT_TRUE(parse_case(stack, "s.txt", cs).ok);
    ASSERT_TRUE(parse_case(single, "1.txt", c1).ok);
    EXPECT_EQ(cs.segments, 4);
    EXPECT_EQ(cs.segment_gap, 0.003);
    EXPECT_EQ(c1.segments, 1);
    EXPECT_NEAR(propellant_mass(cs), 0.117 * pi, 1e-12);
    EXPECT_EQ(propellant_mass(cs), propellant_mass(c1));

    auto mass_line = [](const fs::path& dir) {
        for (const std::string& l : lines_of(read_text(dir / "output/Motor segmentado KNSu_resultados.txt")))
            if (l.find("Massa total embarcada") != std::string::npos) return l;
        return std::string();
    };
    workdir ws(stack);
    workdir w1(single);
    ASSERT_EQ(run_queima(ws.path).status, 0);
    ASSERT_EQ(run_queima(w1.path).status, 0);
    EXPECT_NE(mass_line(ws.path), "");
    EXPECT_EQ(mass_line(ws.path), mass_line(w1.path));
}
