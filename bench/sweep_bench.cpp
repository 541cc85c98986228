// The sweep's scaling: 10 000 variants of the bundled example, a throat grid
// from 7 to 8 mm, on 1, 2, 4 and all cores. Most runs end after 1000 to 1100
// steps; about one in ten pulses in its blowdown until max_passos (20 000
// steps), so the work per variant is uneven, as in real sweeps. The figure
// is variants per second of wall time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "example_case.h"
#include "input/case_reader.h"
#include "sweep/sweep.h"

namespace {

void BM_Sweep(benchmark::State& state) {
    const int jobs = state.range(0) > 0 ? static_cast<int>(state.range(0))
                                        : static_cast<int>(std::thread::hardware_concurrency());
    const plan_result pr = parse_arguments({"motor_exemplo.txt", "--vary", "Dt=0.007:0.008:10000", "--jobs", std::to_string(jobs)});
    if (!pr.ok) std::abort();
    sweep_base base;
    if (!parse_case(example_text(), "motor_exemplo.txt", base.c).ok) std::abort();
    const int64_t n = variant_count(pr.plan);
    double seconds = 0;
    for (auto _ : state) {
        sweep_work w;
        const auto t0 = std::chrono::steady_clock::now();
        start_work(w, pr.plan, base, worker_count(pr.plan), nullptr);
        finish_work(w);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        for (const variant_row& r : w.rows)
            if (!r.ran || !r.valid) std::abort();
    }
    state.counters["jobs"] = jobs;
    state.counters["variants"] = static_cast<double>(n);
    state.counters["variants_per_s"] = static_cast<double>(n) * static_cast<double>(state.iterations()) / seconds;
}

}  // namespace

BENCHMARK(BM_Sweep)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
