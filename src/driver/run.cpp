#include "driver/run.h"
int run(const run_options&) { return 1; }
