// queima-studio: a motor designed in the browser, re-simulated as it is
// edited (Linux), and the report that opens anywhere.
//   queima-studio [--port P] [--open]   serve the page on 127.0.0.1
//   queima-studio [--strict] [--solver S] [--condensed M] --report CASE
//                                       write ./output/<stem>.html and stop
//   --durable: each saved case and report synced to the disk
// Exit status: 0 done, the run clean; 1 the case could not be read or run or
// the report not written; 2 a wrong command line; 3 the report is written but
// the run's health is not clean, or the case holds a value strict mode
// refuses.
#include <cstdio>
#include <string>
#include <vector>

#include "input/case_warnings.h"
#include "platform/platform.h"
#include "report/console.h"
#include "report/output_file.h"
#include "report/trust.h"
#include "studio/report_html.h"
#include "studio/serve.h"
#include "studio/studio_run.h"
#include "tool/case_load.h"
#include "tool/command_line.h"
#include "tool/exit_status.h"
#include "tool/front.h"

namespace {

const char* const program = "queima-studio";

const char* const studio_statuses =
    "Exit status:\n"
    "  0  done\n"
    "  1  the case could not be read or run, or the report not written\n"
    "  2  the command line is wrong\n"
    "  3  the report is written, but the run is not clean or the case holds a value that --strict\n"
    "     refuses or an implausible one\n";

int fail(const std::string& message) { return fail_line(program, message, exit_failed); }

// The batch mode: read, run to the end with the case's own max_passos, write.
int report(const std::string& path, const case_overrides& o) {
    loaded_case l = load_case(program, path, o);
    if (l.status != 0) return l.status;
    if (const std::string why = output_dir_refusal(); !why.empty()) return fail(why);
    const studio_run r = run_case(l.c, studio_limits{}, nullptr);
    if (r.stop != run_stop::finished) return fail(r.stop_text);
    const write_result w = write_report(r);
    if (!w.ok) return fail(w.error);
    for (const health_warning& h : r.warnings) warning_line(program, "run: " + h.text);
    std::printf("%s\n", report_path(r.c).c_str());
    // As queima: a run whose health is not clean, or a case with a value
    // strict mode refuses, ends with 3.
    const read_result& rd = l.rd;
    std::size_t implausible = rd.implausible;
    if (const std::string w = peak_pressure_warning(r.c, r.totals.p_max, rd.case_name, rd.value_lines); !w.empty()) {
        warning_line(program, w);
        ++implausible;
    }
    const run_trust t = trust_of(r.warnings, l.refusable, rd.case_name, implausible);
    for (const std::string& w : t.warnings) warning_line(program, w);
    return t.trusted ? exit_clean : exit_unclean;
}

int run_main(int argc, char** argv) {
    console_begin();
    CLI::App app;
    setup_command_line(app, program,
                       "queima-studio: a motor designed in the browser, simulated again as it is edited (Linux),\n"
                       "and the report that opens anywhere.\n"
                       "  queima-studio [--port P] [--open]        serve the page on 127.0.0.1\n"
                       "  queima-studio [--strict] --report CASE   write ./output/<stem>.html and stop",
                       "", studio_statuses);
    std::string report_case, port, solver, condensed;
    case_overrides o;
    serve_options opt;
    app.add_option("--report", report_case, "write the report of the case file CASE and stop")->type_name("CASE");
    add_switch(app, "--strict", o.strict, "--report: read the case as with +strict");
    app.add_option("--solver", solver, "--report: how each step's pressure is solved (over +solver)")
        ->type_name("relaxed|bracketed");
    app.add_option("--condensed", condensed, "--report: the condensed products (over +condensed)")->type_name("inert|flowing");
    app.add_option("--port", port, "the port of the page on 127.0.0.1")->type_name("P");
    add_switch(app, "--open", opt.open, "open the page in the browser");
    if (const int status = parse_command_line(app, program, program_arguments(argc, argv)); status >= 0) return status;
    auto usage = [&](const std::string& what) { return fail_line(program, what, exit_usage); };
    if (app.count("--solver") > 0) {
        solver_kind k{};
        if (!solver_of_name(solver, k)) return usage(bad_value("--solver", solver, "the solver is relaxed or bracketed"));
        o.solver = k;
    }
    if (app.count("--condensed") > 0) {
        condensed_mode m{};
        if (!condensed_of_name(condensed, m))
            return usage(bad_value("--condensed", condensed, "the condensed products are inert or flowing"));
        o.condensed = m;
    }
    if (app.count("--report") > 0) {
        if (app.count("--port") > 0 || opt.open) return usage("--port and --open serve the page; they do not go with --report");
        return report(report_case, o);
    }
    if (o.strict || o.solver || o.condensed) return usage("--strict, --solver and --condensed go with --report CASE");
    if (app.count("--port") > 0) {
        int v = 0;
        const bool digits = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
        for (const char ch : digits ? port : std::string()) v = v * 10 + (ch - '0');
        if (!digits || v < 1 || v > 65535) return usage(bad_value("--port", port, "the port is a whole number from 1 to 65535"));
        opt.port = v;
    }
    return serve(opt);
}

}  // namespace

// Standard output is checked at exit, as every program of the project does.
int main(int argc, char** argv) { return checked_exit(program, run_main(argc, argv)); }
