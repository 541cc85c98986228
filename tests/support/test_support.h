// Helpers for the tests: temporary working directories and runs of the real
// program as a child process.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// The text of a file. On Windows its CR LF line endings are read as LF (the
// program writes its lines with the system's line ending).
std::string read_text(const fs::path& p);
// The bytes of a file as they are.
std::string read_bytes(const fs::path& p);
// `text` with each CR LF read as LF.
std::string without_cr_lf(const std::string& text);
void write_text(const fs::path& p, const std::string& text);

// A fresh directory under the system temporary directory, removed on scope exit.
struct temp_dir {
    fs::path path;
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
};

// A working directory with output/ and temp/, an empuxo.in pointing to
// casos/caso.txt, and that case file holding `case_text`.
struct workdir : temp_dir {
    explicit workdir(const std::string& case_text);
    workdir();   // output/ and temp/ only
};

// The bundled example case file, as text.
std::string example_case_text();

// Replaces value line `line` (1-based, counting the 26 value lines) of a
// case text by `value` followed by a comment.
std::string with_line(const std::string& case_text, int line, const std::string& value);

// The example case with value lines replaced: {line, value} pairs.
std::string example_with(std::initializer_list<std::pair<int, std::string>> changes);

// Sets the current directory for a scope, restoring it after.
struct in_dir {
    fs::path old;
    explicit in_dir(const fs::path& p) : old(fs::current_path()) { fs::current_path(p); }
    ~in_dir() { fs::current_path(old); }
};

// Writes an executable file (a stand-in program for a test).
void write_exe(const fs::path& p, const std::string& text);

// Whether the system's gnuplot is on PATH.
bool have_gnuplot();

struct run_result {
    int status = -1;   // exit status, or -1 when it did not exit normally
    std::string out, err;
};

// Runs `exe` with `args` in `cwd`, capturing standard output and error.
run_result run_program(const std::string& exe, const fs::path& cwd, const std::vector<std::string>& args = {});

// As run_program, with standard output going to `out_path` instead (for
// example /dev/full); Linux only. Its `out` is empty.
run_result run_program_with_stdout(const std::string& exe, const fs::path& cwd, const std::vector<std::string>& args,
                                   const std::string& out_path);

// Runs the simulator in `cwd`.
run_result run_queima(const fs::path& cwd);

// Lines of a text (without their line endings).
std::vector<std::string> lines_of(const std::string& text);
