// The platform edge: starting the plotting program without a shell, removing
// the temporary text files of ./temp/, opening files by the program's
// ISO-8859-1 names, the names a system refuses, and the console.
//
// The program's strings are ISO-8859-1 bytes. On Linux a file name is those
// bytes as they are; on Windows each byte is taken as the character of the
// same code (U+0000 to U+00FF) and the name is handed to the system in UTF-16,
// never through the ANSI code page.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The plotting program, relative to the working directory.
#ifdef _WIN32
inline constexpr const char* plotter_path = ".\\gnuplot\\gnuplot.exe";
#else
inline constexpr const char* plotter_path = "./gnuplot/gnuplot";
#endif

// Runs the plotting program with `script` as its one argument, inheriting the
// standard streams and the working directory, and waits for it. Returns its
// exit status, -1 when it cannot be started.
int run_command(const std::string& script);

// Removes the regular files (and symbolic links) directly inside ./temp/ whose
// names end in ".txt".
void delete_temp_text_files();

// Why a title's stem cannot name files on this system, or an empty string.
// Linux refuses nothing here ('/' and NUL are refused by the reader on every
// system). Windows refuses \ : * ? " < > | and control characters, a stem
// ending in a dot or a blank, and the device names CON, PRN, AUX, NUL,
// COM1-COM9, LPT1-LPT9 with or without an extension.
std::string title_refusal(std::string_view stem);

// fopen by an ISO-8859-1 name; `mode` as for fopen ("rb", "wb").
std::FILE* open_file(const std::string& path, const char* mode);

// Creates or replaces an output file for writing. Its lines end with the
// system's line ending: the program writes '\n', which Windows stores as CR LF.
std::FILE* open_output_file(const std::string& path);

// The text an output file was written with, from the bytes it holds: on
// Windows each stored CR LF is the '\n' the program wrote; elsewhere the
// bytes are the text.
std::string text_of_output_file(std::string stored);

// The ISO-8859-1 name as a std::filesystem path.
std::filesystem::path native_path(const std::string& path);

// Creates a new output file (as open_output_file) under a fresh name beside
// `path`, "PATH.~HOST-PID-N.tmp" (HOST: this machine's name in letters,
// digits and '-'; PID: this process; N: a count), with the mode of a
// normally created file. On success `tmp` holds its name; on failure returns
// null with errno set.
std::FILE* create_temp_beside(const std::string& path, std::string& tmp);

// The machine's name as it appears in temporary names.
std::string host_name_for_files();
// `raw` cut to letters, digits and '-', at most 40 of them ("host" when none is left).
std::string file_name_host(std::string_view raw);
// The process id in a temporary name of create_temp_beside made on `host`,
// or 0 when `name` is no such name.
long temp_name_writer(const std::string& name, const std::string& host);
long own_process_id();
// Whether the process `pid` runs (also when it belongs to another user).
bool process_runs(long pid);
// Removes the temporaries of create_temp_beside made on this machine in
// `folder` whose process no longer runs: what a killed writer left. Never
// those of a process that runs.
void remove_stale_temporaries(const std::string& folder);

// Writes out the stdio buffer of `f` and has the system put the file's bytes
// on the disk; false with errno set.
bool sync_output_file(std::FILE* f);
// Has the system put the folder's entries (a rename into it) on the disk.
// Windows has no such call for a folder; replace_file writes through there.
bool sync_folder(const std::string& folder);

// Moves `from` onto `to`, replacing it in one step. Returns an empty string, or why not.
std::string replace_file(const std::string& from, const std::string& to);

// Why the input file at `path` is refused before it is opened, or "" to read
// it: not a regular file once links are followed (a folder, a FIFO, a
// device, a socket), or, with `inside_only`, a link (a symbolic link, or on
// Windows any reparse point: a junction too) that leads outside the working
// folder. A path that names nothing is not refused here: opening it says so.
std::string input_file_refusal(const std::string& path, bool inside_only);

// Whether the two ISO-8859-1 paths name one existing file.
bool same_file(const std::string& a, const std::string& b);

// The program's arguments (without the program name) as ISO-8859-1 bytes. On
// Windows they are read from the UTF-16 command line; a character beyond
// U+00FF becomes '?'.
std::vector<std::string> program_arguments(int argc, char** argv);

// Sets the console up for the program's ISO-8859-1 texts for the rest of the
// run: on Windows, output code page 1252, the old one restored at exit.
void console_begin();

// One argument of a Windows command line, quoted so that CommandLineToArgvW
// (and the C runtime's own parsing) reads it back unchanged: left as it is
// when it holds no blank, tab, newline or '"', otherwise in double quotes
// with each '"' as \" and the backslashes before a quote or the end doubled.
std::string quote_argument(std::string_view arg);

#ifndef _WIN32
// What the live studio's server (Linux only) needs of the system.

// Blocks SIGINT and SIGTERM in the calling thread and in the threads it
// starts afterwards; wait_for_stop_signal then waits until one arrives
// (Ctrl-C), so that the server can be stopped cleanly.
void block_stop_signals();
void wait_for_stop_signal();
// As wait_for_stop_signal, for at most `seconds`: whether one arrived.
bool wait_for_stop_signal_for(double seconds);
// A new file of mode 0600 in the temporary directory (TMPDIR or /tmp),
// named queima-XXXXXX + `suffix`, holding `content`; its path, or empty.
std::string write_private_temp_file(std::string_view content, const std::string& suffix);
// Starts xdg-open on `path`, without a shell and without waiting for it;
// false when it cannot be started.
bool open_with_desktop(const std::string& path);
#endif

#ifdef _WIN32
// What the plotter launcher (gnuplot\gnuplot.exe) needs of Windows. Its
// strings are UTF-8, turned into UTF-16 at each call.

// The UTF-8 arguments of the running program, from its UTF-16 command line
// (without the program name).
std::vector<std::string> utf8_arguments();
// The full path of the running program's own file.
std::string own_program_path();
// The value of an environment variable, empty when it is not set.
std::string environment_value(const char* name);
// Whether `path` names an existing file that is not a folder.
bool is_plain_file(const std::string& path);
// Whether the two UTF-8 paths name one existing file.
bool same_utf8_named_file(const std::string& a, const std::string& b);
// The whole file at a UTF-8 path; false (errno set) when it cannot be read.
bool read_utf8_named_file(const std::string& path, std::string& out);
// Text of a file the user wrote: kept when it is valid UTF-8 (a leading byte
// order mark dropped), otherwise read in the ANSI code page; returned as UTF-8.
std::string user_text_as_utf8(std::string_view bytes);
// Starts `program` with `args` (each quoted by quote_argument), its standard
// input fed with `input` through a pipe and its other standard streams
// inherited, and waits for it. Returns its exit code, or -1 with `error`
// saying why it could not be started.
int run_with_input(const std::string& program, const std::vector<std::string>& args, std::string_view input,
                   std::string& error);
#endif
