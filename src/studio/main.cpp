// queima-studio: a motor designed in the browser, re-simulated as it is
// edited (Linux), and the report that opens anywhere.
//   queima-studio [--port P] [--open]   serve the page on 127.0.0.1
//   queima-studio [--strict] --report CASE
//                                       write ./output/<stem>.html and stop
//   --durable anywhere: each saved case and report synced to the disk
// Exit status: 0 done, the run clean; 1 the case could not be read or run or
// the report not written; 2 bad arguments; 3 the report is written but the
// run's health is not clean, or the case holds a value strict mode refuses.
#include <cstdio>
#include <string>
#include <vector>

#include "input/case_reader.h"
#include "input/case_warnings.h"
#include "input/strict_check.h"
#include "platform/platform.h"
#include "report/console.h"
#include "tool/front.h"
#include "report/output_file.h"
#include "report/trust.h"
#include "studio/report_html.h"
#include "studio/serve.h"
#include "studio/studio_run.h"

namespace {

int usage() {
    std::fputs("usage: queima-studio [--durable] [--port P] [--open]\n"
               "       queima-studio [--durable] [--strict] --report CASE\n"
               "Exit status of --report: 0 done, the run clean; 1 the case could not be read or run, or the\n"
               "report not written; 2 a wrong command line; 3 the report is written, but the run is not\n"
               "clean or the case holds a value that --strict refuses.\n",
               stderr);
    return 2;
}

int fail(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "queima-studio: %s\n", message.c_str());
    return 1;
}

// The batch mode: read, run to the end with the case's own max_passos, write.
// `strict` (--strict) reads the case as with +strict.
int report(const std::string& path, bool strict) {
    case_input c;
    const read_result rd = read_case_file(path, c);
    for (const std::string& w : rd.warnings) std::fprintf(stderr, "queima-studio: warning: %s\n", w.c_str());
    if (!rd.ok) return fail(rd.error);
    c.strict = c.strict || strict;
    const std::vector<std::string> errors = strict_errors(c, rd.case_text, rd.case_name);
    if (c.strict && !errors.empty()) {
        for (const std::string& e : errors) std::fprintf(stderr, "queima-studio: %s\n", e.c_str());
        return fail(std::to_string(errors.size()) + (errors.size() == 1 ? " value" : " values")
                    + " that cannot be simulated (strict mode): nothing written");
    }
    const studio_run r = run_case(c, studio_limits{}, nullptr);
    if (r.stop != run_stop::finished) return fail(r.stop_text);
    const write_result w = write_report(r);
    if (!w.ok) return fail(w.error);
    for (const health_warning& h : r.warnings) std::fprintf(stderr, "queima-studio: warning: run: %s\n", h.text.c_str());
    std::printf("%s\n", report_path(r.c).c_str());
    // As queima: a run whose health is not clean, or a case with a value
    // strict mode refuses, ends with 3.
    std::size_t implausible = rd.implausible;
    if (const std::string w = peak_pressure_warning(r.c, r.totals.p_max, rd.case_name, rd.value_lines); !w.empty()) {
        std::fprintf(stderr, "queima-studio: warning: %s\n", w.c_str());
        ++implausible;
    }
    const run_trust t = trust_of(r.warnings, errors, rd.case_name, implausible);
    std::fflush(stdout);
    for (const std::string& w : t.warnings) std::fprintf(stderr, "queima-studio: warning: %s\n", w.c_str());
    return t.trusted ? 0 : 3;
}

int run_main(int argc, char** argv) {
    console_begin();
    std::vector<std::string> args = program_arguments(argc, argv);
    take_durable_option(args);
    // --strict before --report, as queima --strict: the case read as with +strict.
    const bool strict = !args.empty() && args[0] == "--strict";
    if (strict) args.erase(args.begin());
    serve_options opt;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--report") {
            if (i + 2 != args.size()) return usage();
            return report(args[i + 1], strict);
        }
        if (strict) return usage();
        if (a == "--port" && i + 1 < args.size()) {
            const std::string& p = args[++i];
            int v = 0;
            for (const char ch : p) {
                if (ch < '0' || ch > '9' || v > 65535) return usage();
                v = v * 10 + (ch - '0');
            }
            if (p.empty() || v < 1 || v > 65535) return usage();
            opt.port = v;
        } else if (a == "--open") {
            opt.open = true;
        } else {
            return usage();
        }
    }
    return serve(opt);
}

}  // namespace

// Standard output is checked at exit, as every program of the project does.
int main(int argc, char** argv) { return checked_exit("queima-studio", run_main(argc, argv)); }
