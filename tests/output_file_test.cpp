// The checked file writer: whole files written and replaced, and every kind
// of failure reported with the file's name.
#include <gtest/gtest.h>

#include <string>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "report/output_file.h"
#include "support/test_support.h"

TEST(OutputFile, WritesAndReplacesExactBytes) {
    temp_dir d;
    const std::string path = (d.path / "a.txt").string();
    const std::string bytes = std::string("linha 1\n\xE3\xC3\xA0\0fim", 13);
    ASSERT_TRUE(write_file(path, "an older and longer content\n").ok);
    const write_result r = write_file(path, bytes);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(read_text(path), bytes);
    EXPECT_TRUE(write_file(path, "").ok);
    EXPECT_EQ(read_text(path), "");
}

TEST(OutputFile, MissingDirectoryIsCannotCreate) {
    temp_dir d;
    const std::string path = (d.path / "output" / "x_resultados.txt").string();
    const write_result r = write_file(path, "x\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, path + ": cannot create: No such file or directory");
}

#ifndef _WIN32
// A file may grow to `bytes` for the scope: a write past it fails with
// EFBIG, as a full disk fails with ENOSPC.
struct file_size_limit {
    rlimit old{};
    explicit file_size_limit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        const rlimit small{bytes, old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~file_size_limit() { setrlimit(RLIMIT_FSIZE, &old); }
};

// The fault: a failed write truncated the previous file in place. The small
// content sits in the stdio buffer until fclose; the large one fails in
// fwrite. Either way the previous file stays whole and no temporary is left.
TEST(OutputFile, FailedWriteKeepsThePreviousFile) {
    temp_dir d;
    const std::string path = (d.path / "a.txt").string();
    const std::string previous = "the previous file, whole\n";
    write_text(path, previous);
    for (const std::size_t size : {std::size_t{5000}, std::size_t{3} << 20}) {
        write_result r;
        {
            file_size_limit limit(4096);
            r = write_file(path, std::string(size, 'x'));
        }
        EXPECT_FALSE(r.ok) << size << " bytes";
        EXPECT_EQ(r.error, path + ": cannot write: File too large");
        EXPECT_EQ(read_text(path), previous);
        EXPECT_EQ(std::distance(fs::directory_iterator(d.path), fs::directory_iterator()), 1);
    }
}

TEST(OutputFile, StreamFailureKeepsThePreviousFileAndTheRowsSoFar) {
    temp_dir d;
    const std::string path = (d.path / "t.txt").string();
    write_text(path, "previous\n");
    output_stream s;
    bool ok = true;
    {
        file_size_limit limit(1u << 20);
        ASSERT_TRUE(stream_open(s, path));
        for (int i = 0; i < 3000 && ok; ++i) {
            s.buf += std::string(999, 'r') + "\n";
            ok = stream_flush_if_full(s);
        }
        ok = stream_close(s) && ok;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(s.error, path + ": cannot write: File too large; the rows written so far are in " + path + ".parcial");
    EXPECT_EQ(read_text(path), "previous\n");
    const std::string partial = read_text(path + ".parcial");
    EXPECT_EQ(partial.size(), std::size_t{1} << 20);
    EXPECT_EQ(partial.substr(0, 1000), std::string(999, 'r') + "\n");
}
#endif

TEST(OutputFile, ATargetReplacedWholeLeavesNoTemporary) {
    temp_dir d;
    const std::string path = (d.path / "t.txt").string();
    output_stream s;
    ASSERT_TRUE(stream_open(s, path));
    s.buf += "row\n";
    // Until the close the target does not exist: a reader sees nothing or the whole.
    EXPECT_FALSE(fs::exists(path));
    ASSERT_TRUE(stream_close(s));
    EXPECT_EQ(read_text(path), "row\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(d.path), fs::directory_iterator()), 1);
}

TEST(OutputFile, StreamFailureIsKeptOnce) {
    // Once failed, a stream stays failed with its first message, also after
    // a second close.
    temp_dir d;
    output_stream s;
    const std::string path = (d.path / "none" / "t.txt").string();
    EXPECT_FALSE(stream_open(s, path));
    EXPECT_FALSE(stream_flush_if_full(s));
    EXPECT_FALSE(stream_close(s));
    EXPECT_FALSE(stream_close(s));
    EXPECT_EQ(s.error, path + ": cannot create: No such file or directory");
}

#ifndef _WIN32
// Regression: an output named by a device or a pipe got a temporary renamed
// onto it, so the benchmark's table to /dev/null, run as root, put a plain
// file in the place of the system's /dev/null (and the cluster test's
// daemon could no longer open it). A FIFO stands for it here: written in
// place, whole file and stream alike, and still a FIFO after.
TEST(OutputFile, ADeviceOrPipeIsWrittenInPlace) {
    temp_dir d;
    const std::string path = (d.path / "pipe").string();
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const write_result r = write_file(path, "linha\n");
    EXPECT_TRUE(r.ok) << r.error;
    output_stream s;
    ASSERT_TRUE(stream_open(s, path)) << s.error;
    s.buf += "fluxo\n";
    EXPECT_TRUE(stream_close(s)) << s.error;
    char got[64] = {};
    const ssize_t n = read(reader, got, sizeof got);
    close(reader);
    EXPECT_EQ(std::string(got, n > 0 ? static_cast<std::size_t>(n) : 0), "linha\nfluxo\n");
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(d.path)) entries += e.path().filename() != "pipe";
    EXPECT_EQ(entries, 0u) << "a temporary was left beside the pipe";
}
#endif
