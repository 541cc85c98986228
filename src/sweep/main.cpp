// queima-sweep: runs many variants of one case file in memory, each exactly
// as queima would run the case file holding its values, and writes their
// figures as a table, a summary on standard output and gnuplot charts.
//
// Exit status: 0 done; 2 bad arguments; 1 a case or table that cannot be
// read, or a file that cannot be written; 130 stopped by Ctrl-C (the rows
// finished so far are written).
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "input/case_reader.h"
#include "platform/platform.h"
#include "sweep/sweep.h"
#include "sweep/sweep_report.h"

namespace {

const char* const usage_text =
    "usage: queima-sweep CASE [options]\n"
    "Runs variants of the case file CASE, each the case with some values replaced, and writes\n"
    "output/<stem>_sweep.csv (one row per variant), a summary on standard output and charts\n"
    "output/<stem>_sweep_<figure>.png. Runs in the working directory of queima: ./output/ must\n"
    "exist, and tabela_pq.txt is read from it when a variant has tab_pq = 1.\n"
    "\n"
    "  --vary FIELD=FROM:TO:COUNT   COUNT values from FROM to TO (COUNT 1: FROM); several\n"
    "                               --vary give every combination, the last varying fastest\n"
    "  --sample FIELD=DIST          DIST: normal:MEAN:SIGMA (SIGMA absolute, or relative as 5%),\n"
    "                               uniform:LOW:HIGH, triangular:LOW:MODE:HIGH; real fields only\n"
    "  --runs N                     draws of the samples at every grid point (default 1000)\n"
    "  --seed N                     seed of the draws (default 1)\n"
    "  --jobs N                     worker threads (default: one per core)\n"
    "  --p-limit BAR                count the variants whose peak pressure is above BAR\n"
    "  --solver relaxed|bracketed   the solver of every variant (default: the case's +solver)\n"
    "  --condensed inert|flowing    the condensed products of every variant (default: the case's)\n"
    "  --strict                     read the case as with +strict\n"
    "  --include-unhealthy          statistics over every valid variant, clean or not\n"
    "                               (default: the clean variants alone)\n"
    "  --envelope-until S           end of the envelopes' time grid (default: 1.5 times the\n"
    "                               total time of the unvaried case)\n"
    "  --envelope-points N          points of that grid, 2 to 10001 (default 501)\n"
    "  --no-envelope                no envelopes over time\n"
    "  --tag NAME                   NAME in every output name: output/<stem>_NAME_sweep...\n"
    "  --shard K/N                  run the variants i with i mod N = K - 1 and write a shard file\n"
    "  --merge SHARD_FILES...       merge the shard files of one sweep (same case and options)\n"
    "  -h, --help                   this text\n"
    "\n"
    "FIELD: a numeric value of the case file by its name (Dt, De, Di, L, grao, freq, v_ativ, D1,\n"
    "D2, Lc, rho, a, n, Patm, dt, max_passos, max_iter, tol, relax, ho, Cd, Et, tab_pq, prop,\n"
    "expansion), Ds (the exit diameter of expansion mode 2), segments and segment_gap.\n";

// Set by Ctrl-C; the workers and the progress loop look at it.
std::atomic<int> stop_requested{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_interrupt(int) { stop_requested.store(1); }

int fail(int status, const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "queima-sweep: %s\n", message.c_str());
    return status;
}

// The whole file, or an error line naming it.
bool read_whole_file(const std::string& path, std::string& out, std::string& error) {
    std::FILE* f = open_file(path, "rb");
    if (f == nullptr) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    out.clear();
    char buf[65536];
    for (;;) {
        const std::size_t got = std::fread(buf, 1, sizeof buf, f);
        out.append(buf, got);
        if (got < sizeof buf) break;
    }
    const bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) {
        error = path + ": cannot read";
        return false;
    }
    return true;
}

std::string seconds_text(double s) {
    if (s < 60) return std::to_string(static_cast<long>(s + 0.5)) + " s";
    const long m = static_cast<long>(s / 60), rest = static_cast<long>(s - 60.0 * static_cast<double>(m));
    return std::to_string(m) + " min " + std::to_string(rest) + " s";
}

}  // namespace

int main(int argc, char** argv) {
    console_begin();
    const plan_result pr = parse_arguments(program_arguments(argc, argv));
    if (pr.help) {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (!pr.ok) return fail(2, pr.error);
    const sweep_plan& plan = pr.plan;

    // The case as queima's reader takes it, with the same checks of the title.
    sweep_base base;
    std::string text, error;
    if (!read_whole_file(plan.case_path, text, error)) return fail(1, error);
    read_result rd = parse_case(text, plan.case_path, base.c);
    if (!rd.ok) return fail(1, rd.error);
    for (const std::string& w : rd.warnings) std::fprintf(stderr, "queima-sweep: warning: %s\n", w.c_str());
    base.c.arquivo_caso = plan.case_path;
    base.c.arquivo_caso.resize(text_length, ' ');
    const std::string stem = stem_of(base.c.titulo);
    if (stem.find('/') != std::string::npos || stem.find('\0') != std::string::npos)
        return fail(1, plan.case_path + ": the title must not contain '/' or a NUL byte");
    if (const std::string why = title_refusal(stem); !why.empty()) return fail(1, plan.case_path + ": " + why);

    if (const std::string e = check_plan_with_case(plan, base.c); !e.empty()) return fail(2, e);
    for (const std::string& n : plan_notes(plan, base.c)) std::fprintf(stderr, "queima-sweep: %s\n", n.c_str());

    if (plan_needs_table(plan, base.c)) {
        case_input t;
        if (!read_whole_file("tabela_pq.txt", text, error)) return fail(1, error);
        rd = parse_table(text, "tabela_pq.txt", t);
        if (!rd.ok) return fail(1, rd.error);
        base.p_lim = std::move(t.p_lim);
        base.n_tab = std::move(t.n_tab);
        base.a_tab = std::move(t.a_tab);
    }

    std::error_code ec;
    if (!std::filesystem::is_directory(native_path("output"), ec))
        return fail(1, "./output/ does not exist: every output goes there (scripts/init-workdir DIR prepares a working directory)");

    // Ctrl-C only sets the flag: the workers stop taking variants and
    // abandon the ones they are running.
    std::signal(SIGINT, on_interrupt);

    const int64_t total = variant_count(plan);
    const int jobs = worker_count(plan);
    sweep_work work;
    const auto t0 = std::chrono::steady_clock::now();
    start_work(work, plan, base, jobs, &stop_requested);

    // Progress on standard error once the sweep has taken a second.
    bool shown = false;
    auto last = t0;
    while (work_running(work)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto now = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(now - t0).count();
        if (elapsed < 1 || std::chrono::duration<double>(now - last).count() < 0.5) continue;
        last = now;
        const int64_t done = work.finished.load(std::memory_order_relaxed);
        std::string line = "\r" + std::to_string(done) + " of " + std::to_string(total) + " variants";
        if (done > 0) line += ", about " + seconds_text(elapsed * static_cast<double>(total - done) / static_cast<double>(done)) + " left";
        line += "    ";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        shown = true;
    }
    finish_work(work);
    if (shown) std::fputs("\n", stderr);
    std::signal(SIGINT, SIG_DFL);

    int64_t ran = 0;
    for (const variant_row& r : work.rows) ran += r.ran ? 1 : 0;
    const bool interrupted = ran < total;

    const std::string out_stem = output_stem(stem, plan);
    const write_result wc = write_file(csv_path(out_stem), csv_text(plan, work.rows));
    if (!wc.ok) return fail(1, wc.error);
    const std::string summary = summary_table_text(plan, work.rows, stem);
    std::fputs(summary.c_str(), stdout);
    std::fflush(stdout);
    const write_result ws = write_file(summary_path(out_stem), summary + "\n" + plan_text(plan));
    if (!ws.ok) return fail(1, ws.error);

    if (interrupted) {
        return fail(130, "interrupted: " + std::to_string(ran) + " of " + std::to_string(total)
                             + " variants ran; their rows are in " + csv_path(out_stem));
    }
    const write_result wch = write_sweep_charts(sweep_charts(plan, work.rows, out_stem));
    if (!wch.ok) return fail(1, wch.error);
    if (const std::string hint = solver_hint(plan, base.c, work.rows); !hint.empty())
        std::fprintf(stderr, "queima-sweep: %s\n", hint.c_str());
    return 0;
}
