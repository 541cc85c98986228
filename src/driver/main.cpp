// queima: internal ballistics of a small solid-propellant rocket motor, for
// the case named by ./empuxo.in. --strict refuses a case whose values cannot
// be simulated and ends an unhealthy run with status 3; --durable syncs each
// output to the disk; any other argument is ignored with a warning.
#include <cstdio>
#include <string>
#include <vector>

#include "driver/run.h"
#include "platform/platform.h"
#include "report/output_file.h"

int main(int argc, char** argv) {
    console_begin();
    run_options opt;
    std::vector<std::string> args = program_arguments(argc, argv);
    take_durable_option(args);
    for (const std::string& a : args) {
        if (a == "--strict") {
            opt.strict = true;
        } else {
            std::fprintf(stderr, "queima: warning: argument '%s' is ignored; the options are --strict and --durable\n", a.c_str());
        }
    }
    return run(opt);
}
