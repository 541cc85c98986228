#include "support/test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_text(const fs::path& p, const std::string& text) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

temp_dir::temp_dir() {
    std::string tmpl = (fs::temp_directory_path() / "queima-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path = tmpl;
}

temp_dir::~temp_dir() {
    std::error_code ec;
    fs::remove_all(path, ec);
}

workdir::workdir() {
    fs::create_directory(path / "output");
    fs::create_directory(path / "temp");
}

workdir::workdir(const std::string& case_text) : workdir() {
    write_text(path / "empuxo.in", "'casos/caso.txt'\n");
    write_text(path / "casos" / "caso.txt", case_text);
}

std::string example_case_text() {
    return read_text(fs::path(QUEIMA_SOURCE_DIR) / "examples" / "motor_exemplo" / "casos" / "motor_exemplo.txt");
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string with_line(const std::string& case_text, int line, const std::string& value) {
    std::vector<std::string> lines = lines_of(case_text);
    int seen = 0;
    for (auto& l : lines) {
        if (l.find_first_not_of(" \t\r") == std::string::npos) continue;
        if (++seen == line) {
            l = value + " :: replaced";
            break;
        }
    }
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

std::string example_with(std::initializer_list<std::pair<int, std::string>> changes) {
    std::string text = example_case_text();
    for (const auto& [line, value] : changes) text = with_line(text, line, value);
    return text;
}

void write_exe(const fs::path& p, const std::string& text) {
    write_text(p, text);
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

bool have_gnuplot() { return std::system("command -v gnuplot >/dev/null 2>&1") == 0; }

run_result run_program(const std::string& exe, const fs::path& cwd, const std::vector<std::string>& args) {
    temp_dir capture;
    const fs::path out_path = capture.path / "stdout";
    const fs::path err_path = capture.path / "stderr";
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out_fd < 0 || err_fd < 0 || chdir(cwd.c_str()) != 0) _exit(127);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(exe.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    run_result r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.out = read_text(out_path);
    r.err = read_text(err_path);
    return r;
}

run_result run_queima(const fs::path& cwd) { return run_program(QUEIMA_EXE, cwd); }
