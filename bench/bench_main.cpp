// Benchmarks: the number formatter, whole simulations of the bundled example
// (at its own time step and at a tiny one), and the activation-front grain's
// step at realistic cell counts. Console lines of the runs go to /dev/null;
// the figures go to the terminal.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "ballistics/simulation.h"
#include "grain/geometry.h"
#include "example_case.h"
#include "input/case_reader.h"
#include "report/number_text.h"
#include "report/results_table.h"

namespace {

case_input example_case(double dt, int32_t max_passos) {
    case_input c;
    if (!parse_case(example_text(), "motor_exemplo.txt", c).ok) std::abort();
    c.dt = dt;
    c.max_passos = max_passos;
    return c;
}

// One whole simulation in process, its rows written as a table to /dev/null;
// returns the last step number.
long simulate(const case_input& c) {
    simulation s = start_simulation(c);
    if (!s.started.ok) std::abort();
    results_table table;
    if (!stream_open(table.out, "/dev/null")) std::abort();
    step_event ev;
    while (next_step(s, ev)) {
        if (ev.has_row && !write_row(table, ev.row)) std::abort();
    }
    close_results_table(table);
    return s.m.i;
}

// Wall time of a benchmark's loop, for figures per item.
struct stopwatch {
    std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
    double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); }
};

// Time per item in units of 1/scale seconds (1e9: nanoseconds), as a plain
// number.
benchmark::Counter per_item(const stopwatch& w, double items, double scale) {
    return benchmark::Counter(w.seconds() * scale / items);
}

double peak_rss_mb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

void BM_EForm(benchmark::State& state) {
    const std::vector<double> values = {0.0,     1.0e-3,  -0.4,    1234.56789, 9.99995, 6.02214076e23, -1.6e-19,
                                        1.0e100, 4.9e-324, 2.5e-7,  101325.0,   -7.77e5, std::nan(""),
                                        std::numeric_limits<double>::infinity(),      -std::numeric_limits<double>::infinity()};
    std::string out;
    out.reserve(64);
    const stopwatch w;
    for (auto _ : state) {
        for (double v : values) {
            out.clear();
            put_e_form(out, v, 15, 4);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["ns_per_field"] = per_item(w, double(state.iterations() * values.size()), 1e9);
}

void BM_RowFormatting(benchmark::State& state) {
    step_record r;
    r.i = 1234;
    r.tempo = 1.234;
    r.Fd = 287.5;
    r.r = 13.9;
    r.p = 45.6;
    r.K = 512.3;
    r.fmt = 150.2;
    r.x = 12.4;
    r.Cf = 1.45;
    r.Is = 130.2;
    r.dp = 1.2e-4;
    r.it = 7;
    r.a = 1e-4;
    r.n = 0.32;
    r.Fp = 0;
    r.FQML = 287.5;
    r.Ve_p = 0;
    r.Ve_QML = 1900.3;
    r.Ve_total = 1900.3;
    std::string line;
    line.reserve(300);
    const stopwatch w;
    for (auto _ : state) {
        line.clear();
        append_row(line, r);
        benchmark::DoNotOptimize(line.data());
    }
    state.counters["ns_per_row"] = per_item(w, double(state.iterations()), 1e9);
}

void simulation_counters(benchmark::State& state, const stopwatch& w, long rows) {
    state.counters["rows"] = double(rows);
    state.counters["rows_per_s"] = benchmark::Counter(double(rows) * state.iterations() / w.seconds());
    state.counters["us_per_step"] = per_item(w, double(rows) * state.iterations(), 1e6);
    state.counters["peak_rss_MB"] = peak_rss_mb();
}

void BM_ExampleSimulation(benchmark::State& state) {
    const case_input c = example_case(0.001, 20000);
    long rows = 0;
    const stopwatch w;
    for (auto _ : state) rows = simulate(c);
    simulation_counters(state, w, rows);
}

// The example at dt = 1e-6 s: about a million steps. The steps keep no
// history, so the peak memory does not grow with their number.
void BM_LongCase(benchmark::State& state) {
    const case_input c = example_case(1.0e-6, 3000000);
    long rows = 0;
    const stopwatch w;
    for (auto _ : state) rows = simulate(c);
    simulation_counters(state, w, rows);
}

// The activation-front grain's step with N cells, every cell lit: the steps
// after the front has crossed the grain, where each cell regresses.
void BM_ActivationFront(benchmark::State& state) {
    const int64_t N = state.range(0);
    case_input c = example_case(0.001, 20000);
    c.grao = 4;
    c.freq = 0;
    c.L = 0.2;
    c.dt = 1.0e-3;
    c.v_ativ = c.L / c.dt / double(N - 1);   // N cells
    grain_geometry g;
    if (!init_geometry(g, c).ok) std::abort();
    int32_t j = g.N_ativ;
    // A tiny dx keeps the cells off the wall, so every step does full work.
    const double r = 1.0e-9;
    const stopwatch w;
    for (auto _ : state) {
        ++j;
        if (advance(g, r, c.dt, j) != advance_outcome::ok) std::abort();
        benchmark::DoNotOptimize(g.Ab);
    }
    state.counters["cells"] = double(g.N_ativ);
    state.counters["ns_per_cell_step"] = per_item(w, double(state.iterations()) * g.N_ativ, 1e9);
}

}  // namespace

// The long six-segment BATES motor of the physics pages (54 by 600 mm, 22 mm
// port, 13 mm throat, bracketed solver): arg 0 the one-zone grain, arg 1 ten
// stations per segment alone, arg 2 every effect on with ten stations per
// segment (+grain_temperature, +divergence, +throat_erosion, +ignition,
// +erosive): us_per_step, the cost per row.
case_input six_segment_case(int effects) {
    std::string text = example_text();
    const auto set_line = [&](int line, const std::string& value) {
        std::size_t b = 0;
        for (int k = 1; k < line; ++k) b = text.find('\n', b) + 1;
        const std::size_t e = text.find('\n', b);
        text.replace(b, e - b, value + " :: bench");
    };
    set_line(2, "0.013");
    set_line(3, "0.054");
    set_line(4, "0.022");
    set_line(5, "0.6");
    set_line(6, "6");
    text += "+solver bracketed\n+segments 6 0.002\n";
    if (effects >= 1) text += "+stations 10\n";
    if (effects >= 2)
        text += "+ignition 0.05 5 0.003\n+erosive 5e-6\n+grain_temperature 50 20 0.002\n+divergence 15\n"
                "+throat_erosion 2e-5 5e6\n";
    case_input c;
    const read_result r = parse_case(text, "bates.txt", c);
    if (!r.ok) std::abort();
    return c;
}

void BM_SixSegmentEffects(benchmark::State& state) {
    const case_input c = six_segment_case(static_cast<int>(state.range(0)));
    long rows = 0;
    const stopwatch w;
    for (auto _ : state) rows = simulate(c);
    simulation_counters(state, w, rows);
}

BENCHMARK(BM_EForm);
BENCHMARK(BM_RowFormatting);
BENCHMARK(BM_ExampleSimulation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongCase)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ActivationFront)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SixSegmentEffects)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The runs' console lines go to /dev/null; the report to the terminal.
    const int terminal = dup(1);
    std::FILE* devnull = std::freopen("/dev/null", "w", stdout);
    (void)devnull;
    std::ofstream report("/dev/fd/" + std::to_string(terminal));
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&report);
    reporter.SetErrorStream(&report);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
