// queima-eng: writes the thrust curve of a simulated motor as a RASP `.eng`
// file for flight simulators, from the results table of a run and the
// summary report beside it.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/case_reader.h"
#include "input/file_bytes.h"
#include "eng/eng.h"
#include "platform/platform.h"
#include "report/console.h"
#include "report/health.h"
#include "report/output_file.h"
#include "tool/command_line.h"
#include "tool/exit_status.h"
#include "tool/front.h"

namespace {

const char* const program = "queima-eng";

const char* const eng_statuses =
    "Exit status:\n"
    "  0  the curve is written\n"
    "  1  a file cannot be read or is not what it should be, the run's health is not clean\n"
    "     (without --force), or the curve cannot be written\n"
    "  2  the command line is wrong\n";

struct eng_options {
    std::string table;
    std::string output;   // "" = beside the table, "-" = standard output
    std::optional<std::string> name, delays, manufacturer;
    std::optional<double> diameter_mm, length_mm, prop_mass_kg, total_mass_kg;
    std::optional<int32_t> max_points;
    bool force = false;   // export a run whose health is not clean
};

struct options_result {
    bool ok = true;
    int status = -1;   // -1: go on; else the exit status (after --help, --version or a wrong line)
    std::string error;
    eng_options o;
};

// A header field is one blank-separated word that is not a comment marker.
bool check_word(const std::string& option, const std::string& v, std::string& error) {
    if (v.empty()) {
        error = option + ": the value is empty";
        return false;
    }
    for (char ch : v) {
        const auto b = static_cast<unsigned char>(ch);
        if (b <= 32 || b == 127) {
            error = option + ": '" + v + "' contains a blank or a control character; the fields of the header line are separated by blanks";
            return false;
        }
    }
    if (v[0] == ';') {
        error = option + ": '" + v + "' starts with ';', which makes a comment line";
        return false;
    }
    return true;
}

// Delays: numbers of seconds separated by '-', or P for a plugged motor.
bool check_delays(const std::string& v, std::string& error) {
    if (!check_word("--delays", v, error)) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(v.find('-', start), v.size());
        const std::string part = v.substr(start, end - start);
        double d = 0;
        if (!(part == "P" || part == "p" || (parse_real(part, d) && std::isfinite(d) && d >= 0))) {
            error = "--delays: '" + v + "' is not a list of delays in seconds such as 3-5-7, or P for plugged";
            return false;
        }
        if (end == v.size()) return true;
        start = end + 1;
    }
}

bool positive_number(const std::string& option, const std::string& text, double& v, std::string& error) {
    if (!parse_real(text, v) || !std::isfinite(v) || v <= 0) {
        error = option + ": '" + text + "' is not a positive number";
        return false;
    }
    return true;
}

// The command line; a wrong one gives its line and exit status 2.
options_result parse_options(const std::vector<std::string>& args) {
    options_result r;
    eng_options& o = r.o;
    CLI::App app;
    setup_command_line(app, program,
                       "queima-eng: writes the thrust curve of the results table output/<stem>.txt as\n"
                       "output/<stem>.eng beside it, for flight simulators, taking the grain's outer diameter\n"
                       "and length and the propellant mass from output/<stem>_resultados.txt.",
                       "", eng_statuses);
    std::vector<std::string> files;
    std::string output, name, delays, manufacturer, diameter, length, prop_mass, total_mass, max_points;
    app.add_option("TABLE", files, "the results table of a run, output/<stem>.txt");
    app.add_option("-o,--output", output, "write to PATH instead (- for standard output)")->type_name("PATH");
    app.add_option("--name", name, "motor name (default: impulse class and average thrust, e.g. H287)")->type_name("TEXT");
    app.add_option("--diameter-mm", diameter, "motor diameter (default: the grain's outer diameter)")->type_name("MM");
    app.add_option("--length-mm", length, "motor length (default: the grain's, with the gaps of a segmented grain)")
        ->type_name("MM");
    app.add_option("--delays", delays, "ejection delays in s, e.g. 3-5-7, or P for plugged (default P)")->type_name("TEXT");
    app.add_option("--prop-mass-kg", prop_mass, "propellant mass (default: the report's embarked propellant mass)")
        ->type_name("KG");
    app.add_option("--total-mass-kg", total_mass, "loaded motor mass (default: the propellant mass)")->type_name("KG");
    app.add_option("--manufacturer", manufacturer, "maker (default queima)")->type_name("TEXT");
    app.add_option("--max-points", max_points, "keep at most N points of the curve (N >= 3)")->type_name("N");
    add_switch(app, "--force", o.force, "export also a run whose design report says its numbers cannot be trusted");
    r.status = parse_command_line(app, program, args);
    if (r.status >= 0) return r;
    r.status = exit_usage;
    auto bad = [&](std::string e) {
        r.ok = false;
        r.error = std::move(e);
        return r;
    };
    std::string& e = r.error;
    if (app.count("--output") > 0) {
        if (output.empty()) return bad(app.get_option("--output")->get_name() + ": the path is empty");
        o.output = output;
    }
    if (app.count("--name") > 0) {
        if (!check_word("--name", name, e)) return bad(e);
        o.name = name;
    }
    if (app.count("--manufacturer") > 0) {
        if (!check_word("--manufacturer", manufacturer, e)) return bad(e);
        o.manufacturer = manufacturer;
    }
    if (app.count("--delays") > 0) {
        if (!check_delays(delays, e)) return bad(e);
        o.delays = delays;
    }
    if (app.count("--max-points") > 0) {
        int32_t n = 0;
        if (!(parse_integer(max_points, n) && n >= 3)) return bad("--max-points: '" + max_points + "' is not a whole number of at least 3");
        o.max_points = n;
    }
    const struct {
        const char* option;
        const std::string& text;
        std::optional<double>& value;
    } numbers[] = {{"--diameter-mm", diameter, o.diameter_mm},
                   {"--length-mm", length, o.length_mm},
                   {"--prop-mass-kg", prop_mass, o.prop_mass_kg},
                   {"--total-mass-kg", total_mass, o.total_mass_kg}};
    for (const auto& n : numbers) {
        if (app.count(n.option) == 0) continue;
        double v = 0;
        if (!positive_number(n.option, n.text, v, e)) return bad(e);
        n.value = v;
    }
    if (files.size() != 1)
        return bad(files.empty() ? "no results table given; see --help"
                                 : "give one results table, not " + std::to_string(files.size()) + " files");
    o.table = files[0];
    r.status = -1;
    return r;
}

// Prints one line on standard error.
void note(const std::string& text) { note_line(program, text); }

int fail(const std::string& text) { return fail_line(program, text, exit_failed); }

// "output/x.txt" -> "output/x" (a path without ".txt" stays whole).
std::string table_stem(const std::string& table) {
    const std::string ext = ".txt";
    if (table.size() > ext.size() && table.compare(table.size() - ext.size(), ext.size(), ext) == 0 &&
        table[table.size() - ext.size() - 1] != '/')
        return table.substr(0, table.size() - ext.size());
    return table;
}

// Fixed-point text with '.', whatever the locale.
std::string fixed(double v, int decimals) {
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : eng_number(v);
}

}  // namespace

static int run_main(int argc, char** argv) {
    console_begin();
    const options_result parsed = parse_options(program_arguments(argc, argv));
    if (!parsed.ok) return fail_line(program, parsed.error, exit_usage);
    if (parsed.status >= 0) return parsed.status;
    const eng_options& o = parsed.o;

    std::string table_text, report_text, design_text, error;
    if (!read_whole_file(o.table, table_text, error, file_door::regular)) return fail(error);
    const table_curve table = read_results_table(table_text, o.table);
    if (!table.ok) return fail(table.error);

    const std::string stem_path = table_stem(o.table);
    const std::string report_path = stem_path + "_resultados.txt";
    if (!read_whole_file(report_path, report_text, error, file_door::regular)) return fail(error);
    const report_values report = read_summary_report(report_text, report_path);
    if (!report.ok) return fail(report.error);

    // The run's health, from the design report beside the table; a run
    // written before there was one is exported with a note.
    const std::string design_path = stem_path + "_projeto.txt";
    std::vector<health_warning> health;
    bool health_known = false;
    design_segments segments;
    if (read_whole_file(design_path, design_text, error, file_door::regular)) {
        health_known = read_health_lines(design_text, health);
        if (!health_known) return fail(design_path + ": no run-health line (\"SAUDE: ...\")");
        segments = read_design_segments(design_text);
    }
    if (!health.empty() && !o.force) {
        for (const health_warning& w : health) note(design_path + ": " + w.code + ": " + w.text);
        return fail(design_path + ": the run's numbers cannot be trusted (" + health_flags(health)
                    + "); mend the case, or give --force to export it anyway");
    }

    eng_header h;
    if (o.name) {
        h.name = *o.name;
    } else if (!report.has_class) {
        return fail(report_path + ": no class line (\"CLASSE: ...\") to name the motor; give --name");
    } else if (!motor_name_from_designation(report.designation, h.name)) {
        return fail(report_path + ": the class line 'CLASSE: " + report.designation +
                    "' gives no average thrust to name the motor; give --name");
    }
    if (o.diameter_mm) {
        h.diameter_mm = *o.diameter_mm;
    } else if (!report.has_De) {
        return fail(report_path + ": no outer grain diameter line; give --diameter-mm");
    } else if (h.diameter_mm = report.De * 1000; !(std::isfinite(h.diameter_mm) && h.diameter_mm > 0)) {
        return fail(report_path + ": the outer grain diameter is not a positive number; give --diameter-mm");
    }
    if (o.length_mm) {
        h.length_mm = *o.length_mm;
    } else if (!report.has_L) {
        return fail(report_path + ": no grain length line; give --length-mm");
    } else if (h.length_mm = report.L * 1000; !(std::isfinite(h.length_mm) && h.length_mm > 0)) {
        return fail(report_path + ": the grain length is not a positive number; give --length-mm");
    } else if (segments.has && segments.N > 1) {
        // A stack of N segments of L/N each with N - 1 gaps between them.
        h.length_mm = (report.L + static_cast<double>(segments.N - 1) * segments.gap) * 1000;
    }
    if (o.prop_mass_kg) {
        h.prop_mass_kg = *o.prop_mass_kg;
    } else if (!report.has_mass) {
        return fail(report_path + ": no propellant mass (the report of grain type 11 has none); give --prop-mass-kg");
    } else if (h.prop_mass_kg = report.m_prop; !(std::isfinite(h.prop_mass_kg) && h.prop_mass_kg > 0)) {
        return fail(report_path + ": the propellant mass is not a positive number; give --prop-mass-kg");
    }
    h.total_mass_kg = o.total_mass_kg ? *o.total_mass_kg : h.prop_mass_kg;
    if (h.total_mass_kg < h.prop_mass_kg)
        return fail("--total-mass-kg: " + eng_number(h.total_mass_kg) + " kg is below the propellant mass of " +
                    eng_number(h.prop_mass_kg) + " kg");
    h.delays = o.delays ? *o.delays : "P";
    h.manufacturer = o.manufacturer ? *o.manufacturer : "queima";

    const std::vector<thrust_point> full = closed_curve(table.points);
    const double I_full = curve_impulse(full);
    std::vector<thrust_point> curve = full;
    if (o.max_points) curve = thin_curve(full, static_cast<std::size_t>(*o.max_points));
    const double I = curve_impulse(curve);

    std::vector<std::string> comments;
    comments.push_back("Thrust curve written by queima-eng from the results table " + o.table);
    comments.push_back("Case '" + report.stem + "'" +
                       (report.has_class ? ", CLASSE: " + report.designation : std::string()) +
                       ", summary report " + report_path);
    comments.push_back("Total impulse " + fixed(I, 2) + " N.s, " + std::to_string(curve.size()) + " points" +
                       (curve.size() < full.size() ? " (thinned from " + std::to_string(full.size()) + ")" : ""));
    if (report.has_grao && report.grao == 10 && !o.length_mm)
        comments.push_back("Length: the cone part of the grain only; its cylindrical part is not in the report");
    if (segments.has && segments.N > 1 && !o.length_mm)
        comments.push_back("Length: " + std::to_string(segments.N) + " segments of " + fixed(report.L * 1000 / segments.N, 2)
                           + " mm with gaps of " + fixed(segments.gap * 1000, 2) + " mm between them");

    const std::string text = eng_text(comments, h, curve);
    const std::string out_path = o.output.empty() ? stem_path + ".eng" : o.output;
    if (out_path != "-" && (same_file(out_path, o.table) || same_file(out_path, report_path)))
        return fail(out_path + ": is an input of this run; choose another output path");
    if (out_path == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) return fail("standard output: cannot write");
    } else {
        const write_result w = write_file(out_path, text);
        if (!w.ok) return fail(w.error);
    }

    if (table.non_finite > 0)
        note(std::to_string(table.non_finite) + " rows without a finite thrust left out");
    if (table.repeated > 0)
        note(std::to_string(table.repeated) + " rows repeating the time of the row above left out");
    if (table.negative > 0) note(std::to_string(table.negative) + " negative thrusts written as 0");
    if (report.has_grao && report.grao == 10 && !o.length_mm)
        note("grain type 10: the length is the cone part only (the report does not give the cylindrical part); give --length-mm");
    if (!health_known)
        note(design_path + ": no design report beside the table (a run of an older version): its health is not known"
             + std::string(o.length_mm ? "" : ", and the length is the grain's alone, without the gaps of a segmented grain"));
    else if (!health.empty())
        note("exported with --force although the run's health is not clean (" + health_flags(health) + ")");
    if (o.max_points) {
        const double diff = I_full != 0 ? (I - I_full) / I_full * 100 : 0.0;
        note("thinned the curve from " + std::to_string(full.size()) + " to " + std::to_string(curve.size()) +
             " points; total impulse " + fixed(I, 3) + " N.s against " + fixed(I_full, 3) +
             " N.s of the full curve (" + (diff >= 0 ? "+" : "") + fixed(diff, 3) + " %)");
    }
    return 0;
}

// Standard output is checked at exit: a summary lost on a full disk or a
// closed pipe is an error.
int main(int argc, char** argv) { return checked_exit(program, run_main(argc, argv)); }
