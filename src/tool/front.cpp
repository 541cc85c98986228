/*
 * Writes the programs' messages to standard error and settles their last checks. The error,
 * warning and note functions share one helper and differ in the word after the program name.
 * output_dir_refusal returns its reason as text for the caller to report, while checked_exit
 * reports a failed standard output itself.
 */
#include "tool/front.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/platform.h"
#include "report/console.h"
#include "tool/exit_status.h"

namespace {

void line(std::string_view program, std::string_view kind, std::string_view text) {
    std::fflush(stdout);
    std::string s;
    // The 3 covers the colon, the blank and the newline.
    s.reserve(program.size() + kind.size() + text.size() + 3);
    s.append(program).append(": ").append(kind).append(text).push_back('\n');
    std::fwrite(s.data(), 1, s.size(), stderr);
}

}  // namespace

int fail_line(std::string_view program, std::string_view what, int status) {
    line(program, "error: ", what);
    return status;
}

void warning_line(std::string_view program, std::string_view what) { line(program, "warning: ", what); }

void note_line(std::string_view program, std::string_view text) { line(program, "", text); }

std::string output_dir_refusal() {
    std::error_code ec;
    // With the error_code overload a failing lookup gives false instead of an exception, and so
    // ends in the refusal.
    if (std::filesystem::is_directory(native_path("output"), ec)) return {};
    return "./output/ is not a folder of the working directory, where every output goes: create it (mkdir output),"
           " or prepare a whole working directory with scripts/init-workdir DIR";
}

int checked_exit(std::string_view program, int status) {
    // Statuses 1 and 2 already tell of a failure and pass through unchanged.
    if ((status == exit_clean || status == exit_unclean) && !standard_output_ok())
        return fail_line(program, "standard output: cannot write", exit_failed);
    return status;
}
