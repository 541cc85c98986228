// The activation-front grain (type 4): cell count and its failures, the step
// algorithm's edge cases, the frame files, and the quick step against a plain
// transcription of the algorithm.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "input/case_reader.h"
#include "grain/activation.h"
#include "report/frames.h"
#include "grain/geometry.h"
#include "support/same_bits.h"
#include "support/test_support.h"

namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

case_input front_case(double L, double v_ativ, double dt, double De = 1.0, double Di = 0.25) {
    case_input c;
    c.arquivo_caso = std::string("casos/caso.txt") + std::string(114, ' ');
    c.grao = 4;
    c.L = L;
    c.v_ativ = v_ativ;
    c.dt = dt;
    c.De = De;
    c.Di = Di;
    c.freq = 0;
    return c;
}

// init_geometry, with the console lines the driver prints for a grain that
// could be set up, or the message it gives for one that could not.
geometry_result init_quietly(grain_geometry& g, case_input& c, std::string* printed = nullptr,
                             std::string* error = nullptr) {
    const geometry_result r = init_geometry(g, c);
    if (printed) {
        printed->clear();
        if (r.ok) {
            for (const std::string& line : {front_delta_line(g), front_cells_line(g)}) {
                printed->push_back(' ');
                printed->append(line);
                printed->push_back('\n');
            }
        }
    }
    if (error) {
        *error = r.error == geometry_error::cell_count    ? front_count_error(c, r.q)
                 : r.error == geometry_error::cell_memory ? front_memory_error(c, r.N)
                                                          : "";
    }
    return r;
}

advance_outcome step(grain_geometry& g, double dx, int32_t j) {
    return advance(g, dx, 1.0, j);   // dt = 1: dx = r
}

}  // namespace

TEST(Activation, CellCountLengthAndConsoleLines) {
    // (0.5 / 0.25) / 0.27 = 7.407...: 7 + 1 = 8 cells of 0.5 / 8 = 0.0625.
    case_input c = front_case(0.5, 0.25, 0.27);
    grain_geometry g;
    std::string printed;
    ASSERT_TRUE(init_quietly(g, c, &printed).ok);
    EXPECT_EQ(g.N_ativ, 8);
    EXPECT_EQ(g.delta_grao, 0.0625);
    ASSERT_EQ(g.rf.size(), 9u);
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(g.rf[k], 0.125);
    EXPECT_EQ(g.m_out, 0);
    EXPECT_EQ(g.n_quadro, 0);
    EXPECT_EQ(g.x_lim, 0.5);
    EXPECT_EQ(g.Ab, pi_4 * 1.0 * 1.0);
    // V0 = L * pi/4 * Di * Di, in that order.
    EXPECT_EQ(g.V0, 0.5 * pi_4 * 0.25 * 0.25);

    // Two plain lines, each label followed by its number in shortest form.
    const std::vector<std::string> lines = lines_of(printed);
    ASSERT_EQ(lines.size(), 2u);
    const std::string l1 = " delta_grao = ";
    ASSERT_EQ(lines[0].substr(0, l1.size()), l1);
    char* end = nullptr;
    const std::string v1 = lines[0].substr(l1.size());
    EXPECT_EQ(std::strtod(v1.c_str(), &end), 0.0625);
    EXPECT_EQ(*end, '\0') << v1;
    EXPECT_EQ(lines[1], " ativacao = 8");
}

// A count that would not be a positive 32-bit number stops the run with a
// message naming the case file (without its padding) and prints nothing.
TEST(Activation, CellCountThatIsNoPositive32BitNumberIsRefused) {
    struct bad {
        const char* what;
        double L, v_ativ, dt;
    };
    const bad cases[] = {
        {"zero rate", 0.1, 0.0, 0.001},            // infinite
        {"zero length and rate", 0.0, 0.0, 0.01},  // NaN
        {"negative rate", 0.1, -1.0, 0.001},
        {"small negative quotient", 0.1, -1.0, 0.25},   // -0.4
        {"zero step", 0.1, 1.0, 0.0},
        {"count beyond 32 bits", 2147483647.0, 1.0, 1.0},   // 2147483647 + 1 overflows
        {"far beyond", 1e30, 1.0, 1.0},
    };
    for (const bad& b : cases) {
        SCOPED_TRACE(b.what);
        case_input c = front_case(b.L, b.v_ativ, b.dt);
        grain_geometry g;
        std::string printed, error;
        const geometry_result r = init_quietly(g, c, &printed, &error);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, geometry_error::cell_count);
        EXPECT_EQ(error.rfind("casos/caso.txt: ", 0), 0u) << error;
        EXPECT_NE(error.find("v_ativ"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_EQ(printed, "");
    }
}

// The largest valid count, 2147483647 cells, needs 16 GiB; an allocation that
// fails is reported like an invalid count instead of ending the program.
TEST(Activation, FailingCellAllocationIsReported) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "address-space limit does not mix with the sanitizers";
#else
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
    rlimit low = old;
    low.rlim_cur = rlim_t(4) << 30;   // 4 GiB of address space
    if (old.rlim_max != RLIM_INFINITY && old.rlim_max < low.rlim_cur) low.rlim_cur = old.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &low), 0);
    case_input c = front_case(2147483646.5, 1.0, 1.0);
    grain_geometry g;
    std::string printed, error;
    const geometry_result r = init_quietly(g, c, &printed, &error);
    setrlimit(RLIMIT_AS, &old);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, geometry_error::cell_memory);
    EXPECT_EQ(error.rfind("casos/caso.txt: ", 0), 0u) << error;
    EXPECT_NE(error.find("2147483647"), std::string::npos) << error;
    EXPECT_EQ(printed, "");
#endif
}

// L / v_ativ / dt below 1: one cell, delta_grao = L. Step 1: Ab = pi L rf[1],
// Vc = 0 (no interval). Step 2: no interval and no new wall cell, Ab = 0.
TEST(Activation, SingleCell) {
    case_input c = front_case(0.01, 1.0, 0.1, 0.1, 0.02);   // Re = 0.05, Ri = 0.01
    grain_geometry g;
    ASSERT_TRUE(init_quietly(g, c).ok);
    ASSERT_EQ(g.N_ativ, 1);
    EXPECT_EQ(g.delta_grao, 0.01);
    EXPECT_EQ(step(g, 0.01, 1), advance_outcome::ok);   // rf[1] = 0.02
    EXPECT_NEAR(g.Ab, pi * 0.01 * 0.02, 1e-15);
    EXPECT_EQ(g.Vc, 0.0);
    EXPECT_EQ(step(g, 0.01, 2), advance_outcome::vanished);
    EXPECT_EQ(g.Ab, 0.0);

    // The single cell reaching the wall in step 2 counts once with Re:
    // Ab = 2 * 0.05 * pi * 0.01.
    grain_geometry h;
    ASSERT_TRUE(init_quietly(h, c).ok);
    step(h, 0.01, 1);
    EXPECT_EQ(step(h, 0.04, 2), advance_outcome::ok);
    EXPECT_EQ(h.m_out, 1);
    EXPECT_EQ(h.rf[1], 0.05);
    EXPECT_NEAR(h.Ab, 0.001 * pi, 1e-16);
    EXPECT_EQ(step(h, 0.01, 3), advance_outcome::vanished);
}

// Eight cells of 0.0625, Ri = 0.125, Re = 0.5, dx = 0.125 (all exact in binary).
TEST(Activation, FirstStepsOfTheFront) {
    case_input c = front_case(0.5, 0.25, 0.27);
    grain_geometry g;
    ASSERT_TRUE(init_quietly(g, c).ok);
    // Step 1: S = 0.5 rf[8] = 0.0625 (the last cell, not the lit one);
    // Ab = 0.125 * pi * 0.0625.
    // SV = ((0.25 + 0.125) / 2)^2 + 6 * 0.125^2 = 0.03515625 + 0.09375 = 0.12890625.
    EXPECT_EQ(step(g, 0.125, 1), advance_outcome::ok);
    EXPECT_EQ(g.rf[1], 0.25);
    EXPECT_EQ(g.Ab, pi * 0.0078125);
    EXPECT_EQ(g.Vc, 0.12890625 * (pi * 0.0625));
    // Step 2: rf[1] = 0.375, rf[2] = 0.25; S = (0.375 + 0.25) / 2 = 0.3125;
    // Ab = 0.625 * pi * 0.0625.
    EXPECT_EQ(step(g, 0.125, 2), advance_outcome::ok);
    EXPECT_EQ(g.Ab, 0.625 * (pi * 0.0625));
}

// A cell that reaches exactly Re is not beyond the wall (rf > Re).
TEST(Activation, CellExactlyAtTheWallIsNotBeyondIt) {
    case_input c = front_case(0.01, 1.0, 0.1, 1.0, 0.5);   // one cell, Ri = 0.25, Re = 0.5
    grain_geometry g;
    ASSERT_TRUE(init_quietly(g, c).ok);
    EXPECT_EQ(step(g, 0.25, 1), advance_outcome::ok);   // rf[1] = 0.5 = Re
    EXPECT_EQ(g.m_out, 0);
    // S = 0.5 * 0.5 and no wall cell: Ab = 0.5 * pi * 0.01 (1.5 * pi * 0.01 if counted).
    EXPECT_EQ(g.Ab, 0.5 * (pi * 0.01));
    EXPECT_EQ(step(g, 0.125, 2), advance_outcome::ok);   // now beyond: counts with Re
    EXPECT_EQ(g.m_out, 1);
    EXPECT_EQ(g.Ab, 1.0 * (pi * 0.01));
}

// The burn ends at Ab <= 1e-12 taken as a single-precision value widened to
// double (9.999999960041972e-13): Ab equal to it ends, the double 1e-12 goes on.
TEST(Activation, VanishingSurfaceThreshold) {
    struct probe {
        double dx;
        advance_outcome want;
    };
    const probe probes[] = {
        {tiny_Ab_front, advance_outcome::vanished},
        {std::nextafter(tiny_Ab_front, 0.0), advance_outcome::vanished},
        {1e-12, advance_outcome::ok},
    };
    for (const probe& p : probes) {
        SCOPED_TRACE(p.dx);
        case_input c = front_case(0.01, 1.0, 0.1, 1.0, 0.0);   // one cell, Ri = 0
        grain_geometry g;
        ASSERT_TRUE(init_quietly(g, c).ok);
        g.pi_delta = 1.0;   // so that Ab = (S + S) = rf[1] exactly at step 1
        EXPECT_EQ(step(g, p.dx, 1), p.want);
        EXPECT_EQ(g.Ab, p.dx);
    }
}

// L = 0: delta_grao = 0, nothing burns, the burn ends in step 1 with no frame.
TEST(Activation, ZeroLengthEndsInFirstStep) {
    case_input c = front_case(0.0, 1.0, 0.1);
    c.freq = 1;
    grain_geometry g;
    ASSERT_TRUE(init_quietly(g, c).ok);
    EXPECT_EQ(g.N_ativ, 1);
    EXPECT_EQ(g.delta_grao, 0.0);
    EXPECT_EQ(step(g, 0.01, 1), advance_outcome::vanished);
    EXPECT_EQ(g.Ab, 0.0);
    EXPECT_EQ(g.n_quadro, 0);
}

TEST(Activation, FrameNames) {
    EXPECT_EQ(frame_path(1), "./temp/00001.txt");
    EXPECT_EQ(frame_path(12), "./temp/00012.txt");
    EXPECT_EQ(frame_path(99999), "./temp/99999.txt");
    // Five digits only: from frame 100000 on the last name is written again.
    EXPECT_EQ(frame_path(100000), "./temp/99999.txt");
    EXPECT_EQ(frame_path(2000000), "./temp/99999.txt");
}

namespace {

// Parses the lines "position radius" of a frame file.
std::vector<std::pair<double, double>> frame_points(const std::string& text) {
    std::vector<std::pair<double, double>> out;
    for (const std::string& line : lines_of(text)) {
        const std::size_t blank = line.find(' ');
        EXPECT_NE(blank, std::string::npos) << line;
        EXPECT_EQ(line.find(' ', blank + 1), std::string::npos) << line;
        const std::string a = line.substr(0, blank), b = line.substr(blank + 1);
        char* e1 = nullptr;
        char* e2 = nullptr;
        const double p = std::strtod(a.c_str(), &e1);
        const double r = std::strtod(b.c_str(), &e2);
        EXPECT_TRUE(!a.empty() && *e1 == '\0' && !b.empty() && *e2 == '\0') << line;
        out.emplace_back(p, r);
    }
    return out;
}

}  // namespace

// Three cells of 0.25 (0.75 / 0.3 = 2.5), Ri = 0.125, dx = 0.125, a frame
// every second step.
TEST(Activation, FramesEveryFreqSteps) {
    case_input c = front_case(0.75, 1.0, 0.3);
    c.freq = 2;
    grain_geometry g;
    ASSERT_TRUE(init_quietly(g, c).ok);
    ASSERT_EQ(g.N_ativ, 3);
    EXPECT_EQ(step(g, 0.125, 1), advance_outcome::ok);
    EXPECT_EQ(g.n_quadro, 0);
    EXPECT_EQ(step(g, 0.125, 2), advance_outcome::frame_due);
    EXPECT_EQ(g.n_quadro, 1);
    // After step 2: rf = 0.375, 0.25, 0.125; four lines, the last radius
    // repeated at the far end.
    const auto pts = frame_points(frame_text(g));
    const std::vector<std::pair<double, double>> want = {
        {0.0, 0.375}, {0.25, 0.25}, {0.5, 0.125}, {0.75, 0.125}};
    EXPECT_EQ(pts, want);
    EXPECT_EQ(step(g, 0.125, 3), advance_outcome::ok);
    EXPECT_EQ(g.n_quadro, 1);
    EXPECT_EQ(step(g, 0.125, 4), advance_outcome::frame_due);
    EXPECT_EQ(g.n_quadro, 2);

    // Frame 100000 and later take the name of frame 99999 again.
    g.n_quadro = 99999;
    EXPECT_EQ(step(g, 0.0, 6), advance_outcome::frame_due);
    EXPECT_EQ(g.n_quadro, 100000);
    EXPECT_EQ(frame_path(g.n_quadro), "./temp/99999.txt");
}

TEST(Activation, NoFramesWithoutPositiveFreq) {
    for (int32_t freq : {0, -2}) {
        case_input c = front_case(0.75, 1.0, 0.3);
        c.freq = freq;
        grain_geometry g;
        ASSERT_TRUE(init_quietly(g, c).ok);
        for (int32_t j = 1; j <= 4; ++j) EXPECT_EQ(step(g, 0.01, j), advance_outcome::ok);
        EXPECT_EQ(g.n_quadro, 0);
    }
}

// ---------------------------------------------------------------------------
// The step as a plain transcription of the algorithm, the reference for the
// quick step of the grain model.

namespace {

struct plain_front {
    int32_t N = 0;
    double Re = 0, pd = 0;
    std::vector<double> rf;
    int32_t m_out = 0;
};

// Returns false when the surface has vanished.
bool plain_step(plain_front& f, double dx, int32_t j, double& Ab, double& Vc) {
    std::vector<double>& rf = f.rf;
    const int32_t N = f.N;
    const int32_t m0 = f.m_out;
    if (j <= N) {
        for (int32_t i = 1; i <= j; ++i) rf[i] = rf[i] + dx;
    } else {
        for (int32_t i = m0 + 1; i <= N; ++i) rf[i] = rf[i] + dx;
    }
    for (int32_t i = 1; i <= N; ++i) {
        if (rf[i] > f.Re) {
            rf[i] = f.Re;
            f.m_out = i;
        }
    }
    double S = 0;
    if (j > N) {
        for (int32_t k = f.m_out + 2; k <= N; ++k) S = S + (rf[k - 1] + rf[k]) * 0.5;
    } else if (j == 1) {
        S = 0.5 * rf[N];
    } else {
        for (int32_t k = f.m_out + 2; k <= j; ++k) S = S + (rf[k - 1] + rf[k]) * 0.5;
    }
    if (f.m_out > m0) S = S + (f.m_out - m0) * f.Re;
    double SV = 0;
    for (int32_t k = 1; k <= N - 1; ++k) {
        const double t = (rf[k] + rf[k + 1]) * 0.5;
        SV = SV + t * t;
    }
    Ab = (S + S) * f.pd;
    Vc = SV * f.pd;
    return !(Ab <= tiny_Ab_front);
}

struct front_setup {
    const char* what;
    int32_t N;
    double De, Di;
    int pattern;   // 0 steady, 1 random, 2 random with zero, tiny and negative steps, 3 with a NaN step
};

}  // namespace

// The quick step of the model must give bit for bit what the plain reading
// gives, step after step, through the front's passage and the regression to
// the wall, also for odd inputs (core wider than the case, steps that do not
// move the wall cells, a negative or undefined burned distance).
TEST(Activation, QuickStepEqualsPlainReading) {
    const front_setup setups[] = {
        {"one cell", 1, 0.1, 0.02, 1},
        {"two cells", 2, 0.1, 0.02, 1},
        {"steady small", 7, 0.1, 0.02, 0},
        {"steady", 400, 0.1, 0.02, 0},
        {"random", 400, 0.1, 0.02, 1},
        {"random odd steps", 400, 0.1, 0.02, 2},
        {"undefined step", 300, 0.1, 0.02, 3},
        {"core at the wall", 50, 0.1, 0.1, 1},
        {"core beyond the wall", 50, 0.1, 0.12, 2},
        {"no core", 120, 0.1, 0.0, 2},
        {"many cells", 3000, 0.1, 0.02, 1},
    };
    for (const front_setup& s : setups) {
        SCOPED_TRACE(s.what);
        // (N - 0.5) / 1 / 1 gives N cells.
        case_input c = front_case(s.N - 0.5, 1.0, 1.0, s.De, s.Di);
        grain_geometry g;
        ASSERT_TRUE(init_quietly(g, c).ok);
        ASSERT_EQ(g.N_ativ, s.N);
        plain_front f;
        f.N = g.N_ativ;
        f.Re = g.Re;
        f.pd = pi * g.delta_grao;
        f.rf = g.rf;

        std::mt19937_64 rng(1234 + s.N + s.pattern);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        const double web = 0.05 - 0.5 * s.Di;
        const double typical = (web > 0 ? web : 0.01) / (0.5 * s.N + 1);
        const int32_t steps = 3 * s.N + 40;
        for (int32_t j = 1; j <= steps; ++j) {
            double dx = typical;
            if (s.pattern >= 1) dx = 2 * typical * unit(rng);
            if (s.pattern >= 2) {
                const double u = unit(rng);
                if (u < 0.05) dx = 0;
                else if (u < 0.10) dx = 1e-20;   // Re + dx == Re
                else if (u < 0.13) dx = -typical * unit(rng);
                else if (u < 0.15) dx = 20 * typical;
            }
            if (s.pattern == 3 && j == s.N / 3) dx = nan_value;

            double Ab = 0, Vc = 0;
            const bool alive = plain_step(f, dx, j, Ab, Vc);
            const advance_outcome o = step(g, dx, j);
            ASSERT_EQ(o == advance_outcome::ok, alive) << "step " << j;
            ASSERT_TRUE(same_bits(g.Ab, Ab)) << "step " << j << ": " << g.Ab << " vs " << Ab;
            ASSERT_TRUE(same_bits(g.Vc, Vc)) << "step " << j << ": " << g.Vc << " vs " << Vc;
            ASSERT_EQ(g.m_out, f.m_out) << "step " << j;
            for (int32_t k = 1; k <= f.N; ++k) {
                ASSERT_TRUE(same_bits(g.rf[k], f.rf[k])) << "step " << j << " cell " << k;
            }
        }
    }
}

// Counting the additions of a constant must give what the loop of additions
// gives, bit for bit: ties between two doubles, constants lost below half the
// spacing, sums crossing many binades.
TEST(Activation, RepeatedAdditionEqualsLoop) {
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto loop = [](double s, double c, int64_t n) {
        for (; n > 0; --n) s = s + c;
        return s;
    };
    struct probe {
        double s, c;
        int64_t n;
    };
    std::vector<probe> probes = {
        {0.0, 1e-4, 100000},          // from zero across many binades
        {1.0, 0x1p-53, 1000},         // exactly half the spacing above 1: ties
        {1.0, 3 * 0x1p-53, 1000},     // one and a half spacings: ties
        {1.0 + 0x1p-52, 0x1p-53, 1000},
        {1.0, 0x1p-54, 1000},         // lost in every addition
        {0.75, 0.0, 10},
        {1.0, 5 * 0x1p-54, 1 << 20},
        {3.0, 1.0, 5000},
    };
    for (int i = 0; i < 300; ++i) {
        const double s = std::ldexp(unit(rng) + 0.5, static_cast<int>(unit(rng) * 40) - 20);
        int e = 0;
        std::frexp(s, &e);
        const double u = std::ldexp(1.0, e - 53);
        double c;
        switch (i % 4) {
        case 0: c = u * (std::floor(unit(rng) * 64) + 0.5); break;   // ties
        case 1: c = u * unit(rng) * 1e6; break;
        case 2: c = s * unit(rng); break;
        default: c = u * unit(rng); break;                          // below one spacing
        }
        probes.push_back({s, c, static_cast<int64_t>(unit(rng) * 20000)});
    }
    for (const probe& p : probes) {
        const double want = loop(p.s, p.c, p.n);
        const double got = add_repeatedly(p.s, p.c, p.n);
        ASSERT_TRUE(same_bits(got, want)) << std::hexfloat << p.s << " + " << p.c << " x " << p.n << ": "
                                          << got << " vs " << want;
    }
}
