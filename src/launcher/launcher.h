// The text work of the plotter launcher (gnuplot\gnuplot.exe on Windows, the
// twin of scripts/gnuplot-launcher): where to look for the user's gnuplot and
// what it is given. Paths here are UTF-8 text; nothing touches a file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The name of the file beside the launcher that may hold gnuplot's path.
inline constexpr const char* setting_file_name = "gnuplot-caminho.txt";

// The script as gnuplot 5.4 reads it: a line that is exactly " set time"
// (before its "\n" or "\r\n") becomes " set timestamp"; 5.4 no longer takes
// that abbreviation and would draw nothing. Every other byte is kept.
std::string adapted_script(std::string_view script);

// The arguments gnuplot is started with: the scripts are ISO-8859-1 text, so
// that encoding is set first, then the script is read from standard input.
std::vector<std::string> plotter_arguments();

// The path written in the setting file: its first line that is neither blank
// nor a comment ('#' first), without outer blanks and enclosing double
// quotes; empty when there is none.
std::string configured_path(std::string_view text);

// `dir` and `name` joined by one backslash.
std::string joined(std::string_view dir, std::string_view name);

// The folder part of a path (before its last '\' or '/'), "." when none.
std::string folder_of(std::string_view path);

// The folders of a PATH value: split at ';', enclosing double quotes removed,
// empty entries left out.
std::vector<std::string> path_folders(std::string_view path_value);

// Where gnuplot.exe is looked for, in order. A configured path that ends in
// ".exe" is taken as the program itself, otherwise as its folder or the
// installation folder holding bin\ (only these when a path is configured);
// without one: gnuplot.exe in each folder of PATH, then gnuplot\bin\gnuplot.exe
// under each of the usual installation roots (empty ones skipped).
std::vector<std::string> plotter_candidates(const std::string& configured, std::string_view path_value,
                                            const std::vector<std::string>& install_roots);
