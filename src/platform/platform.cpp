// The platform edge. The plotting program is started directly, without a
// shell in between, so no character of a script path (blanks, quotes, ';',
// '$(...)') is ever interpreted: the path arrives as one argument.
#include "platform/platform.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

// One line on standard error, in the manner of a command interpreter that
// could not start the program.
void report_not_started(int err) {
    if (err == ENOENT) {
        std::fprintf(stderr, "%s: not found; charts are not drawn\n", plotter_path);
    } else {
        std::fprintf(stderr, "%s: cannot be run: %s; charts are not drawn\n", plotter_path, std::strerror(err));
    }
    std::fflush(stderr);
}

bool ends_in_txt(const char* name) {
    const std::size_t n = std::strlen(name);
    return n >= 4 && std::strcmp(name + n - 4, ".txt") == 0;
}

}  // namespace

int run_command(const std::string& script) {
    // Our buffered console lines must come out before the child's own.
    std::fflush(stdout);
    std::fflush(stderr);

    // Checked here because a failed exec inside the child is not reliably
    // reported back by every posix_spawn.
    if (access(plotter_path, X_OK) != 0) {
        report_not_started(errno);
        return -1;
    }

    char* argv[] = {const_cast<char*>(plotter_path), const_cast<char*>(script.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, plotter_path, nullptr, nullptr, argv, environ);
    if (rc != 0) {
        report_not_started(rc);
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

void delete_temp_text_files() {
    DIR* d = opendir("./temp");
    if (d == nullptr) return;   // no ./temp/: nothing to delete

    // Names first, removals after, so the listing is not read while it changes.
    std::vector<std::string> doomed;
    while (const dirent* e = readdir(d)) {
        if (!ends_in_txt(e->d_name)) continue;
        const std::string path = std::string("./temp/") + e->d_name;
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) continue;
        // A symbolic link is removed itself; its target is never followed.
        if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) doomed.push_back(path);
    }
    closedir(d);

    for (const auto& path : doomed) unlink(path.c_str());
}
