// The live studio: an HTTP server on 127.0.0.1 that serves the page and runs
// the cases it sends (Linux; other systems have only the report mode).
#pragma once

#include <string>

struct serve_options {
    int port = 0;          // 0: a free port, chosen by the system
    bool open = false;     // open the page in the system's browser
};

// Serves until Ctrl-C; returns the exit status (0 after a clean stop).
int serve(const serve_options& opt);
