// The exit statuses of every program of the project, one meaning each.
#pragma once

// The work is done and every run behind it is clean.
inline constexpr int exit_clean = 0;
// Nothing could be computed (the case, a file or output/ is missing or bad),
// an output could not be written, or standard output failed.
inline constexpr int exit_failed = 1;
// The command line is wrong (and, for queima-sweep, a shard file is bad).
inline constexpr int exit_usage = 2;
// The work is done and every output written, with the same bytes as with
// exit_clean, but a run behind it is not clean, its case holds a value that
// strict mode refuses or an implausible one, or a chart was not drawn: the
// figures are not to be trusted as they stand (report/trust.h).
inline constexpr int exit_unclean = 3;

// The lines that close every program's --help.
inline constexpr const char* exit_status_help =
    "Exit status:\n"
    "  0  done, and every run is clean\n"
    "  1  nothing could be computed (the case, a file or output/ is missing or bad),\n"
    "     an output could not be written, or standard output failed\n"
    "  2  the command line is wrong\n"
    "  3  done and every output written, but not to be trusted: a run is not clean, the\n"
    "     case holds a value that --strict refuses or an implausible one, or a chart was\n"
    "     not drawn (the line before the result line says which)\n";
