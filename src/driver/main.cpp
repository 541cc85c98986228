// queima: internal ballistics of a small solid-propellant rocket motor, for
// the case named by ./empuxo.in. Command-line arguments are ignored.
#include "driver/run.h"
#include "platform/platform.h"

int main() {
    console_begin();
    return run(run_options{});
}
