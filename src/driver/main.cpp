// queima: internal ballistics of a small solid-propellant rocket motor, for
// the case file given, or without one for the case named by ./empuxo.in.
// --strict refuses a case whose values cannot be simulated; --solver and
// --condensed put their setting over the case's (the default solver is the
// bracketed one); --durable syncs each output to the disk.
#include <string>
#include <vector>

#include "driver/run.h"
#include "platform/platform.h"
#include "tool/case_load.h"
#include "tool/command_line.h"
#include "tool/exit_status.h"
#include "tool/front.h"

namespace {

const char* const program = "queima";

int run_main(int argc, char** argv) {
    console_begin();
    CLI::App app;
    setup_command_line(app, program,
                       "queima: internal ballistics of a solid-propellant rocket motor. Runs the case file\n"
                       "CASE_FILE, or without it the case named by ./empuxo.in, and writes every output\n"
                       "into ./output/.");
    run_options opt;
    std::string solver, condensed;
    app.add_option("CASE_FILE", opt.case_path, "the case file to run (default: the one ./empuxo.in names)");
    add_switch(app, "--strict", opt.overrides.strict,
               "refuse, before running, a case whose values cannot be simulated or that holds an unknown setting (as +strict)");
    app.add_option("--solver", solver, "how each step's pressure is solved (over +solver; default bracketed)")
        ->type_name("relaxed|bracketed");
    app.add_option("--condensed", condensed, "the condensed products (over +condensed)")->type_name("inert|flowing");
    if (const int status = parse_command_line(app, program, program_arguments(argc, argv)); status >= 0) return status;
    if (!solver.empty() || app.count("--solver") > 0) {
        solver_kind s{};
        if (!solver_of_name(solver, s))
            return fail_line(program, bad_value("--solver", solver, "the solver is relaxed or bracketed"), exit_usage);
        opt.overrides.solver = s;
    }
    if (!condensed.empty() || app.count("--condensed") > 0) {
        condensed_mode m{};
        if (!condensed_of_name(condensed, m))
            return fail_line(program, bad_value("--condensed", condensed, "the condensed products are inert or flowing"), exit_usage);
        opt.overrides.condensed = m;
    }
    return run(opt);
}

}  // namespace

int main(int argc, char** argv) { return run_main(argc, argv); }
