// Systems without the HTTP server: the report mode only.
#include "studio/serve.h"

#include <cstdio>

int serve(const serve_options&) {
    std::fputs("queima-studio: the live studio is a Linux program; here it writes reports only:\n"
               "    queima-studio --report casos/CASE.txt\n",
               stderr);
    return 2;
}
