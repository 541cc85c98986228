// The fit's cost and its scaling: queima-fit run as a user runs it on the
// bundled synthetic firings (examples/ensaio_sintetico, two throats), with
// the block bootstrap's resamples, on one core, on 8 and on all of them.
//
//     build-bench/bench/queima_fit_bench [--fit=LIST] [--resamples=N] [--program=PATH] [benchmark flags]
//
// LIST is the fit's --fit (default below), N its --bootstrap (200), PATH
// another build's queima-fit (default the one built beside). Figures:
// the wall time of the whole process, the runs of the model it made (its own
// count, the last line it writes on standard error), the runs per second,
// the child's processor time over its wall time (how many cores it kept
// busy), the machine's load average before and after (the machine may be
// shared), and on every run after the one-core one, the speed-up over it and
// whether the fit report has the same bytes.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string fit_list = "auto";
std::string resamples = "200";
std::string program = QUEIMA_FIT_EXE;

// The one-core run's wall time and fit report, for the speed-up and the
// comparison of the bytes.
double one_core_seconds = 0;
std::string one_core_report;

std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A fresh working directory with the two cases, their firings and output/.
fs::path work_dir() {
    const fs::path w = fs::temp_directory_path() / ("queima_fit_bench_" + std::to_string(getpid()));
    fs::remove_all(w);
    fs::create_directories(w / "output");
    const fs::path src = fs::path(QUEIMA_SOURCE_DIR) / "examples" / "ensaio_sintetico";
    fs::copy(src / "casos", w / "casos", fs::copy_options::recursive);
    for (const char* f : {"ensaio_8mm.csv", "ensaio_65mm.csv"}) fs::copy_file(src / f, w / f);
    return w;
}

struct child_run {
    int status = -1;
    double cpu_seconds = 0;   // user + system of the child
};

// Runs the program in `dir` with `args` (no shell), its standard output and
// error to files there, and waits for it.
child_run run_in(const fs::path& dir, const std::vector<std::string>& args) {
    child_run r;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return r;
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage u{};
    if (wait4(pid, &status, 0, &u) != pid) return r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.cpu_seconds = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
                    + 1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
    return r;
}

// The count of the program's last "the fit took N runs of the model" line.
double model_runs_of(const std::string& err) {
    const std::string key = "queima-fit: the fit took ";
    const std::size_t at = err.rfind(key);
    if (at == std::string::npos) return 0;
    return std::strtod(err.c_str() + at + key.size(), nullptr);
}

double load_average() {
    double l[1] = {0};
    return getloadavg(l, 1) == 1 ? l[0] : -1;
}

void BM_Fit(benchmark::State& state) {
    const unsigned jobs = state.range(0) > 0 ? static_cast<unsigned>(state.range(0)) : std::thread::hardware_concurrency();
    const fs::path dir = work_dir();
    const std::vector<std::string> args = {program, "--no-charts", "--fit", fit_list, "--bootstrap", resamples,
                                           "--jobs", std::to_string(jobs), "--thrust", "2", "--pressure", "3",
                                           "casos/cone_8mm.txt", "ensaio_8mm.csv", "casos/cone_65mm.txt", "ensaio_65mm.csv"};
    const double load0 = load_average();
    double seconds = 0, cpu = 0, runs = 0;
    std::string report;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const child_run r = run_in(dir, args);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        seconds += s;
        cpu += r.cpu_seconds;
        const std::string err = file_text(dir / "stderr.txt");
        if (r.status != 0 && r.status != 3) {
            state.SkipWithError(("queima-fit exited with " + std::to_string(r.status) + ": " + err.substr(err.size() > 400 ? err.size() - 400 : 0)).c_str());
            break;
        }
        runs = model_runs_of(err);
        report = file_text(dir / "output" / "Cone 8 mm_ajuste.txt");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["jobs"] = jobs;
    state.counters["model_runs"] = runs;
    state.counters["runs_per_s"] = seconds > 0 ? runs * n / seconds : 0;
    state.counters["cores_busy"] = seconds > 0 ? cpu / seconds : 0;
    state.counters["load_before"] = load0;
    state.counters["load_after"] = load_average();
    if (jobs == 1) {
        one_core_seconds = seconds / n;
        one_core_report = report;
    } else if (one_core_seconds > 0) {
        state.counters["speed_up"] = one_core_seconds / (seconds / n);
        state.counters["same_report"] = report == one_core_report ? 1 : 0;
    }
    fs::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_Fit)->Arg(1)->Arg(8)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    // This benchmark's own flags, taken out before Google Benchmark reads the rest.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strncmp(argv[i], "--fit=", 6) == 0) fit_list = argv[i] + 6;
        else if (i > 0 && std::strncmp(argv[i], "--resamples=", 12) == 0) resamples = argv[i] + 12;
        else if (i > 0 && std::strncmp(argv[i], "--program=", 10) == 0) program = argv[i] + 10;
        else rest.push_back(argv[i]);
    }
    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());
    if (benchmark::ReportUnrecognizedArguments(n, rest.data())) return 1;
    benchmark::AddCustomContext("fit", fit_list);
    benchmark::AddCustomContext("resamples", resamples);
    benchmark::AddCustomContext("program", program);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
