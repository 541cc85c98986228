// The platform edge: starting the plotting program without a shell, and
// removing the temporary text files of ./temp/.
#pragma once

#include <string>

// The plotting program, relative to the working directory.
inline constexpr const char* plotter_path = "./gnuplot/gnuplot";

// Runs ./gnuplot/gnuplot with `script` as its one argument, inheriting the
// standard streams and the working directory, and waits for it. Returns its
// exit status, -1 when it cannot be started.
int run_command(const std::string& script);

// Removes the regular files directly inside ./temp/ whose names end in ".txt".
void delete_temp_text_files();
