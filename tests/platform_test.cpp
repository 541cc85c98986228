// Starting the plotting program without a shell, the deletion of the
// temporary text files, and the two working-directory scripts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "support/test_support.h"

namespace {

// A stand-in plotter that records its argument count and arguments, one per
// line in brackets, into argv.txt of the directory it runs in.
const char* const recorder =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$#\" > argv.txt\n"
    "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> argv.txt; done\n"
    "exit 0\n";

const std::string source_dir = QUEIMA_SOURCE_DIR;

}  // namespace

TEST(RunCommand, MissingPlotterReturnsMinus1AndSaysSoOnce) {
    temp_dir t;
    in_dir here(t.path);
    testing::internal::CaptureStderr();
    const int rc = run_command("./output/m_F.gnu");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(err, "./gnuplot/gnuplot: not found; charts are not drawn\n");
}

TEST(RunCommand, PlotterThatIsNotExecutableReturnsMinus1AndSaysSoOnce) {
    temp_dir t;
    write_text(t.path / "gnuplot" / "gnuplot", "#!/bin/sh\nexit 0\n");
    fs::permissions(t.path / "gnuplot" / "gnuplot", fs::perms::owner_read | fs::perms::owner_write);
    in_dir here(t.path);
    if (access("./gnuplot/gnuplot", X_OK) == 0) GTEST_SKIP() << "running as a user who may execute any file";
    testing::internal::CaptureStderr();
    const int rc = run_command("x.gnu");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(lines_of(err).size(), 1u) << err;
    EXPECT_EQ(err.rfind("./gnuplot/gnuplot: ", 0), 0u) << err;
}

// Fault pinned: the script path handed through a shell, which would split it
// at blanks and run what follows ';' or inside '$(...)'.
TEST(RunCommand, ScriptPathArrivesAsOneArgumentUninterpreted) {
    temp_dir t;
    write_exe(t.path / "gnuplot" / "gnuplot", recorder);
    in_dir here(t.path);
    const std::string path = "./output/Joe's  motor; touch pwned $(touch pwned2) `touch pwned3` \"q\" *_F.gnu";
    EXPECT_EQ(run_command(path), 0);
    EXPECT_EQ(read_text("argv.txt"), "1\n[" + path + "]\n");   // written in the inherited working directory
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists("pwned2"));
    EXPECT_FALSE(fs::exists("pwned3"));
}

// Fault pinned: an executable plotter script without a "#!" line, which a
// shell runs as a shell script, was refused with "Exec format error".
TEST(RunCommand, PlotterScriptWithoutInterpreterLineRunsAsAShellScript) {
    temp_dir t;
    write_exe(t.path / "gnuplot" / "gnuplot", std::string(recorder).substr(std::string("#!/bin/sh\n").size()));
    in_dir here(t.path);
    const std::string path = "./output/a b; touch pwned_F.gnu";
    EXPECT_EQ(run_command(path), 0);
    EXPECT_EQ(read_text("argv.txt"), "1\n[" + path + "]\n");
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST(RunCommand, ReturnsThePlottersExitStatus) {
    temp_dir t;
    write_exe(t.path / "gnuplot" / "gnuplot", "#!/bin/sh\nexit \"$(cat status.txt)\"\n");
    in_dir here(t.path);
    for (const int status : {0, 1, 7, 255}) {
        write_text("status.txt", std::to_string(status) + "\n");
        EXPECT_EQ(run_command("s.gnu"), status);
    }
    // Ended by a signal: 128 + the signal number, as a shell reports it.
    write_exe("gnuplot/gnuplot", "#!/bin/sh\nkill -9 $$\n");
    EXPECT_EQ(run_command("s.gnu"), 128 + 9);
}

// Fault pinned: console text still in the program's buffer when the child
// starts comes out after the child's own output.
TEST(RunCommand, BufferedConsoleTextComesOutBeforeThePlotters) {
    temp_dir t;
    write_exe(t.path / "gnuplot" / "gnuplot", "#!/bin/sh\nprintf 'child\\n'\n");
    in_dir here(t.path);
    testing::internal::CaptureStdout();
    std::fputs(" before\n", stdout);
    run_command("s.gnu");
    std::fputs(" after\n", stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " before\nchild\n after\n");
}

TEST(DeleteTempTextFiles, RemovesOnlyTextFilesDirectlyInTemp) {
    temp_dir t;
    const fs::path temp = t.path / "temp";
    write_text(temp / "00001.txt", "0 0\n");
    write_text(temp / "grao.txt", "0 0\n");
    write_text(temp / "x.dat", "keep\n");
    write_text(temp / "notes.txt.bak", "keep\n");
    write_text(temp / "d.txt" / "inner.txt", "keep\n");   // a directory named d.txt
    write_text(t.path / "target.txt", "keep\n");
    fs::create_symlink(t.path / "target.txt", temp / "link.txt");
    fs::create_directory_symlink(t.path / "temp" / "d.txt", temp / "dirlink.txt");
    in_dir here(t.path);

    delete_temp_text_files();

    EXPECT_FALSE(fs::exists(temp / "00001.txt"));
    EXPECT_FALSE(fs::exists(temp / "grao.txt"));
    // The links themselves go; what they point to stays.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(temp / "link.txt")));
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(temp / "dirlink.txt")));
    EXPECT_EQ(read_text(t.path / "target.txt"), "keep\n");
    EXPECT_EQ(read_text(temp / "x.dat"), "keep\n");
    EXPECT_EQ(read_text(temp / "notes.txt.bak"), "keep\n");
    EXPECT_EQ(read_text(temp / "d.txt" / "inner.txt"), "keep\n");
}

TEST(DeleteTempTextFiles, MissingTempDirectoryIsNoError) {
    temp_dir t;
    write_text(t.path / "a.txt", "keep\n");
    in_dir here(t.path);
    delete_temp_text_files();
    EXPECT_TRUE(fs::exists("a.txt"));
}

TEST(InitWorkdir, PreparesDirectoriesLauncherAndExampleCase) {
    temp_dir t;
    const fs::path dir = t.path / "my work; $(touch pwned)";
    const run_result r = run_program("/bin/sh", t.path, {source_dir + "/scripts/init-workdir", dir.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_directory(dir / "output"));
    EXPECT_TRUE(fs::is_directory(dir / "temp"));
    EXPECT_EQ(read_text(dir / "gnuplot" / "gnuplot"), read_text(source_dir + "/scripts/gnuplot-launcher"));
    EXPECT_EQ(access((dir / "gnuplot" / "gnuplot").c_str(), X_OK), 0);
    EXPECT_EQ(read_text(dir / "empuxo.in"), read_text(source_dir + "/examples/motor_exemplo/empuxo.in"));
    EXPECT_EQ(read_text(dir / "casos" / "motor_exemplo.txt"),
              read_text(source_dir + "/examples/motor_exemplo/casos/motor_exemplo.txt"));
    EXPECT_FALSE(fs::exists(t.path / "pwned"));
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST(InitWorkdir, KeepsTheUsersOwnPointerFile) {
    temp_dir t;
    write_text(t.path / "w" / "empuxo.in", "'casos/meu.txt'\n");
    const run_result r = run_program("/bin/sh", t.path, {source_dir + "/scripts/init-workdir", "w"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_text(t.path / "w" / "empuxo.in"), "'casos/meu.txt'\n");
    EXPECT_FALSE(fs::exists(t.path / "w" / "casos"));
    EXPECT_TRUE(fs::is_regular_file(t.path / "w" / "gnuplot" / "gnuplot"));
}

TEST(GnuplotLauncher, WithoutGnuplotOnPathSaysHowToInstallIt) {
    temp_dir t;
    write_text(t.path / "s.gnu", " set grid\n");
    const run_result r = run_program("/usr/bin/env", t.path,
                                     {"PATH=" + (t.path / "empty").string(), "/bin/sh",
                                      source_dir + "/scripts/gnuplot-launcher", "s.gnu"});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("sudo apt-get install gnuplot-nox"), std::string::npos) << r.err;
}

// gnuplot 5.4 rejects " set time"; the launcher must turn exactly that line
// into " set timestamp" and set the ISO-8859-1 encoding before the script.
// A stand-in gnuplot on PATH shows what the real one would be given.
TEST(GnuplotLauncher, FeedsTheAdaptedScriptToGnuplot) {
    temp_dir t;
    write_exe(t.path / "bin" / "gnuplot",
              "#!/bin/sh\n"
              "printf '%s|' \"$@\" > args.txt\n"
              "cat > input.txt\n"
              "exit 5\n");
    const std::string script = " set time\n set timefmt '%s'\n  set time\n set time \n plot 'a b' \n";
    const std::string name = "it's a; $(touch pwned) script.gnu";
    write_text(t.path / name, script);
    const run_result r = run_program("/usr/bin/env", t.path,
                                     {"PATH=" + (t.path / "bin").string() + ":/usr/bin:/bin", "/bin/sh",
                                      source_dir + "/scripts/gnuplot-launcher", name});
    EXPECT_EQ(r.status, 5) << r.err;   // gnuplot's status comes back
    EXPECT_EQ(read_text(t.path / "args.txt"), "-e|set encoding iso_8859_1|-|");
    EXPECT_EQ(read_text(t.path / "input.txt"), " set timestamp\n set timefmt '%s'\n  set time\n set time \n plot 'a b' \n");
    EXPECT_FALSE(fs::exists(t.path / "pwned"));
}

// The studio's --open hands the browser a file that redirects to the URL
// with its token: only its owner may read it.
TEST(PrivateTempFile, HasMode0600AndTheContent) {
    temp_dir d;
    const std::string old = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", d.path.c_str(), 1);
    const std::string p = write_private_temp_file("<meta http-equiv=\"refresh\" content=\"0; url=x\">", ".html");
    if (old.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", old.c_str(), 1);
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(fs::path(p).parent_path(), d.path);
    EXPECT_TRUE(p.ends_with(".html")) << p;
    struct stat st {};
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(read_bytes(p), "<meta http-equiv=\"refresh\" content=\"0; url=x\">");
}
