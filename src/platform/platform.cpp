// The platform edge. The plotting program is started directly, without a
// shell or command interpreter in between, so no character of a script path
// (blanks, quotes, ';', '$(...)', '&', '%') is ever interpreted: the path
// arrives as one argument.
//
// One unit for both systems: the parts that differ are in the Linux and the
// Windows sections below; what both share comes first.
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// One line on standard error, in the manner of a command interpreter that
// could not start the program; said once, not again for each chart of the
// run while the reason stays the same.
void report_not_started(bool missing, const std::string& reason) {
    static std::string last_said;
    const std::string line = missing ? std::string(plotter_path) + ": not found; charts are not drawn\n"
                                     : std::string(plotter_path) + ": cannot be run: " + reason + "; charts are not drawn\n";
    if (line == last_said) return;
    last_said = line;
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

// Whether a file name ends in ".txt": on Windows in any case of the letters,
// as its file names (and "del *.txt") match them; elsewhere exactly.
bool ends_in_txt(const fs::path& name) {
    static const fs::path::string_type suffix = fs::path(".txt").native();
    const fs::path::string_type& n = name.native();
    if (n.size() < suffix.size()) return false;
    const std::size_t at = n.size() - suffix.size();
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        auto c = n[at + i];
#ifdef _WIN32
        if (c >= 'A' && c <= 'Z') c = static_cast<decltype(c)>(c - 'A' + 'a');
#endif
        if (c != suffix[i]) return false;
    }
    return true;
}

}  // namespace

std::string file_name_host(std::string_view raw) {
    std::string host;
    for (const char ch : raw) {
        const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-';
        if (keep && host.size() < 40) host.push_back(ch);
    }
    return host.empty() ? "host" : host;
}

void delete_temp_text_files() {
    std::error_code ec;
    fs::directory_iterator it(fs::path("./temp"), ec);
    if (ec) return;   // no ./temp/: nothing to delete

    // Names first, removals after, so the listing is not read while it changes.
    std::vector<fs::path> doomed;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        if (!ends_in_txt(it->path().filename())) continue;
        // A symbolic link is removed itself; its target is never followed.
        const fs::file_status st = it->symlink_status(ec);
        if (ec) continue;
        if (fs::is_regular_file(st) || fs::is_symlink(st)) doomed.push_back(it->path());
    }
    for (const auto& path : doomed) fs::remove(path, ec);
}

// The temporary name of an output being written: "PATH.~HOST-PID-N.tmp". The
// host is the machine's name cut to letters, digits and '-' (a folder shared
// by several machines, as a cluster's sweep shards are, holds the
// temporaries of all of them), PID the writer's process and N its count of
// temporaries so far.
std::string temp_name_beside(const std::string& path, const std::string& host, long pid, unsigned long n) {
    return path + ".~" + host + "-" + std::to_string(pid) + "-" + std::to_string(n) + ".tmp";
}

namespace {

// Whether a link (or a Windows reparse point) is met on the way to `p`:
// a component of the path that is one.
bool has_link_on_the_way(const fs::path& p);

}  // namespace

std::string input_file_refusal(const std::string& path, bool inside_only) {
    std::error_code ec;
    const fs::path p = native_path(path);
    const fs::file_status link = fs::symlink_status(p, ec);
    if (ec || !fs::exists(link)) return {};
    const fs::file_status st = fs::status(p, ec);
    if (ec || !fs::exists(st)) return "a link that leads nowhere";   // a dangling link
    if (inside_only && has_link_on_the_way(p)) {
        const fs::path target = fs::canonical(p, ec);
        const fs::path here = fs::canonical(fs::current_path(ec), ec);
        if (ec) return "a link whose target cannot be resolved";
        const auto rel = target.lexically_relative(here);
        if (rel.empty() || *rel.begin() == "..") return "a link to a file outside the working folder";
    }
    switch (st.type()) {
    case fs::file_type::regular: return {};
    case fs::file_type::directory: return "a folder, not a regular file";
    case fs::file_type::fifo: return "a FIFO, not a regular file";
    case fs::file_type::block:
    case fs::file_type::character: return "a device, not a regular file";
    case fs::file_type::socket: return "a socket, not a regular file";
    default: return "not a regular file";
    }
}

long temp_name_writer(const std::string& name, const std::string& host) {
    const std::string tail = ".tmp";
    if (name.size() < tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0) return 0;
    const std::size_t mark = name.rfind(".~");
    if (mark == std::string::npos) return 0;
    const std::string mid = name.substr(mark + 2, name.size() - tail.size() - mark - 2);   // HOST-PID-N
    const std::size_t last = mid.rfind('-');
    if (last == std::string::npos || last == 0) return 0;
    const std::size_t before = mid.rfind('-', last - 1);
    if (before == std::string::npos) return 0;
    const std::string pid_text = mid.substr(before + 1, last - before - 1);
    const std::string n_text = mid.substr(last + 1);
    const auto digits = [](const std::string& t) {
        return !t.empty() && t.size() <= 18 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(pid_text) || !digits(n_text) || mid.substr(0, before) != host) return 0;
    return std::stol(pid_text);
}

void remove_stale_temporaries(const std::string& folder) {
    std::error_code ec;
    fs::directory_iterator it(native_path(folder.empty() ? "." : folder), ec);
    if (ec) return;
    const std::string host = host_name_for_files();
    std::vector<fs::path> doomed;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        // The part of the name that matters is ASCII: each wide character of
        // a Windows name that is not is kept as '?'.
        const fs::path file_name = it->path().filename();
        std::string name;
        for (const auto ch : file_name.native())
            name.push_back(static_cast<unsigned>(ch) < 0x80 ? static_cast<char>(ch) : '?');
        const long pid = temp_name_writer(name, host);
        if (pid <= 0 || pid == own_process_id() || process_runs(pid)) continue;
        const fs::file_status st = it->symlink_status(ec);
        if (!ec && fs::is_regular_file(st)) doomed.push_back(it->path());
    }
    for (const auto& path : doomed) fs::remove(path, ec);
}

std::string quote_argument(std::string_view arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(arg);
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char ch : arg) {
        if (ch == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows: then each is doubled
        // and the quote itself escaped.
        out.append(ch == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out.push_back(ch);
    }
    // The closing quote follows: the trailing backslashes are doubled.
    out.append(2 * backslashes, '\\');
    out.push_back('"');
    return out;
}

#ifndef _WIN32
// ---------------------------------------------------------------- Linux ----

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>

#include <atomic>

#include <thread>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int run_command(const std::string& script) {
    // Our buffered console lines must come out before the child's own.
    std::fflush(stdout);
    std::fflush(stderr);

    // Checked here because a failed exec inside the child is not reliably
    // reported back by every posix_spawn.
    if (access(plotter_path, X_OK) != 0) {
        report_not_started(errno == ENOENT, std::strerror(errno));
        return -1;
    }

    char* argv[] = {const_cast<char*>(plotter_path), const_cast<char*>(script.c_str()), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, plotter_path, nullptr, nullptr, argv, environ);
    if (rc == ENOEXEC) {
        // An executable file of no known format (a script without "#!"): a
        // shell runs it as a shell script, so it is given to /bin/sh as its
        // script file, the script path still one argument of its own.
        char sh[] = "sh";
        char* sh_argv[] = {sh, const_cast<char*>(plotter_path), const_cast<char*>(script.c_str()), nullptr};
        rc = posix_spawn(&pid, "/bin/sh", nullptr, nullptr, sh_argv, environ);
    }
    if (rc != 0) {
        report_not_started(rc == ENOENT, std::strerror(rc));
        return -1;
    }

    int wstatus = 0;
    for (;;) {
        if (waitpid(pid, &wstatus, 0) == pid) break;
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
    // Ended by a signal: reported as a shell would, 128 + signal number.
    if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
    return -1;
}

std::string title_refusal(std::string_view) { return {}; }

std::FILE* open_file(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

std::FILE* open_output_file(const std::string& path) { return std::fopen(path.c_str(), "wb"); }

std::string text_of_output_file(std::string stored) { return stored; }

fs::path native_path(const std::string& path) { return fs::path(path); }

std::string host_name_for_files() {
    static const std::string host = [] {
        char buf[256] = {};
        if (::gethostname(buf, sizeof buf - 1) != 0) return std::string("host");
        return file_name_host(buf);
    }();
    return host;
}

long own_process_id() { return static_cast<long>(::getpid()); }

bool process_runs(long pid) {
    if (pid <= 0) return true;   // not a process of ours to judge: kept
    // Signal 0 tests for the process without touching it; EPERM means that it
    // runs under another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

std::FILE* create_temp_beside(const std::string& path, std::string& tmp) {
    static std::atomic<unsigned long> count{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temp_name_beside(path, host_name_for_files(), own_process_id(), count++);
        // The mode of a normally created file (0666 less the umask).
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        std::FILE* f = ::fdopen(fd, "wb");
        if (f == nullptr) {
            const int err = errno;
            ::close(fd);
            ::unlink(name.c_str());
            errno = err;
            return nullptr;
        }
        tmp = name;
        return f;
    }
    errno = EEXIST;
    return nullptr;
}

namespace {

bool has_link_on_the_way(const fs::path& p) {
    std::error_code ec;
    fs::path at = p.is_absolute() ? p.root_path() : fs::path();
    for (const fs::path& part : p.relative_path()) {
        at /= part;
        if (fs::is_symlink(fs::symlink_status(at, ec))) return true;
    }
    return false;
}

}  // namespace

bool sync_output_file(std::FILE* f) {
    if (std::fflush(f) != 0) return false;
    while (::fsync(::fileno(f)) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool sync_folder(const std::string& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int rc = 0;
    while ((rc = ::fsync(fd)) != 0 && errno == EINTR) {
    }
    const int err = errno;
    ::close(fd);
    errno = err;
    return rc == 0;
}

std::string replace_file(const std::string& from, const std::string& to) {
    // rename(2) replaces `to` in one step: a reader sees the old file or the new one.
    if (::rename(from.c_str(), to.c_str()) != 0) return std::strerror(errno);
    return {};
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(native_path(a), native_path(b), ec) && !ec;
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

void console_begin() {}

void block_stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void wait_for_stop_signal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
}

bool wait_for_stop_signal_for(double seconds) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    timespec limit;
    limit.tv_sec = static_cast<time_t>(seconds);
    limit.tv_nsec = static_cast<long>((seconds - static_cast<double>(limit.tv_sec)) * 1e9);
    return ::sigtimedwait(&set, nullptr, &limit) > 0;
}

std::string write_private_temp_file(std::string_view content, const std::string& suffix) {
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/queima-XXXXXX" + suffix;
    // mkstemps creates the file with mode 0600, readable by its owner only.
    const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return {};
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(name.c_str());
            return {};
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        ::unlink(name.c_str());
        return {};
    }
    return name;
}

bool open_with_desktop(const std::string& path) {
    char opener[] = "xdg-open";
    char* argv[] = {opener, const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) != 0) return false;
    // Not waited for here: the opener may run as long as the browser; a
    // thread reaps it.
    std::thread([pid] {
        int st = 0;
        while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

#else
// -------------------------------------------------------------- Windows ----

#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <atomic>

namespace {

// Each ISO-8859-1 byte is the character of the same code.
std::wstring widen_latin1(std::string_view s) {
    std::wstring w(s.size(), L'\0');
    for (std::size_t i = 0; i < s.size(); ++i) w[i] = static_cast<wchar_t>(static_cast<unsigned char>(s[i]));
    return w;
}

std::string narrow_latin1(std::wstring_view w) {
    std::string s(w.size(), '\0');
    for (std::size_t i = 0; i < w.size(); ++i) s[i] = w[i] <= 0xFF ? static_cast<char>(w[i]) : '?';
    return s;
}

std::wstring widen_utf8(std::string_view s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string narrow_utf8(std::wstring_view w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::string windows_error_text(DWORD code) {
    return "Windows error " + std::to_string(static_cast<unsigned long>(code));
}

// A standard handle of ours that a child may inherit (null when there is none).
HANDLE inheritable_std_handle(DWORD which) {
    HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
    SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return h;
}

// Starts `program` with the command line `cmd`, standard input `in` and the
// other two streams inherited, and waits for it. Returns its exit code, or -1
// with the error of CreateProcessW in `err`.
int start_and_wait(const std::wstring& program, std::wstring cmd, HANDLE in, HANDLE feed, std::string_view input,
                   DWORD& err) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = inheritable_std_handle(STD_OUTPUT_HANDLE);
    si.hStdError = inheritable_std_handle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        err = GetLastError();
        return -1;
    }
    CloseHandle(pi.hThread);
    if (feed != nullptr) {
        // The child's end is its own now; a child that stops reading early
        // breaks the pipe, which only ends the feeding.
        CloseHandle(in);
        std::size_t done = 0;
        while (done < input.size()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(input.size() - done, 1u << 16));
            DWORD put = 0;
            if (!WriteFile(feed, input.data() + done, chunk, &put, nullptr)) break;
            done += put;
        }
        CloseHandle(feed);
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    const BOOL got = GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    return got ? static_cast<int>(code) : -1;
}

bool same_wide_named_file(const std::wstring& a, const std::wstring& b) {
    auto info = [](const std::wstring& p, BY_HANDLE_FILE_INFORMATION& i) {
        HANDLE h = CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        const BOOL ok = GetFileInformationByHandle(h, &i);
        CloseHandle(h);
        return ok != 0;
    };
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    if (!info(a, ia) || !info(b, ib)) return false;
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
}

std::vector<std::wstring> wide_arguments() {
    std::vector<std::wstring> args;
    int n = 0;
    LPWSTR* v = CommandLineToArgvW(GetCommandLineW(), &n);
    if (v == nullptr) return args;
    for (int i = 1; i < n; ++i) args.emplace_back(v[i]);
    LocalFree(v);
    return args;
}

UINT saved_output_cp = 0;

void restore_output_cp() {
    // Text still buffered must be shown in the code page it was written for.
    std::fflush(stdout);
    std::fflush(stderr);
    SetConsoleOutputCP(saved_output_cp);
}

}  // namespace

int run_command(const std::string& script) {
    // Our buffered console lines must come out before the child's own.
    std::fflush(stdout);
    std::fflush(stderr);

    const std::wstring program = widen_latin1(plotter_path);
    const DWORD attr = GetFileAttributesW(program.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = GetLastError();
        report_not_started(e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND, windows_error_text(e));
        return -1;
    }
    std::wstring cmd = widen_latin1(quote_argument(plotter_path)) + L" " + widen_latin1(quote_argument(script));
    DWORD err = 0;
    const int rc =
        start_and_wait(program, std::move(cmd), inheritable_std_handle(STD_INPUT_HANDLE), nullptr, {}, err);
    if (rc == -1 && err != 0) {
        report_not_started(err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND, windows_error_text(err));
    }
    return rc;
}

std::string title_refusal(std::string_view stem) {
    for (const char ch : stem) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20) return "the title must not contain a control character on Windows";
        if (std::strchr("\\:*?\"<>|", ch) != nullptr)
            return std::string("the title must not contain '") + ch + "' on Windows";
    }
    // A name may not end in a dot or a blank, but the stem never ends a name:
    // every output file adds its suffix ("fim." gives "fim..txt").

    // A device name stands for the device whatever extension follows it, and
    // blanks before the extension do not count.
    std::string_view base = stem.substr(0, stem.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    std::string upper(base);
    for (char& ch : upper)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    bool device = upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL";
    if (upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0))
        device = device || (upper[3] >= '1' && upper[3] <= '9');
    if (device) return "the title must not be the device name '" + std::string(base) + "' on Windows";
    return {};
}

std::FILE* open_file(const std::string& path, const char* mode) {
    return _wfopen(widen_latin1(path).c_str(), widen_latin1(mode).c_str());
}

// Text mode: the C runtime writes each '\n' as CR LF.
std::FILE* open_output_file(const std::string& path) { return _wfopen(widen_latin1(path).c_str(), L"w"); }

std::string text_of_output_file(std::string stored) {
    std::string text;
    text.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i)
        if (!(stored[i] == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n')) text.push_back(stored[i]);
    return text;
}

fs::path native_path(const std::string& path) { return fs::path(widen_latin1(path)); }

std::string host_name_for_files() {
    static const std::string host = [] {
        char buf[MAX_COMPUTERNAME_LENGTH + 1] = {};
        DWORD n = sizeof buf;
        if (!GetComputerNameA(buf, &n)) return std::string("host");
        return file_name_host(buf);
    }();
    return host;
}

long own_process_id() { return static_cast<long>(GetCurrentProcessId()); }

bool process_runs(long pid) {
    if (pid <= 0) return true;
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (h == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;   // denied: it runs
    DWORD code = 0;
    const bool runs = !GetExitCodeProcess(h, &code) || code == STILL_ACTIVE;
    CloseHandle(h);
    return runs;
}

std::FILE* create_temp_beside(const std::string& path, std::string& tmp) {
    static std::atomic<unsigned long> count{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temp_name_beside(path, host_name_for_files(), own_process_id(), count++);
        const int fd = _wopen(widen_latin1(name).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_TEXT | _O_NOINHERIT,
                              _S_IREAD | _S_IWRITE);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        std::FILE* f = _fdopen(fd, "w");
        if (f == nullptr) {
            const int err = errno;
            _close(fd);
            _wunlink(widen_latin1(name).c_str());
            errno = err;
            return nullptr;
        }
        tmp = name;
        return f;
    }
    errno = EEXIST;
    return nullptr;
}

namespace {

// A reparse point is a symbolic link, a junction or a mount point: each leads
// elsewhere, and std::filesystem does not call every kind a link.
bool has_link_on_the_way(const fs::path& p) {
    fs::path at = p.is_absolute() ? p.root_path() : fs::path();
    for (const fs::path& part : p.relative_path()) {
        at /= part;
        const DWORD a = GetFileAttributesW(at.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
    }
    return false;
}

}  // namespace

bool sync_output_file(std::FILE* f) {
    if (std::fflush(f) != 0) return false;
    return _commit(_fileno(f)) == 0;
}

// A folder cannot be opened for flushing on Windows; the replacing move is
// written through instead (replace_file under durable writes).
bool sync_folder(const std::string&) { return true; }

std::string replace_file(const std::string& from, const std::string& to) {
    // MoveFileExW with MOVEFILE_REPLACE_EXISTING replaces `to` in one step
    // (std::rename refuses an existing target on Windows).
    if (!MoveFileExW(widen_latin1(from).c_str(), widen_latin1(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return windows_error_text(GetLastError());
    return {};
}

bool same_file(const std::string& a, const std::string& b) {
    return same_wide_named_file(widen_latin1(a), widen_latin1(b));
}

std::vector<std::string> program_arguments(int, char**) {
    std::vector<std::string> args;
    for (const auto& w : wide_arguments()) args.push_back(narrow_latin1(w));
    return args;
}

void console_begin() {
    const UINT cp = GetConsoleOutputCP();
    if (cp == 0 || cp == 1252) return;   // no console, or already right
    if (SetConsoleOutputCP(1252)) {
        saved_output_cp = cp;
        std::atexit(restore_output_cp);
    }
}

std::vector<std::string> utf8_arguments() {
    std::vector<std::string> args;
    for (const auto& w : wide_arguments()) args.push_back(narrow_utf8(w));
    return args;
}

std::string own_program_path() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);
    }
    return narrow_utf8(buf);
}

std::string environment_value(const char* name) {
    const std::wstring wname = widen_utf8(name);
    const DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    if (n == 0) return {};
    std::wstring buf(n, L'\0');
    const DWORD got = GetEnvironmentVariableW(wname.c_str(), buf.data(), n);
    buf.resize(got < n ? got : 0);
    return narrow_utf8(buf);
}

bool is_plain_file(const std::string& path) {
    const DWORD attr = GetFileAttributesW(widen_utf8(path).c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool same_utf8_named_file(const std::string& a, const std::string& b) {
    return same_wide_named_file(widen_utf8(a), widen_utf8(b));
}

bool read_utf8_named_file(const std::string& path, std::string& out) {
    std::FILE* f = _wfopen(widen_utf8(path).c_str(), L"rb");
    if (f == nullptr) return false;
    out.clear();
    char buf[65536];
    std::size_t got = 0;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, got);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

std::string user_text_as_utf8(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (bytes.empty()) return {};
    const int n = static_cast<int>(bytes.size());
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), n, nullptr, 0) > 0) return std::string(bytes);
    const int wn = MultiByteToWideChar(CP_ACP, 0, bytes.data(), n, nullptr, 0);
    std::wstring w(static_cast<std::size_t>(wn > 0 ? wn : 0), L'\0');
    if (wn > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), n, w.data(), wn);
    return narrow_utf8(w);
}

int run_with_input(const std::string& program, const std::vector<std::string>& args, std::string_view input,
                   std::string& error) {
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof sa;
    sa.bInheritHandle = TRUE;
    HANDLE child_end = nullptr, feed = nullptr;
    if (!CreatePipe(&child_end, &feed, &sa, 0)) {
        error = "cannot make a pipe: " + windows_error_text(GetLastError());
        return -1;
    }
    // Only the reading end goes to the child.
    SetHandleInformation(feed, HANDLE_FLAG_INHERIT, 0);

    const std::wstring wprogram = widen_utf8(program);
    std::wstring cmd = widen_utf8(quote_argument(program));
    for (const auto& a : args) cmd += L" " + widen_utf8(quote_argument(a));
    DWORD err = 0;
    const int rc = start_and_wait(wprogram, std::move(cmd), child_end, feed, input, err);
    if (rc == -1 && err != 0) {
        CloseHandle(child_end);
        CloseHandle(feed);
        error = program + ": cannot be run: " + windows_error_text(err);
    }
    return rc;
}

#endif
