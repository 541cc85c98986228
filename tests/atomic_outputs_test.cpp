// Outputs written whole or not at all: a run killed at any moment, or one
// that meets a full disk, leaves each output as it was before or complete,
// and what a killed run left behind is cleared by the next one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

const std::string stem = "Motor exemplo KNSu";

std::map<std::string, std::string> files_in(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) out[e.path().filename().string()] = read_bytes(e.path());
    return out;
}

bool is_temporary(const std::string& name) { return name.find(".~") != std::string::npos && name.ends_with(".tmp"); }

// Starts queima in `cwd` with its output thrown away; its process id.
pid_t start_queima(const fs::path& cwd) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || chdir(cwd.c_str()) != 0) _exit(127);
        dup2(null, 1);
        dup2(null, 2);
        execl(QUEIMA_EXE, QUEIMA_EXE, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// A tmpfs of `bytes` mounted over `at` for the scope: a small disk that
// fills up. Needs root; `why` says why not otherwise.
struct small_disk {
    fs::path at;
    bool mounted = false;
    std::string why;
    small_disk(const fs::path& p, std::size_t bytes) : at(p) {
        if (geteuid() != 0) {
            why = "mounting a tmpfs needs root";
            return;
        }
        const std::string options = "size=" + std::to_string(bytes);
        if (mount("tmpfs", p.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted = true;
    }
    ~small_disk() {
        if (mounted) umount2(at.c_str(), MNT_DETACH);
    }
    small_disk(const small_disk&) = delete;
    small_disk& operator=(const small_disk&) = delete;
};

// Fills the disk of `dir` with a filler file, then gives back `pages` of it:
// exactly that many pages stay free.
void leave_free_pages(const fs::path& dir, std::size_t pages) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const fs::path filler = dir / ".filler";
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(page, 'f');
    off_t size = 0;
    for (;;) {
        const ssize_t n = write(fd, block.data(), block.size());
        if (n <= 0) break;
        size += n;
    }
    size -= size % static_cast<off_t>(page);
    ASSERT_GE(size, static_cast<off_t>(pages * page)) << "the disk is too small for the test";
    ASSERT_EQ(ftruncate(fd, size - static_cast<off_t>(pages * page)), 0);
    close(fd);
}

std::size_t pages_of(std::size_t bytes) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page;
}

}  // namespace

// The fault: every output but the .eng was truncated in place, so that a
// run killed early left a cut-off results table where a complete one stood.
TEST(AtomicOutputs, TwentyKillsLeaveEachOutputOldOrComplete) {
    // The previous outputs come from another case of the same title; the new
    // run has ten times the steps (a table of about 3 MB, written in pieces).
    const std::string old_case = example_with({{15, "90000"}});
    const std::string new_case = example_with({{16, "0.0001"}, {17, "200000"}});
    workdir old_run(old_case), clean(new_case);
    ASSERT_EQ(run_queima(old_run.path).status, 0);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(run_queima(clean.path).status, 0);
    const double run_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const auto before = files_in(old_run.path / "output");
    const auto after = files_in(clean.path / "output");
    ASSERT_NE(before.at(stem + ".txt"), after.at(stem + ".txt"));

    // Twenty kills that land while the run works: a moment drawn at random
    // within the time a run takes, drawn from a shorter span after a run
    // that ended first (a loaded machine runs at another speed).
    std::mt19937 rng(20261231);
    double span = run_seconds;
    workdir w(new_case);
    int killed = 0;
    for (int attempt = 0; attempt < 80 && killed < 20; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        fs::remove_all(w.path / "output");
        fs::copy(old_run.path / "output", w.path / "output");
        const pid_t pid = start_queima(w.path);
        std::this_thread::sleep_for(std::chrono::duration<double>(std::uniform_real_distribution<double>(0.0, span)(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFSIGNALED(status)) ++killed;
        else span *= 0.7;
        for (const auto& [name, bytes] : files_in(w.path / "output")) {
            if (is_temporary(name)) continue;
            const bool as_before = before.count(name) && before.at(name) == bytes;
            const bool complete = after.count(name) && after.at(name) == bytes;
            EXPECT_TRUE(as_before || complete) << name << " is neither the previous file nor the new one";
        }
        // The next run clears the killed run's temporaries and writes the
        // bytes of a clean run.
        ASSERT_EQ(run_queima(w.path).status, 0);
        EXPECT_EQ(files_in(w.path / "output"), after);
    }
    EXPECT_EQ(killed, 20);
}

TEST(AtomicOutputs, TemporariesOfLiveRunsStayThoseOfDeadOnesGo) {
    workdir w(example_with({{17, "200"}}));
    // A process that ran and ended: its id is free now.
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    std::string h;
    for (const char* p = host; *p != '\0' && h.size() < 40; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)) || *p == '-') h.push_back(*p);
    const auto temp_of = [&](long pid) { return stem + ".txt.~" + h + "-" + std::to_string(pid) + "-0.tmp"; };
    write_text(w.path / "output" / temp_of(dead), "left by a killed run");
    write_text(w.path / "output" / temp_of(getpid()), "a live run's");
    write_text(w.path / "output" / (stem + ".txt.~otherhost-" + std::to_string(dead) + "-0.tmp"), "another machine's");
    write_text(w.path / "output" / "notes.txt.~x.tmp", "not a temporary of ours");
    ASSERT_EQ(run_queima(w.path).status, 3);   // max_passos = 200: not clean
    EXPECT_FALSE(fs::exists(w.path / "output" / temp_of(dead)));
    EXPECT_TRUE(fs::exists(w.path / "output" / temp_of(getpid())));
    EXPECT_TRUE(fs::exists(w.path / "output" / (stem + ".txt.~otherhost-" + std::to_string(dead) + "-0.tmp")));
    EXPECT_TRUE(fs::exists(w.path / "output" / "notes.txt.~x.tmp"));
}

// The fault: a full disk under output/ left the previous results table cut
// off. Now each output, in its turn, meets a disk with room for the files
// before it and less than its own size: the previous file stays whole, the
// error names it, the exit status is 1, no temporary stays behind.
TEST(AtomicOutputs, FullDiskKeepsEachPreviousFile) {
    const std::string plain = example_case_text();
    const std::string front = example_with({{6, "4"}, {7, "50"}, {8, "0.5"}, {5, "0.05"}});
    // Sizes of a clean run; the frames of temp/ are copied away by a
    // stand-in plotter before the run deletes them.
    std::map<const std::string*, std::map<std::string, std::size_t>> sizes;
    for (const std::string* text : {&plain, &front}) {
        std::map<std::string, std::size_t>& size_of = sizes[text];
        workdir w(*text);
        fs::create_directories(w.path / "gnuplot");
        write_exe(w.path / "gnuplot" / "gnuplot",
                  "#!/bin/sh\nmkdir -p saved && cp temp/*.txt saved/ 2>/dev/null\n"
                  "out=$(sed -n \"s/^ *set out '\\(.*\\)'$/\\1/p\" \"$1\")\necho image > \"$out\"\n");
        ASSERT_EQ(run_queima(w.path).status, 0);
        for (const auto& [name, bytes] : files_in(w.path / "output")) size_of["output/" + name] = bytes.size();
        if (fs::exists(w.path / "saved"))
            for (const auto& [name, bytes] : files_in(w.path / "saved")) size_of["temp/" + name] = bytes.size();
    }
    const auto gnu = [](const char* s) { return "output/" + stem + "_" + s + ".gnu"; };
    const std::vector<std::string> output_order = {
        "output/" + stem + ".txt", "output/" + stem + "_resultados.txt", "output/" + stem + "_projeto.txt",
        gnu("F"), gnu("r"), gnu("P"), gnu("Kn"), gnu("fm"), gnu("ve"), gnu("Cf"), "output/" + stem + "plot_gif.gnu"};
    struct {
        std::string file;
        const std::string* case_text;
    } cases[] = {
        {output_order[0], &plain}, {output_order[1], &plain}, {gnu("Kn"), &plain},
        {"temp/00002.txt", &front}, {"temp/grao.txt", &front}, {output_order[10], &front},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.file);
        const std::map<std::string, std::size_t>& size_of = sizes[k.case_text];
        ASSERT_TRUE(size_of.count(k.file));
        // The frames in their order, then the outline ('0' sorts before 'g').
        std::vector<std::string> temp_order;
        for (const auto& [name, size] : size_of)
            if (name.rfind("temp/", 0) == 0) temp_order.push_back(name);
        workdir w(*k.case_text);
        const bool in_temp = k.file.rfind("temp/", 0) == 0;
        const std::vector<std::string>& order = in_temp ? temp_order : output_order;
        small_disk disk(w.path / (in_temp ? "temp" : "output"), 16 << 20);
        if (!disk.mounted) GTEST_SKIP() << disk.why;
        // The earlier files of the folder fit; of this one's pages one less than
        // it needs besides the previous file's.
        std::size_t pages = 0;
        for (const std::string& f : order) {
            if (f == k.file) break;
            if (size_of.count(f)) pages += pages_of(size_of.at(f));
        }
        const std::size_t own = pages_of(size_of.at(k.file));
        pages += own > 2 ? own - 2 : 0;
        const std::string previous = "o arquivo anterior\n";
        write_text(w.path / k.file, previous);
        leave_free_pages(disk.at, pages);

        const run_result r = run_queima(w.path);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("./" + k.file + ": cannot write: No space left on device"), std::string::npos) << r.err;
        EXPECT_EQ(read_bytes(w.path / k.file), previous);
        for (const auto& [name, bytes] : files_in(disk.at)) EXPECT_FALSE(is_temporary(name)) << name;
        if (k.file == output_order[0]) {
            // The rows written so far are kept beside the table, as the error says.
            const fs::path partial = w.path / (k.file + ".parcial");
            EXPECT_NE(r.err.find("; the rows written so far are in ./" + k.file + ".parcial"), std::string::npos) << r.err;
            ASSERT_TRUE(fs::exists(partial));
            EXPECT_GT(fs::file_size(partial), 0u);
            EXPECT_LT(fs::file_size(partial), size_of.at(k.file));
        }
    }
}

#if defined(QUEIMA_FIT_EXE) && defined(QUEIMA_STUDIO_EXE)
// The companion programs on a full disk: each first output meets a disk with
// no page free. The previous file stays whole, the error names the file, the
// exit status is 1.
TEST(AtomicOutputs, FullDiskKeepsThePreviousFileOfEveryProgram) {
    workdir base(example_case_text());
    ASSERT_EQ(run_queima(base.path).status, 0);
    const run_result synth = run_program(QUEIMA_FIT_EXE, base.path, {"--synthesize", "casos/caso.txt", "--rate", "1000", "--noise",
                                                                     "1", "--seed", "1", "-o", "ensaio.csv"});
    ASSERT_EQ(synth.status, 0) << synth.err;
    struct {
        const char* program;
        std::vector<std::string> args;
        const char* disk;   // the folder the small disk is mounted on
        std::string file;   // the first output there
    } cases[] = {
        {QUEIMA_ENG_EXE, {"-o", "eng/m.eng", "output/" + stem + ".txt"}, "eng", "eng/m.eng"},
        {QUEIMA_SWEEP_EXE, {"casos/caso.txt", "--vary", "Dt=0.007:0.009:3", "--no-envelope"}, "output", "output/" + stem + "_sweep.csv"},
        {QUEIMA_FIT_EXE, {"--no-charts", "casos/caso.txt", "ensaio.csv"}, "output", "output/" + stem + "_ensaio.txt"},
        {QUEIMA_STUDIO_EXE, {"--report", "casos/caso.txt"}, "output", "output/" + stem + ".html"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.program);
        temp_dir t;
        const fs::path w = t.path / "w";
        fs::copy(base.path, w, fs::copy_options::recursive);
        // The table and reports the export reads stay beside the disk, in output/.
        fs::create_directories(w / k.disk);
        std::vector<std::pair<std::string, std::string>> kept;
        if (std::string(k.disk) == "output") {
            for (const auto& [name, bytes] : files_in(w / "output")) kept.push_back({name, bytes});
        }
        small_disk disk(w / k.disk, 1 << 20);
        if (!disk.mounted) GTEST_SKIP() << disk.why;
        for (const auto& [name, bytes] : kept) write_text(w / "output" / name, bytes);
        const std::string previous = "o arquivo anterior\n";
        write_text(w / k.file, previous);
        leave_free_pages(disk.at, 0);
        const run_result r = run_program(k.program, w, k.args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(k.file + ": cannot write: No space left on device"), std::string::npos) << r.err;
        EXPECT_EQ(read_bytes(w / k.file), previous);
        for (const auto& [name, bytes] : files_in(disk.at)) EXPECT_FALSE(is_temporary(name)) << name;
    }
}

#endif

// --durable syncs each file and its folder; the bytes are those of a run without it.
TEST(AtomicOutputs, DurableWritesGiveTheSameBytes) {
    workdir plain(example_case_text()), durable(example_case_text());
    ASSERT_EQ(run_queima(plain.path).status, 0);
    const run_result r = run_program(QUEIMA_EXE, durable.path, {"--durable"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(files_in(durable.path / "output"), files_in(plain.path / "output"));
}
