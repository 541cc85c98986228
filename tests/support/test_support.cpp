#include "support/test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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
#ifdef _WIN32
    // The program's output files and console end their lines with CR LF
    // here; the tests compare the text, read with LF.
    return without_cr_lf(ss.str());
#else
    return ss.str();
#endif
}

std::string without_cr_lf(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out.push_back(text[i]);
    return out;
}

std::string read_bytes(const fs::path& p) {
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

#ifdef _WIN32
temp_dir::temp_dir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path p = fs::temp_directory_path() / ("queima-test-" + std::to_string(rd()));
        if (fs::create_directory(p)) {
            path = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}
#else
temp_dir::temp_dir() {
    std::string tmpl = (fs::temp_directory_path() / "queima-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path = tmpl;
}
#endif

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

#ifdef _WIN32
// The system's gnuplot is not looked for on Windows: the tests that draw real
// charts run on Linux.
bool have_gnuplot() { return false; }

namespace {

std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t ch : arg) {
        if (ch == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(ch == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(ch);
    }
    out.append(2 * backslashes, L'\\');
    out.push_back(L'"');
    return out;
}

}  // namespace

run_result run_program(const std::string& exe, const fs::path& cwd, const std::vector<std::string>& args) {
    temp_dir capture;
    const fs::path out_path = capture.path / "stdout";
    const fs::path err_path = capture.path / "stderr";
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof sa;
    sa.bInheritHandle = TRUE;
    auto create = [&](const fs::path& p) {
        return CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE out = create(out_path), err = create(err_path);
    HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot capture output");

    // The program's strings are ISO-8859-1: each byte is the character of its code.
    auto widened = [](const std::string& s) {
        std::wstring w;
        for (const char ch : s) w.push_back(static_cast<wchar_t>(static_cast<unsigned char>(ch)));
        return w;
    };
    const std::wstring program = widened(exe);
    std::wstring cmd = quoted(program);
    for (const auto& a : args) cmd += L" " + quoted(widened(a));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        cwd.wstring().c_str(), &si, &pi);
    CloseHandle(out);
    CloseHandle(err);
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    run_result r;
    if (started) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        r.status = static_cast<int>(code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    r.out = read_text(out_path);
    r.err = read_text(err_path);
    return r;
}

run_result run_program_with_stdout(const std::string&, const fs::path&, const std::vector<std::string>&, const std::string&) {
    throw std::runtime_error("run_program_with_stdout: Linux only");
}
#else
bool have_gnuplot() { return std::system("command -v gnuplot >/dev/null 2>&1") == 0; }

run_result run_program(const std::string& exe, const fs::path& cwd, const std::vector<std::string>& args) {
    temp_dir capture;
    return run_program_with_stdout(exe, cwd, args, (capture.path / "stdout").string());
}

run_result run_program_with_stdout(const std::string& exe, const fs::path& cwd, const std::vector<std::string>& args,
                                   const std::string& out_file) {
    temp_dir capture;
    const fs::path out_path = out_file;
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
    if (fs::is_regular_file(out_path)) r.out = read_text(out_path);
    r.err = read_text(err_path);
    return r;
}
#endif

run_result run_queima(const fs::path& cwd) { return run_program(QUEIMA_EXE, cwd); }
