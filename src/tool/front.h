// The lines and steps that every program shares: a failure reported as one
// line "PROGRAM: error: WHAT", warnings, the working directory's output/
// folder, and standard output checked at exit.
#pragma once

#include <string>
#include <string_view>

// The version that every program's --version shows.
inline constexpr const char* queima_version = "1";

// "PROGRAM: error: WHAT" on standard error (standard output flushed first,
// so that the line follows what the program printed); returns `status`.
int fail_line(std::string_view program, std::string_view what, int status);

// "PROGRAM: warning: WHAT" on standard error.
void warning_line(std::string_view program, std::string_view what);

// "PROGRAM: TEXT" on standard error: a note, a detail line of a failure.
void note_line(std::string_view program, std::string_view text);

// Why ./output/ cannot take the outputs (it is not a folder in the working
// directory), with how to create it; empty when it can.
std::string output_dir_refusal();

// The exit status after the check of standard output: exit_failed, with the
// line "PROGRAM: error: standard output: cannot write" on standard error,
// when a write to standard output failed and the program ended with its
// work done (status 0 or 3); `status` otherwise.
int checked_exit(std::string_view program, int status);
