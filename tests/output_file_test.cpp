// The checked file writer: whole files written and replaced, and every kind
// of failure reported with the file's name.
#include <gtest/gtest.h>

#include <string>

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

TEST(OutputFile, FullDiskIsCannotWrite) {
    // The small content sits in the stdio buffer until fclose: the failure
    // shows only there, and must not be lost.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    temp_dir d;
    const std::string path = (d.path / "full.txt").string();
    fs::create_symlink("/dev/full", path);
    for (const std::size_t size : {std::size_t{10}, std::size_t{3} << 20}) {
        const write_result r = write_file(path, std::string(size, 'x'));
        EXPECT_FALSE(r.ok) << size << " bytes";
        EXPECT_EQ(r.error, path + ": cannot write: No space left on device");
    }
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
