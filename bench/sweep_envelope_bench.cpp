// The envelopes of a large sampled sweep: 10^5 variants of the bundled
// example (ho = 100 Pa, a drawn from a normal of 5 % sigma) put on the
// 501-point grid, their curves written to the record file and read back in
// chunks of grid points for the percentiles, as queima-sweep does. The
// figures: the whole time, the time of the statistics alone, and the
// process's peak resident memory (the rows, the chunk buffers; the curves
// themselves are on disk, 8 kB a variant).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "example_case.h"
#include "input/case_reader.h"
#include "sweep/sweep.h"
#include "sweep/sweep_report.h"

namespace {

double peak_rss_mb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void BM_SweepEnvelopes(benchmark::State& state) {
    const std::string variants = std::to_string(state.range(0));
    const plan_result pr = parse_arguments({"motor_exemplo.txt", "--vary", "ho=100:100:1", "--sample", "a=normal:1.0E-4:5%", "--runs",
                                            variants, "--seed", "1", "--jobs", "6"});
    if (!pr.ok) std::abort();
    sweep_base base;
    if (!parse_case(example_text(), "motor_exemplo.txt", base.c).ok) std::abort();
    const envelope_grid env = plan_envelope(pr.plan, base);
    if (!env.on) std::abort();
    double seconds = 0, stats_seconds = 0;
    for (auto _ : state) {
        curve_store store;
        store.path = (std::filesystem::temp_directory_path() / "queima_envelope_bench.tmp").string();
        store.f.rdbuf()->pubsetbuf(nullptr, 0);
        store.f.open(store.path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
        if (!store.f.is_open()) std::abort();
        sweep_work w;
        const auto t0 = std::chrono::steady_clock::now();
        start_work(w, pr.plan, base, worker_count(pr.plan), nullptr, &env, &store);
        finish_work(w);
        store.f.flush();
        const auto t1 = std::chrono::steady_clock::now();
        curve_source src;
        src.files.push_back(&store.f);
        src.points = env.points;
        const envelope_result er = envelope_table(pr.plan, env, w.rows, src);
        const auto t2 = std::chrono::steady_clock::now();
        if (!er.ok) std::abort();
        benchmark::DoNotOptimize(er.csv.data());
        seconds += std::chrono::duration<double>(t2 - t0).count();
        stats_seconds += std::chrono::duration<double>(t2 - t1).count();
        store.f.close();
        std::filesystem::remove(store.path);
    }
    state.counters["variants"] = static_cast<double>(variant_count(pr.plan));
    state.counters["jobs"] = worker_count(pr.plan);
    state.counters["seconds"] = seconds / static_cast<double>(state.iterations());
    state.counters["statistics_s"] = stats_seconds / static_cast<double>(state.iterations());
    state.counters["peak_rss_MB"] = peak_rss_mb();
}

}  // namespace

BENCHMARK(BM_SweepEnvelopes)->Arg(100000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
