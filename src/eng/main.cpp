// queima-eng: writes the thrust curve of a simulated motor as a RASP `.eng`
// file for flight simulators, from the results table of a run and the
// summary report beside it.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/case_reader.h"
#include "input/file_bytes.h"
#include "eng/eng.h"
#include "eng/flight.h"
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

// Each optional stays empty when its option was not given, which is what lets run_main fall back
// to motor.txt, the report or a default; a plain 0 or empty string could not tell the two apart.
struct eng_options {
    std::string table;
    std::string output;   // "" = beside the table, "-" = standard output
    std::optional<std::string> name, delays, manufacturer;
    std::optional<double> diameter_mm, length_mm, prop_mass_kg, total_mass_kg, dry_mass_kg, dry_cg_mm, grain_offset_mm;
    std::optional<std::string> format, type;
    std::optional<int32_t> max_points;
    bool force = false;   // export a run whose health is not clean
};

// Three outcomes: ok false means a wrong value, with its message in error; ok true with a status
// of 0 or more means the parser has already dealt with the line and the program just exits; only
// ok true with -1 makes o usable.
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
        // Where char is signed, a byte above 127 is negative and would count as a control
        // character without this cast; with it, accented letters in a name pass.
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
        // A missing '-' makes find return npos, which min turns into the end of the text. "3-5-7"
        // gives the parts "3", "5" and "7", the last ending at v.size(), which ends the loop.
        // After a trailing '-' start equals v.size(), which substr still accepts, so the empty
        // part goes through the same test.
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
    // Values arrive as text and are parsed below, so a bad number is reported in the program's own
    // words; only --force is bound straight to its field.
    std::string output, name, delays, manufacturer, diameter, length, prop_mass, total_mass, max_points;
    std::string dry_mass, dry_cg, grain_offset, format, type;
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
    app.add_option("--dry-mass-kg", dry_mass, "empty motor mass, instead of --total-mass-kg")->type_name("KG");
    app.add_option("--dry-cg-mm", dry_cg, "empty motor's centre of gravity from its forward end (default: the middle)")
        ->type_name("MM");
    app.add_option("--grain-offset-mm", grain_offset,
                   "grain's forward face from the motor's forward end (default: the grain centred); these five motor "
                   "values may also be lines 'name value' of motor.txt in the working directory")
        ->type_name("MM");
    app.add_option("--format", format,
                   "eng (default), rse (XML with the mass and centre of gravity at each point; also by -o NAME.rse) or "
                   "rocketpy (<stem>_rocketpy.csv and <stem>_rocketpy.json for RocketPy's SolidMotor)")
        ->type_name("FORMAT");
    app.add_option("--type", type, "the .rse motor type: single-use (default) or reload")->type_name("TYPE");
    app.add_option("--manufacturer", manufacturer, "maker (default queima)")->type_name("TEXT");
    app.add_option("--max-points", max_points, "keep at most N points of the curve (N >= 3)")->type_name("N");
    add_switch(app, "--force", o.force, "export also a run whose design report says its numbers cannot be trusted");
    r.status = parse_command_line(app, program, args);
    // Help, version and lines the parser rejects end here with ok still true, so run_main returns
    // the status and prints nothing more.
    if (r.status >= 0) return r;
    // Set ahead of the checks so that each failure through bad() carries it; the end of the
    // function puts it back to -1.
    r.status = exit_usage;
    // Takes its message by value because callers pass e, which is r.error itself: the copy is made
    // before r.error is assigned.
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
    // Each row ties an option to its text and its field by reference, so the loop below parses and
    // stores all four alike. These must be above 0.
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
    if (app.count("--format") > 0) {
        if (format != "eng" && format != "rse" && format != "rocketpy")
            return bad("--format: '" + format + "' is not one of eng, rse, rocketpy");
        o.format = format;
    }
    if (app.count("--type") > 0) {
        if (type != "single-use" && type != "reload") return bad("--type: '" + type + "' is not one of single-use, reload");
        o.type = type;
    }
    // The same for the values that may be 0: a weightless empty motor, a centre of gravity at the
    // forward end, a grain starting there.
    const struct {
        const char* option;
        const std::string& text;
        std::optional<double>& value;
    } may_be_zero[] = {{"--dry-mass-kg", dry_mass, o.dry_mass_kg},
                       {"--dry-cg-mm", dry_cg, o.dry_cg_mm},
                       {"--grain-offset-mm", grain_offset, o.grain_offset_mm}};
    for (const auto& n : may_be_zero) {
        if (app.count(n.option) == 0) continue;
        double v = 0;
        if (!parse_real(n.text, v) || !std::isfinite(v) || v < 0) return bad(std::string(n.option) + ": '" + n.text + "' is not a number of at least 0");
        n.value = v;
    }
    // The total is the empty mass plus the propellant, so with the propellant mass known from
    // elsewhere a second figure could contradict the first. The lines of motor.txt get the same
    // check in run_main.
    if (o.total_mass_kg && o.dry_mass_kg)
        return bad("give --total-mass-kg or --dry-mass-kg, not both: the propellant mass joins them");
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

bool ends_with(const std::string& s, std::string_view suffix) {
    return s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// "output/x.txt" -> "output/x" (a path without ".txt" stays whole).
std::string table_stem(const std::string& table) {
    const std::string ext = ".txt";
    // The character before the extension may not be '/': cutting "output/.txt" would leave the
    // bare folder "output/", so that path stays whole.
    if (table.size() > ext.size() && table.compare(table.size() - ext.size(), ext.size(), ext) == 0 &&
        table[table.size() - ext.size() - 1] != '/')
        return table.substr(0, table.size() - ext.size());
    return table;
}

// Fixed-point text with '.', whatever the locale.
std::string fixed(double v, int decimals) {
    // Room for the longest double in fixed form, a sign and 309 digits, with the point and dozens
    // of decimals; if the buffer were still too small, to_chars reports it and eng_number writes
    // the value instead.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : eng_number(v);
}

}  // namespace

// Gathers each value by falling priority (option, motor.txt where it has the key, report,
// default), refuses what does not fit together, writes the output and then prints notes on what
// was assumed or left out. Failures return at once through fail() with exit_failed; a wrong
// command line returns exit_usage.
static int run_main(int argc, char** argv) {
    console_begin();
    const options_result parsed = parse_options(program_arguments(argc, argv));
    if (!parsed.ok) return fail_line(program, parsed.error, exit_usage);
    if (parsed.status >= 0) return parsed.status;
    const eng_options& o = parsed.o;

    // The output format: by --format, or by the extension of -o.
    const std::string format = o.format ? *o.format : ends_with(o.output, ".rse") ? "rse" : "eng";
    if (format == "rocketpy" && o.output == "-")
        return fail("--format rocketpy writes two files (a CSV and a JSON); -o - is not possible");

    // The motor's values: an option replaces the line of motor.txt with the
    // same name; a mass option replaces both mass lines of the file.
    motor_values motor;
    bool motor_file_read = false;
    // Having no motor.txt is a normal case and is no error, but one that is found must be readable
    // and correct, or the run stops.
    if (std::error_code ec; std::filesystem::exists("motor.txt", ec)) {
        std::string motor_text, motor_error;
        if (!read_whole_file("motor.txt", motor_text, motor_error)) return fail(motor_error);
        const motor_file parsed_file = read_motor_file(motor_text, "motor.txt");
        if (!parsed_file.ok) return fail(parsed_file.error);
        motor = parsed_file.v;
        motor_file_read = true;
        // Checked on the file alone, before the options are merged, so a file with both lines is
        // refused even when a mass option would replace them.
        if (motor.total_mass_kg && motor.dry_mass_kg)
            return fail("motor.txt: give total-mass-kg or dry-mass-kg, not both: the propellant mass joins them");
    }
    if (o.diameter_mm) motor.diameter_mm = o.diameter_mm;
    if (o.length_mm) motor.length_mm = o.length_mm;
    // Both fields are replaced together. With total-mass-kg 1.5 in the file and --dry-mass-kg 0.8
    // given, setting only the empty mass would leave 1.5 in place, and the total is preferred
    // further down, so the option would not change the loaded mass.
    if (o.total_mass_kg || o.dry_mass_kg) {
        motor.total_mass_kg = o.total_mass_kg;
        motor.dry_mass_kg = o.dry_mass_kg;
    }
    if (o.dry_cg_mm) motor.dry_cg_mm = o.dry_cg_mm;
    if (o.grain_offset_mm) motor.grain_offset_mm = o.grain_offset_mm;

    std::string table_text, report_text, design_text, error;
    if (!read_whole_file(o.table, table_text, error, file_door::regular)) return fail(error);
    const table_curve table = read_results_table(table_text, o.table);
    if (!table.ok) return fail(table.error);

    // The files of a run share a stem: output/x.txt leads to output/x_resultados.txt, which must
    // be there, and to output/x_projeto.txt, which may be absent.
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
    // A design report that cannot be read leaves health_known false and segments at its defaults,
    // and the run goes on to a note at the end. One that is read but has no health line is an
    // error, since nothing could then be said of the run's health.
    if (read_whole_file(design_path, design_text, error, file_door::regular)) {
        health_known = read_health_lines(design_text, health);
        if (!health_known) return fail(design_path + ": no run-health line (\"SAUDE: ...\")");
        segments = read_design_segments(design_text);
    }
    // Every warning is printed before the failure, so the user sees all the reasons at once. With
    // --force the run goes on and a closing note names the flags.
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
    // The last else-if assigns in its condition: the report's De in metres becomes millimetres
    // (0.075 gives 75), and the branch is entered only when the result is unusable. The length and
    // the propellant mass below follow the same pattern, so the header field is set even though no
    // branch body shows it.
    if (motor.diameter_mm) {
        h.diameter_mm = *motor.diameter_mm;
    } else if (!report.has_De) {
        return fail(report_path + ": no outer grain diameter line; give --diameter-mm");
    } else if (h.diameter_mm = report.De * 1000; !(std::isfinite(h.diameter_mm) && h.diameter_mm > 0)) {
        return fail(report_path + ": the outer grain diameter is not a positive number; give --diameter-mm");
    }
    // The gaps are added only in the last branch, reached when the length came from the report.
    // Three segments with L = 0.3 m and 5 mm gaps give 0.3 + 2 * 0.005 = 0.31 m, or 310 mm; a
    // length the user gave is taken as it stands.
    if (motor.length_mm) {
        h.length_mm = *motor.length_mm;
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
    // A given total is taken as it is, an empty mass has the propellant added (0.8 + 0.5 = 1.3
    // kg), and with neither the motor weighs its propellant alone.
    h.total_mass_kg = motor.total_mass_kg ? *motor.total_mass_kg
                      : motor.dry_mass_kg ? *motor.dry_mass_kg + h.prop_mass_kg : h.prop_mass_kg;
    // Only a given total can be below the propellant, because the empty mass is at least 0. The
    // check also keeps the empty mass derived from the total further down from being negative. The
    // message names whichever source gave the total.
    if (h.total_mass_kg < h.prop_mass_kg)
        return fail(std::string(o.total_mass_kg ? "--total-mass-kg" : "motor.txt: total-mass-kg") + ": " +
                    eng_number(h.total_mass_kg) + " kg is below the propellant mass of " + eng_number(h.prop_mass_kg) + " kg");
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
    if (report.has_grao && report.grao == 10 && !motor.length_mm)
        comments.push_back("Length: the cone part of the grain only; its cylindrical part is not in the report");
    if (segments.has && segments.N > 1 && !motor.length_mm)
        comments.push_back("Length: " + std::to_string(segments.N) + " segments of " + fixed(report.L * 1000 / segments.N, 2)
                           + " mm with gaps of " + fixed(segments.gap * 1000, 2) + " mm between them");

    // The motor around the grain, for the formats that fly its mass.
    flight_motor fm;
    std::vector<std::string> flight_notes;
    if (format != "eng") {
        if (!report.has_grao || !report.has_L || !report.has_De || !report.has_Di)
            return fail(report_path + ": the grain's type, length and diameters are needed for --format " + format);
        fm.diameter_mm = h.diameter_mm;
        fm.length_mm = h.length_mm;
        fm.prop_mass_kg = h.prop_mass_kg;
        // Not negative, by the check on the total above; 0 when no mass was given, as the total is
        // then the propellant alone.
        fm.dry_mass_kg = motor.dry_mass_kg ? *motor.dry_mass_kg : h.total_mass_kg - h.prop_mass_kg;
        fm.shape.grao = report.grao;
        fm.shape.L = report.L;
        fm.shape.De = report.De;
        fm.shape.Di = report.Di;
        fm.shape.D1 = report.D1;
        fm.shape.D2 = report.D2;
        if (segments.has && segments.N > 1) {
            fm.shape.segments = segments.N;
            fm.shape.gap = segments.gap;
        }
        const double grain_mm = stack_length(fm.shape) * 1000;
        // Without an offset the grain is centred: 310 mm of grain in a 500 mm motor starts at 95
        // mm. In a motor shorter than its grain this comes out negative, which the test below
        // catches.
        fm.grain_offset_mm = motor.grain_offset_mm ? *motor.grain_offset_mm : (fm.length_mm - grain_mm) / 2;
        fm.dry_cg_mm = motor.dry_cg_mm ? *motor.dry_cg_mm : fm.length_mm / 2;
        // The small tolerance is for a motor length taken from the grain itself: both figures are
        // then the same length computed in different places, and rounding must not make the grain
        // seem too long.
        if (fm.grain_offset_mm < 0 || fm.grain_offset_mm + grain_mm > fm.length_mm * (1 + 1e-9))
            return fail("the grain of " + eng_number(grain_mm) + " mm" +
                        (motor.grain_offset_mm ? " at " + eng_number(fm.grain_offset_mm) + " mm from the forward end" : "") +
                        " does not fit in the motor of " + eng_number(fm.length_mm) + " mm; give --length-mm or --grain-offset-mm");
        if (fm.dry_cg_mm > fm.length_mm)
            return fail("--dry-cg-mm: " + eng_number(fm.dry_cg_mm) + " mm lies beyond the motor's length of " +
                        eng_number(fm.length_mm) + " mm");
    }
    // The exit diameter: the throat's, the optimum at the average pressure
    // of the design report, or the case's Ds.
    double exit_m = report.Dt;
    if (format != "eng") {
        if (!report.has_Dt) return fail(report_path + ": no throat diameter line");
        if (report.expansion == 1) {
            double Ds = 0;
            if (read_design_figure(design_text, "Diâmetro de saída ótimo na pressão média (m)", Ds)) {
                exit_m = Ds;
                flight_notes.push_back("expansion mode 1: the nozzle exit is the optimum one at the average pressure, " +
                                       fixed(Ds * 1000, 2) + " mm");
            } else if (format == "rocketpy") {
                // RocketPy's nozzle radius comes from this figure, so its absence stops the run,
                // while an .rse can carry a 0.
                return fail(design_path + ": no optimum exit diameter at the average pressure (expansion mode 1)");
            } else {
                // The format's "not known".
                exit_m = 0;
                flight_notes.push_back(design_path + ": no optimum exit diameter at the average pressure: exitDia is 0");
            }
        } else if (report.expansion == 2) {
            exit_m = report.Ds;
        }
    }

    const std::string out_path = o.output.empty() ? stem_path + (format == "rse" ? ".rse" : ".eng") : o.output;
    if (format == "rocketpy") {
        const int g = report.grao;
        if (g != 2 && g != 3 && g != 6 && g != 7)
            return fail("grain type " + std::to_string(g) + ": RocketPy's SolidMotor models cylindrical grains with a "
                        "port (types 2, 3, 6 and 7); fly this motor with the .eng file and RocketPy's GenericMotor");
        std::string base = o.output.empty() ? stem_path + "_rocketpy" : o.output;
        // The -o path names the pair, so "m", "m.csv" and "m.json" all give m.csv and m.json. Only
        // these two endings are cut; "m.v2" becomes m.v2.csv and m.v2.json.
        if (ends_with(base, ".csv") || ends_with(base, ".json")) base = base.substr(0, base.rfind('.'));
        const std::string csv_path = base + ".csv", json_path = base + ".json";
        // Both paths are tested before either file is written, so a clash leaves nothing half
        // done.
        for (const std::string& p : {csv_path, json_path})
            if (same_file(p, o.table) || same_file(p, report_path))
                return fail(p + ": is an input of this run; choose another output path");
        const rocketpy_motor rp = rocketpy_values(fm, report.Dt / 2, exit_m / 2, curve.back().t);
        if (const write_result w = write_file(csv_path, rocketpy_csv(curve)); !w.ok) return fail(w.error);
        if (const write_result w = write_file(json_path, rocketpy_json(rp)); !w.ok) return fail(w.error);
        if (g != 2)
            flight_notes.push_back("grain type " + std::to_string(g) +
                                   ": RocketPy burns each grain at its core and both ends, as its SolidMotor does");
    } else {
        std::string text;
        if (format == "rse") {
            bool by_share = false;
            const std::vector<flight_point> pts = flight_points(fm, curve, by_share);
            // Must come before rse_text: the mass comment pushed here goes into the comments that
            // rse_text writes.
            if (by_share) {
                comments.push_back("Mass: by the share of the impulse delivered (grain type " + std::to_string(report.grao) + ")");
                flight_notes.push_back(
                    report.grao == 4
                        ? "grain type 4 (activation front) has no burned distance to read back: the mass falls by the "
                          "share of the impulse delivered and the propellant's centre stays at the grain's middle"
                        : "grain type " + std::to_string(report.grao) +
                              ": no solid of its burn-back here: the mass falls by the share of the impulse delivered "
                              "and the propellant's centre stays at the grain's middle");
            }
            rse_header rh;
            rh.mfg = h.manufacturer;
            rh.code = h.name;
            // The option's word differs from the one in the file: reload is written as reloadable.
            rh.type = o.type && *o.type == "reload" ? "reloadable" : "single-use";
            rh.delays = rse_delays(h.delays);
            rh.dia_mm = h.diameter_mm;
            rh.len_mm = h.length_mm;
            rh.init_g = h.total_mass_kg * 1000;
            rh.prop_g = h.prop_mass_kg * 1000;
            rh.burn_time = curve.back().t;
            rh.total_impulse = I;
            rh.avg_thrust = rh.burn_time > 0 ? I / rh.burn_time : 0.0;
            for (const thrust_point& p : curve) rh.peak_thrust = std::max(rh.peak_thrust, p.F);
            rh.throat_mm = report.Dt * 1000;
            rh.exit_mm = exit_m * 1000;
            // In percent: 0.5 kg of propellant in a 1.25 kg motor is 40.
            rh.mass_frac = h.total_mass_kg > 0 ? h.prop_mass_kg / h.total_mass_kg * 100 : 0.0;
            text = rse_text(comments, rh, pts);
        } else {
            text = eng_text(comments, h, curve);
        }
        // Tested before the write, which would destroy the input; "-" is standard output, not a
        // path.
        if (out_path != "-" && (same_file(out_path, o.table) || same_file(out_path, report_path)))
            return fail(out_path + ": is an input of this run; choose another output path");
        if (out_path == "-") {
            std::fwrite(text.data(), 1, text.size(), stdout);
            // fwrite may only fill the buffer, so the flush is what brings out a full disk or a
            // closed pipe while fail() can still report it.
            if (std::fflush(stdout) != 0 || std::ferror(stdout)) return fail("standard output: cannot write");
        } else {
            const write_result w = write_file(out_path, text);
            if (!w.ok) return fail(w.error);
        }
    }
    // One of these four values, or a motor.txt even if it sets nothing, silences this note.
    if (!motor.diameter_mm && !motor.length_mm && !motor.total_mass_kg && !motor.dry_mass_kg && !motor_file_read)
        note("no motor given (options or motor.txt): the diameter, the length and the loaded mass are the grain's"
             + std::string(format == "eng" ? "" : ", the empty motor weighs nothing"));
    for (const std::string& n : flight_notes) note(n);

    if (table.non_finite > 0)
        note(std::to_string(table.non_finite) + " rows without a finite thrust left out");
    if (table.repeated > 0)
        note(std::to_string(table.repeated) + " rows repeating the time of the row above left out");
    if (table.negative > 0) note(std::to_string(table.negative) + " negative thrusts written as 0");
    if (report.has_grao && report.grao == 10 && !motor.length_mm)
        note("grain type 10: the length is the cone part only (the report does not give the cylindrical part); give --length-mm");
    // health_known is false here only when the design report could not be read, as one without a
    // health line has already ended the run.
    if (!health_known)
        note(design_path + ": no design report beside the table (a run of an older version): its health is not known"
             + std::string(motor.length_mm ? "" : ", and the length is the grain's alone, without the gaps of a segmented grain"));
    else if (!health.empty())
        note("exported with --force although the run's health is not clean (" + health_flags(health) + ")");
    if (o.max_points) {
        // Signed change against the full curve: 998.5 against 1000 N.s is -0.150 %. fixed() writes
        // the minus itself, so only the plus is added below; a full impulse of 0 skips the
        // division.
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
