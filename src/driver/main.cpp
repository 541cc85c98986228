// queima: internal ballistics of a small solid-propellant rocket motor, for
// the case named by ./empuxo.in. The one option, --strict, refuses a case
// whose values cannot be simulated and ends an unhealthy run with status 3;
// any other argument is ignored with a warning.
#include <cstdio>
#include <string>

#include "driver/run.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    console_begin();
    run_options opt;
    for (const std::string& a : program_arguments(argc, argv)) {
        if (a == "--strict") {
            opt.strict = true;
        } else {
            std::fprintf(stderr, "queima: warning: argument '%s' is ignored; the one option is --strict\n", a.c_str());
        }
    }
    return run(opt);
}
