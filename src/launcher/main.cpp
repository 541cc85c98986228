// gnuplot\gnuplot.exe in a Windows working directory: the launcher that
// queima starts for each chart script, the twin of scripts/gnuplot-launcher.
// It finds the user's gnuplot (the path in gnuplot-caminho.txt beside it,
// else gnuplot.exe on PATH, else the usual installation folders), reads the
// script given as its one argument, adapts it for gnuplot 5.4 and runs gnuplot
// with the script on its standard input. No command interpreter is involved.
#include <cstdio>
#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "platform/platform.h"

int main() {
    const std::vector<std::string> args = utf8_arguments();
    if (args.size() != 1) {
        std::fputs("usage: gnuplot\\gnuplot.exe SCRIPT\n", stderr);
        return 2;
    }
    std::string script;
    if (!read_utf8_named_file(args[0], script)) {
        std::fprintf(stderr, "%s: cannot read the gnuplot script\n", args[0].c_str());
        return 1;
    }

    const std::string self = own_program_path();
    const std::string setting_path = joined(folder_of(self), setting_file_name);
    std::string setting_text;
    std::string configured;
    if (read_utf8_named_file(setting_path, setting_text)) configured = configured_path(user_text_as_utf8(setting_text));

    const std::string local_programs = environment_value("LOCALAPPDATA");
    const std::vector<std::string> roots = {
        environment_value("ProgramFiles"), environment_value("ProgramW6432"), environment_value("ProgramFiles(x86)"),
        local_programs.empty() ? std::string() : joined(local_programs, "Programs"), environment_value("SystemDrive")};
    std::string found;
    for (const auto& candidate : plotter_candidates(configured, environment_value("PATH"), roots)) {
        // This launcher is itself a gnuplot.exe: never start it again.
        if (is_plain_file(candidate) && !same_utf8_named_file(candidate, self)) {
            found = candidate;
            break;
        }
    }
    if (found.empty()) {
        if (!configured.empty())
            std::fprintf(stderr, "gnuplot: %s names '%s', where there is no gnuplot.exe\n", setting_path.c_str(),
                         configured.c_str());
        else
            std::fprintf(stderr,
                         "gnuplot: not found on PATH nor in the usual folders; write the path of gnuplot.exe in %s\n",
                         setting_path.c_str());
        return 127;
    }

    std::string error;
    const int rc = run_with_input(found, plotter_arguments(), adapted_script(script), error);
    if (rc == -1 && !error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 127;
    }
    return rc;
}
