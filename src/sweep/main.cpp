// queima-sweep: runs many variants of one case file in memory, each exactly
// as queima would run the case file holding its values, and writes their
// figures as a table, a summary on standard output and gnuplot charts.
//
// Exit status: 0 done, every variant clean; 2 bad arguments or a bad shard
// file; 1 a case or table that cannot be read, or a file that cannot be
// written; 3 done, but one variant or more is not clean or not valid, or
// every variant keeps a value that --strict refuses; 130
// stopped by Ctrl-C (the rows finished so far are written).
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "input/case_reader.h"
#include "input/file_bytes.h"
#include "input/propellant_file.h"
#include "input/strict_check.h"
#include "platform/platform.h"
#include "report/console.h"
#include "tool/front.h"
#include "sweep/sweep.h"
#include "sweep/shards.h"
#include "sweep/sweep_report.h"
#include "tool/case_load.h"
#include "tool/exit_status.h"

namespace {

const char* const program = "queima-sweep";

// Set by Ctrl-C; the workers and the progress loop look at it.
std::atomic<int> stop_requested{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_interrupt(int) { stop_requested.store(1); }

int fail(int status, const std::string& message) { return fail_line(program, message, status); }

std::string seconds_text(double s) {
    if (s < 60) return std::to_string(static_cast<long>(s + 0.5)) + " s";
    const long m = static_cast<long>(s / 60), rest = static_cast<long>(s - 60.0 * static_cast<double>(m));
    return std::to_string(m) + " min " + std::to_string(rest) + " s";
}


bool open_curve_store(curve_store& s) {
    s.f.rdbuf()->pubsetbuf(nullptr, 0);
    s.f.open(native_path(s.path), std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    return s.f.is_open();
}

// The table, the summary (on standard output and in its file), the
// envelopes and the charts of a whole sweep, and the manifest of what was
// written. `curves` null: no envelopes (or an interrupted sweep). Returns 0
// or the exit status of a failure (its line written).
int write_sweep_outputs(const sweep_plan& plan, const case_input& base, const std::string& stem, const std::string& out_stem,
                        const std::vector<variant_row>& rows, const envelope_grid& env, curve_source* curves, bool interrupted) {
    std::vector<std::string> written;
    const write_result wc = write_file(csv_path(out_stem), csv_text(plan, rows));
    if (!wc.ok) return fail(1, wc.error);
    written.push_back(csv_path(out_stem));

    const sweep_coverage cov = coverage_of(plan, rows);
    envelope_result er;
    if (curves != nullptr && env.on) {
        er = envelope_table(plan, env, rows, *curves);
        if (!er.ok) return fail(1, er.error);
    }
    std::string env_lines;
    if (!interrupted) env_lines = envelope_summary_lines(env, er, cov);
    const std::string summary = summary_table_text(plan, rows, stem, env_lines);
    std::fputs(summary.c_str(), stdout);
    std::fflush(stdout);
    const write_result ws = write_file(summary_path(out_stem), summary + "\n" + plan_text(plan));
    if (!ws.ok) return fail(1, ws.error);
    written.push_back(summary_path(out_stem));

    // The manifest: an interrupted sweep adds its files to the old list and
    // deletes nothing; a complete one deletes the old files it did not write
    // again.
    std::vector<std::string> old_files;
    std::string old, error;
    if (read_whole_file(manifest_path(out_stem), old, error, file_door::regular)) old_files = manifest_files(old);
    if (interrupted) {
        for (const std::string& f : old_files)
            if (std::find(written.begin(), written.end(), f) == written.end()) written.push_back(f);
        const write_result wm = write_file(manifest_path(out_stem), manifest_text(written));
        return wm.ok ? 0 : fail(1, wm.error);
    }

    std::vector<chart_script> charts = sweep_charts(plan, rows, out_stem);
    if (curves != nullptr && env.on) {
        const write_result we = write_file(envelope_path(out_stem), er.csv);
        if (!we.ok) return fail(1, we.error);
        written.push_back(envelope_path(out_stem));
        for (chart_script& c : envelope_charts(plan, env, cov, er, out_stem)) charts.push_back(std::move(c));
    }
    std::vector<std::string> not_drawn;
    const write_result wch = write_and_draw_charts(charts, not_drawn);
    if (!wch.ok) return fail(1, wch.error);
    for (const chart_script& c : charts) {
        written.push_back(c.path);
        written.push_back(c.path.substr(0, c.path.size() - 4) + ".png");
    }
    for (const std::string& f : stale_files(old_files, written, out_stem)) {
        std::error_code rc;
        std::filesystem::remove(native_path(f), rc);
    }
    const write_result wm = write_file(manifest_path(out_stem), manifest_text(written));
    if (!wm.ok) return fail(1, wm.error);
    if (const std::string hint = solver_hint(plan, base, rows); !hint.empty()) std::fprintf(stderr, "queima-sweep: %s\n", hint.c_str());
    // A chart the plotter failed to draw: the rest stands, exit 3.
    for (const std::string& chart : not_drawn) std::fprintf(stderr, "queima-sweep: warning: chart not drawn: %s\n", chart.c_str());
    if (!not_drawn.empty())
        std::fprintf(stderr, "queima-sweep: warning: %zu chart%s not drawn: exit status 3\n", not_drawn.size(),
                     not_drawn.size() == 1 ? "" : "s");
    if (const std::string line = unclean_line(rows); !line.empty()) {
        note_line(program, line);
        return exit_unclean;
    }
    if (!not_drawn.empty()) return exit_unclean;
    return 0;
}

// --merge: the shards' records checked against this plan and build, their
// tables put together, their curves read in place.
int merge_shards(const sweep_plan& plan, const sweep_base& base, uint64_t inputs, const std::string& stem, const std::string& out_stem) {
    const std::string my_plan = plan_text(plan);
    const envelope_grid env = plan_envelope(plan, base);
    const int64_t total = variant_count(plan);
    std::vector<variant_row> rows(static_cast<std::size_t>(total));
    std::vector<char> seen(static_cast<std::size_t>(total), 0);
    int64_t n = 0;
    std::vector<std::string> by_k;
    std::vector<std::unique_ptr<std::fstream>> curve_files;
    for (const std::string& file : plan.merge_files) {
        const std::string at = "--merge: " + file + ": ";
        if (file.size() < 4 || file.compare(file.size() - 4, 4, ".csv") != 0)
            return fail(2, at + "a shard is named by its table, <stem>_sweep_shard-K-of-N.csv");
        const std::string record_file = file.substr(0, file.size() - 4) + ".txt";
        std::string text, error;
        if (!read_whole_file(record_file, text, error, file_door::regular))
            return fail(2, at + "no shard record beside it (" + error + "): not a shard, or a shard still running or killed");
        shard_record r;
        if (!read_shard_record(text_of_output_file(std::move(text)), r, error)) return fail(2, at + record_file + ": " + error);
        if (r.version != sweep_version) return fail(2, at + "a shard of another version (" + r.version + ")");
        if (r.own_math != own_math_build())
            return fail(2, at + std::string("a shard of a build ") + (r.own_math ? "with" : "without")
                               + " the own mathematical functions, this one is " + (own_math_build() ? "with" : "without"));
        if (r.plan != my_plan) return fail(2, at + "a shard of another case or other options: its plan differs from this one");
        if (r.inputs != inputs)
            return fail(2, at + "a shard of another case: the case file, its propellant file or tabela_pq.txt differs from this one's");
        if (n == 0) {
            n = r.n;
            by_k.assign(static_cast<std::size_t>(n), std::string());
            curve_files.resize(static_cast<std::size_t>(n));
        }
        if (r.n != n) return fail(2, at + "shard " + std::to_string(r.k) + " of " + std::to_string(r.n) + ", the others are of " + std::to_string(n));
        if (!by_k[static_cast<std::size_t>(r.k - 1)].empty())
            return fail(2, at + "shard " + std::to_string(r.k) + " of " + std::to_string(n) + " is given twice (also "
                               + by_k[static_cast<std::size_t>(r.k - 1)] + ")");
        by_k[static_cast<std::size_t>(r.k - 1)] = file;
        if (!r.complete)
            return fail(2, at + "an interrupted shard (" + std::to_string(r.ran) + " of " + std::to_string(r.variants)
                               + " variants ran): run it again");
        sweep_plan sp = plan;
        sp.shard_k = r.k;
        sp.shard_n = r.n;
        if (r.variants != run_variant_count(sp) || r.ran != r.variants) return fail(2, at + "its variant count is not that of its shard");
        std::string csv;
        if (!read_whole_file(file, csv, error, file_door::regular)) return fail(1, error);
        csv = text_of_output_file(std::move(csv));
        if (static_cast<int64_t>(csv.size()) != r.table_bytes || fnv1a64(csv) != r.table_hash)
            return fail(2, at + "the table is not the one its record describes (changed or cut after the shard ran)");
        if (!read_table_rows(plan, csv, rows, seen, error)) return fail(2, at + error);
        if (r.has_curves != env.on || (env.on && (r.points != env.points || r.until != env.until)))
            return fail(2, at + "its envelopes' grid differs from this plan's (another build or case)");
        if (env.on) {
            const std::string beside = file.substr(0, file.size() - 4) + "_curvas.bin";
            auto f = std::make_unique<std::fstream>();
            f->rdbuf()->pubsetbuf(nullptr, 0);
            f->open(native_path(beside), std::ios::in | std::ios::binary);
            std::error_code sc;
            const auto size = std::filesystem::file_size(native_path(beside), sc);
            if (!f->is_open() || sc || static_cast<int64_t>(size) != r.curve_bytes)
                return fail(2, at + "its curves " + beside + " are missing or not complete");
            uint64_t h = 0;
            if (!fnv1a64_of_stream(*f, h) || h != r.curve_hash)
                return fail(2, at + "its curves " + beside + " are not the ones its record describes (changed after the shard ran)");
            curve_files[static_cast<std::size_t>(r.k - 1)] = std::move(f);
        }
    }
    for (int64_t k = 0; k < n; ++k)
        if (by_k[static_cast<std::size_t>(k)].empty())
            return fail(2, "--merge: shard " + std::to_string(k + 1) + " of " + std::to_string(n) + " is missing");
    for (int64_t k = 0; k < total; ++k)
        if (!seen[static_cast<std::size_t>(k)]) return fail(2, "--merge: variant " + std::to_string(k) + " is in no shard's table");
    curve_source src;
    src.points = env.points;
    for (auto& f : curve_files) src.files.push_back(f.get());
    if (env.on) {
        for (int64_t k = 0; k < total; ++k) {
            bool cut = false;
            if (!read_curve_cut(src, k, cut)) return fail(1, "--merge: the shards' curves cannot be read");
            rows[static_cast<std::size_t>(k)].cut = cut;
        }
    }
    return write_sweep_outputs(plan, base.c, stem, out_stem, rows, env, env.on ? &src : nullptr, false);
}

}  // namespace

namespace {

// The case of the plan, read as queima reads it (with the same checks of the
// title), the table when a variant needs it, and the hash of every input.
struct sweep_inputs {
    sweep_base base;
    std::string stem;
    uint64_t inputs = 0;
    // The case's values that --strict refuses (a decimal comma), on lines
    // that no variant replaces: every variant holds them as read.
    std::vector<std::string> refusable;
};

// The refusable lines of `l` that no varied value replaces: a line
// "FILE: line N: ..." whose N is the file line of a varied value line is
// left out, since each variant sets that value itself.
std::vector<std::string> refusable_not_varied(const sweep_plan& plan, const loaded_case& l) {
    std::vector<std::size_t> varied;
    auto add = [&](const sweep_field* f) {
        if (f != nullptr && f->line > 0 && f->line < static_cast<int>(l.rd.value_lines.size()))
            varied.push_back(l.rd.value_lines[static_cast<std::size_t>(f->line)]);
    };
    for (const grid_axis& g : plan.grids) add(g.field);
    for (const sample_axis& a : plan.samples) add(a.field);
    std::vector<std::string> out;
    for (const std::string& r : l.refusable) {
        const std::size_t at = r.find(": line ");
        const std::size_t line = at == std::string::npos ? 0 : std::strtoul(r.c_str() + at + 7, nullptr, 10);
        if (line == 0 || std::find(varied.begin(), varied.end(), line) == varied.end()) out.push_back(r);
    }
    return out;
}

// Exit status 3 for a sweep whose every variant holds a value that
// --strict refuses, as queima's run of the case gives; 0 otherwise.
int refusable_status(const std::vector<std::string>& refusable) {
    if (refusable.empty()) return 0;
    warning_line(program, "exit status 3: the case holds " + std::to_string(refusable.size())
                              + (refusable.size() == 1 ? " value" : " values")
                              + " that --strict refuses and that every variant keeps as read (the warnings above name the lines)");
    return exit_unclean;
}

int load_inputs(const sweep_plan& plan, sweep_inputs& in) {
    case_overrides o;
    o.strict = plan.strict;
    loaded_case l = load_case(program, plan.case_path, o);
    if (l.status != 0) return l.status;
    sweep_base& base = in.base;
    base.c = std::move(l.c);
    // The table lives beside the case, read when some variant has tab_pq = 1.
    base.p_lim = std::move(base.c.p_lim);
    base.n_tab = std::move(base.c.n_tab);
    base.a_tab = std::move(base.c.a_tab);
    base.c.p_lim.clear();
    base.c.n_tab.clear();
    base.c.a_tab.clear();
    in.stem = l.stem;
    in.refusable = refusable_not_varied(plan, l);

    if (const std::string e = check_plan_with_case(plan, base.c); !e.empty()) return fail(exit_usage, e);
    for (const std::string& n : plan_notes(plan, base.c)) note_line(program, n);

    if (plan_needs_table(plan, base.c) && base.p_lim.empty()) {
        case_input t;
        std::string text, error;
        if (!read_whole_file("tabela_pq.txt", text, error)) return fail(exit_failed, error);
        const read_result rd = parse_table(text, "tabela_pq.txt", t);
        if (!rd.ok) return fail(exit_failed, rd.error);
        base.p_lim = std::move(t.p_lim);
        base.n_tab = std::move(t.n_tab);
        base.a_tab = std::move(t.a_tab);
    }
    in.inputs = inputs_hash(l.rd.case_text, base);
    if (const std::string why = output_dir_refusal(); !why.empty()) return fail(exit_failed, why);
    return 0;
}

// The variants run on the worker threads, then the table, summary and charts
// (or a shard's table and record).
int run_sweep(const sweep_plan& plan, const sweep_inputs& in, const std::string& out_stem) {
    const sweep_base& base = in.base;
    const std::string& stem = in.stem;
    std::error_code ec;
    // The doubtful values the variants hold, before any run.
    for (const std::string& w : value_warnings(plan, base)) std::fprintf(stderr, "queima-sweep: %s\n", w.c_str());

    // The envelopes' grid, from the unvaried case run once when its end is not given.
    const envelope_grid env = plan_envelope(plan, base);
    curve_store store;
    const bool shard = plan.shard_n > 0;
    const std::string shard_table = shard ? shard_csv_path(out_stem, plan.shard_k, plan.shard_n) : std::string();
    const std::string shard_record_file = shard ? shard_table.substr(0, shard_table.size() - 4) + ".txt" : std::string();
    if (shard) {
        // A shard run again: the record of its earlier run goes first. This
        // run rewrites the curves in place; were it killed, the earlier
        // record and table would pass for half-written curves.
        std::filesystem::remove(native_path(shard_record_file), ec);
        if (ec) return fail(1, shard_record_file + ": cannot delete the record of the shard's earlier run: " + ec.message());
    }
    // A shard's curves are written under a temporary name beside their own
    // and take it when they are complete, before the record.
    const std::string curves_file = shard ? shard_curves_path(out_stem, plan.shard_k, plan.shard_n) : "./output/" + out_stem + "_sweep_curvas.tmp";
    if (env.on) {
        store.path = curves_file;
        if (shard) {
            std::FILE* f = create_temp_beside(curves_file, store.path);
            if (f == nullptr) return fail(1, curves_file + ": cannot create: " + std::strerror(errno));
            std::fclose(f);
        }
        if (!open_curve_store(store)) return fail(1, curves_file + ": cannot create: " + std::strerror(errno));
        const double bytes = static_cast<double>(run_variant_count(plan)) * static_cast<double>(curve_record_doubles(env.points) * sizeof(double));
        if (bytes > 1073741824.0) {
            char size[32];
            std::snprintf(size, sizeof size, "%.1f", bytes / 1073741824.0);
            std::fprintf(stderr, "queima-sweep: note: the envelopes' gridded curves take %s GiB in %s while the sweep runs (--no-envelope: none)\n",
                         size, curves_file.c_str());
        }
    }

    // Ctrl-C only sets the flag: the workers stop taking variants and
    // abandon the ones they are running.
    std::signal(SIGINT, on_interrupt);

    const int64_t total = run_variant_count(plan);
    const int jobs = worker_count(plan);
    sweep_work work;
    const auto t0 = std::chrono::steady_clock::now();
    start_work(work, plan, base, jobs, &stop_requested, env.on ? &env : nullptr, env.on ? &store : nullptr);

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
    if (env.on) {
        store.f.flush();
        if (!store.f || store.failed) {
            // The curve file goes (it may be large, on a full disk); a
            // shard's earlier curves stay, without a record a merge would take.
            store.f.close();
            std::filesystem::remove(native_path(store.path), ec);
            return fail(1, curves_file + ": cannot write the gridded curves");
        }
    }

    if (shard) {
        const std::string csv = csv_text(plan, work.rows);
        const std::string& csv_file = shard_table;
        const write_result wc = write_file(csv_file, csv);
        if (!wc.ok) return fail(1, wc.error);
        shard_record r;
        r.k = plan.shard_k;
        r.n = plan.shard_n;
        r.version = sweep_version;
        r.own_math = own_math_build();
        r.variants = total;
        r.ran = ran;
        r.table_hash = fnv1a64(csv);
        r.table_bytes = static_cast<int64_t>(csv.size());
        r.has_curves = env.on;
        r.points = env.points;
        r.until = env.until;
        r.curve_bytes = env.on ? total * static_cast<int64_t>(curve_record_doubles(env.points) * sizeof(double)) : 0;
        r.complete = !interrupted;
        r.inputs = in.inputs;
        r.plan = plan_text(plan);
        if (env.on) {
            // The curves' hash, read back from the disk: a merge compares it
            // with the file it finds, so that a same-size corruption is seen.
            const bool hashed = fnv1a64_of_stream(store.f, r.curve_hash);
            store.f.close();
            if (!hashed || store.f.fail()) {
                std::filesystem::remove(native_path(store.path), ec);
                return fail(1, curves_file + ": cannot write the gridded curves");
            }
            if (const std::string why = replace_file(store.path, curves_file); !why.empty()) {
                std::filesystem::remove(native_path(store.path), ec);
                return fail(1, curves_file + ": cannot write: " + why);
            }
        }
        const write_result wr = write_file(shard_record_file, shard_record_text(r));
        if (!wr.ok) return fail(1, wr.error);
        std::printf("shard %lld of %lld: %lld variants, %lld ran; %s\n", static_cast<long long>(plan.shard_k),
                    static_cast<long long>(plan.shard_n), static_cast<long long>(total), static_cast<long long>(ran), csv_file.c_str());
        if (interrupted)
            return fail(130, "interrupted: " + std::to_string(ran) + " of " + std::to_string(total)
                                 + " variants of the shard ran; a merge refuses it");
        if (const std::string line = unclean_line(work.rows); !line.empty()) {
            note_line(program, line);
            return exit_unclean;
        }
        return 0;
    }

    curve_source src;
    src.files.push_back(&store.f);
    src.points = env.points;
    const int status = write_sweep_outputs(plan, base.c, stem, out_stem, work.rows, env, env.on && !interrupted ? &src : nullptr,
                                           interrupted);
    if (env.on) {
        store.f.close();
        std::filesystem::remove(native_path(store.path), ec);
    }
    if (status != 0) return status;
    if (interrupted) {
        return fail(130, "interrupted: " + std::to_string(ran) + " of " + std::to_string(total)
                             + " variants ran; their rows are in " + csv_path(out_stem));
    }
    return 0;
}

int run_main(int argc, char** argv) {
    console_begin();
    const plan_result pr = parse_arguments(program_arguments(argc, argv));
    if (pr.help) {
        std::fputs(pr.help_text.c_str(), stdout);
        return exit_clean;
    }
    if (!pr.ok) return fail(exit_usage, pr.error);
    const sweep_plan& plan = pr.plan;

    sweep_inputs in;
    if (const int status = load_inputs(plan, in); status != 0) return status;
    const std::string out_stem = output_stem(in.stem, plan);
    int status = 0;
    if (plan.merge_count > 0) {
        sweep_plan named = plan;
        for (int64_t k = 1; k <= plan.merge_count; ++k) named.merge_files.push_back(shard_csv_path(out_stem, k, plan.merge_count));
        status = merge_shards(named, in.base, in.inputs, in.stem, out_stem);
    } else if (!plan.merge_files.empty()) {
        status = merge_shards(plan, in.base, in.inputs, in.stem, out_stem);
    } else {
        status = run_sweep(plan, in, out_stem);
    }
    // Done, every output written: the doubtful values every variant keeps.
    if (status == exit_clean || status == exit_unclean) {
        if (const int r = refusable_status(in.refusable); r != 0) status = r;
    }
    return status;
}

}  // namespace

// Standard output is checked at exit: a summary lost on a full disk or a
// closed pipe is an error.
int main(int argc, char** argv) { return checked_exit(program, run_main(argc, argv)); }
