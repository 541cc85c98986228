// Every program's command line, parsed with CLI11: --help on standard output
// (closed by the exit statuses), --version, "--opt value" and "--opt=value",
// and a wrong command line reported as one line "PROGRAM: error: WHAT" (an
// unknown option with the nearest known one: "did you mean --strict?") with
// exit status 2.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "tool/exit_status.h"

// Sets up `app` for `program`: its description (the first line of --help),
// --help, --version and --durable (every output synced to the disk:
// set_durable_writes, report/output_file.h, once the line is parsed), the footer of --help (`footer`, then the exit
// statuses that the program gives, by default every one of exit_status.h).
// An option given twice takes its last value.
void setup_command_line(CLI::App& app, const char* program, const std::string& description, const std::string& footer = {},
                        const char* statuses = exit_status_help);

// Parses the program's arguments (without the program name, as
// program_arguments gives them). Returns -1 when the program goes on;
// otherwise the exit status to end with, its lines written: 0 after --help
// or --version, 2 after a wrong command line.
int parse_command_line(CLI::App& app, const char* program, const std::vector<std::string>& args);

// The same without printing: status -1 to go on; 0 with `out` the text of
// --help or --version; 2 with `error` the line of a wrong command line
// (without "PROGRAM: error: ").
struct command_line_outcome {
    int status = -1;
    std::string out;
    std::string error;
};
command_line_outcome parse_quietly(CLI::App& app, const std::vector<std::string>& args);

// Every option and positional value of a parsed command line in the order
// given: `name` the option's long name ("--time"; its short one, "-o",
// when it has no long one; a positional's own name), `value` its value
// (empty for a switch). For a program whose options apply to the argument
// before or after them.
struct given_argument {
    std::string name;
    std::string value;
    bool positional = false;
};
std::vector<given_argument> given_in_order(const CLI::App& app);

// The one line of a wrong command line (without "PROGRAM: error: "), from
// CLI11's error and what was left of the arguments.
std::string command_line_error(const CLI::App& app, const CLI::ParseError& e);

// The known option (as "--name" or "-n") nearest to `given` (its part
// before a '=') by edit distance between the names without their dashes,
// or empty when none is within one edit in three letters (at least one,
// and fewer than the letters typed) nor begins with the three or more
// letters typed.
std::string nearest_option(const CLI::App& app, std::string_view given);

// Edit distance: insertions, deletions and substitutions of one byte, and
// swaps of two neighbouring bytes, each one edit.
std::size_t edit_distance(std::string_view a, std::string_view b);

// An option without a value ("--strict"): given a value ("--strict=1") it
// is a wrong command line.
CLI::Option* add_switch(CLI::App& app, const std::string& name, bool& value, const std::string& description);

// The value of an option refused by its check: "--opt 'value': why".
std::string bad_value(std::string_view option, std::string_view value, std::string_view why);
