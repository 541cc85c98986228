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

namespace {

const char* const usage_text =
    "usage: queima-eng [options] output/<stem>.txt\n"
    "Writes the thrust curve of the results table as <stem>.eng beside it, taking the\n"
    "grain's outer diameter and length and the propellant mass from <stem>_resultados.txt.\n"
    "\n"
    "  -o, --output PATH      write to PATH instead (- for standard output)\n"
    "  --name TEXT            motor name (default: impulse class and average thrust, e.g. H287)\n"
    "  --diameter-mm MM       motor diameter (default: the grain's outer diameter)\n"
    "  --length-mm MM         motor length (default: the grain's length; for a segmented\n"
    "                         grain the stack with its gaps, from <stem>_projeto.txt)\n"
    "  --delays TEXT          ejection delays in s, e.g. 3-5-7, or P for plugged (default P)\n"
    "  --prop-mass-kg KG      propellant mass (default: the report's embarked propellant mass)\n"
    "  --total-mass-kg KG     loaded motor mass (default: the propellant mass)\n"
    "  --manufacturer TEXT    maker (default queima)\n"
    "  --max-points N         keep at most N points of the curve (N >= 3)\n"
    "  --force                export also a run whose design report <stem>_projeto.txt\n"
    "                         says that its numbers cannot be trusted\n"
    "  --durable              sync the file and its folder to the disk before exiting\n"
    "  -h, --help             this text\n";

struct eng_options {
    std::string table;
    std::string output;   // "" = beside the table, "-" = standard output
    std::optional<std::string> name, delays, manufacturer;
    std::optional<double> diameter_mm, length_mm, prop_mass_kg, total_mass_kg;
    std::optional<int32_t> max_points;
    bool help = false;
    bool force = false;   // export a run whose health is not clean
};

struct options_result {
    bool ok = true;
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

bool starts_with_double_dash(const std::string& s) { return s.size() > 2 && s[0] == '-' && s[1] == '-'; }

options_result parse_options(const std::vector<std::string>& args) {
    options_result r;
    eng_options& o = r.o;
    bool only_files = false;
    std::vector<std::string> files;
    for (std::size_t k = 0; k < args.size(); ++k) {
        std::string arg = args[k];
        if (only_files || arg == "-" || arg.empty() || arg[0] != '-') {
            files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            only_files = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            o.help = true;
            continue;
        }
        if (arg == "--force") {
            o.force = true;
            continue;
        }
        std::string option = arg, value;
        bool has_value = false;
        const std::size_t eq = arg.find('=');
        if (starts_with_double_dash(arg) && eq != std::string::npos) {
            option = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        }
        static const char* const known[] = {"-o",          "--output",        "--name",          "--diameter-mm",
                                             "--length-mm", "--delays",        "--prop-mass-kg",  "--total-mass-kg",
                                             "--manufacturer", "--max-points"};
        bool is_known = false;
        for (const char* kn : known) is_known = is_known || option == kn;
        if (!is_known) {
            r.ok = false;
            r.error = "unknown option '" + option + "'";
            return r;
        }
        if (!has_value) {
            if (k + 1 >= args.size()) {
                r.ok = false;
                r.error = option + ": a value must follow";
                return r;
            }
            value = args[++k];
        }
        std::string& e = r.error;
        double v = 0;
        bool good = true;
        if (option == "-o" || option == "--output") {
            good = !value.empty();
            if (!good) e = option + ": the path is empty";
            o.output = value;
        } else if (option == "--name") {
            good = check_word(option, value, e);
            o.name = value;
        } else if (option == "--manufacturer") {
            good = check_word(option, value, e);
            o.manufacturer = value;
        } else if (option == "--delays") {
            good = check_delays(value, e);
            o.delays = value;
        } else if (option == "--max-points") {
            int32_t n = 0;
            good = parse_integer(value, n) && n >= 3;
            if (!good) e = option + ": '" + value + "' is not a whole number of at least 3";
            o.max_points = n;
        } else {
            good = positive_number(option, value, v, e);
            if (option == "--diameter-mm") o.diameter_mm = v;
            if (option == "--length-mm") o.length_mm = v;
            if (option == "--prop-mass-kg") o.prop_mass_kg = v;
            if (option == "--total-mass-kg") o.total_mass_kg = v;
        }
        if (!good) {
            r.ok = false;
            return r;
        }
    }
    if (o.help) return r;
    if (files.size() != 1) {
        r.ok = false;
        r.error = files.empty() ? "no results table given" : "give one results table, not " + std::to_string(files.size()) + " files";
        return r;
    }
    o.table = files[0];
    return r;
}

// Prints one line on standard error.
void note(const std::string& text) { std::fprintf(stderr, "queima-eng: %s\n", text.c_str()); }

int fail(const std::string& text) {
    note(text);
    return 1;
}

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
    std::vector<std::string> args = program_arguments(argc, argv);
    take_durable_option(args);
    const options_result parsed = parse_options(args);
    if (!parsed.ok) {
        note(parsed.error);
        std::fputs("Try 'queima-eng --help'.\n", stderr);
        return 1;
    }
    const eng_options& o = parsed.o;
    if (o.help) {
        std::fputs(usage_text, stdout);
        return 0;
    }

    std::string table_text, report_text, design_text, error;
    if (!read_whole_file(o.table, table_text, error)) return fail(error);
    const table_curve table = read_results_table(table_text, o.table);
    if (!table.ok) return fail(table.error);

    const std::string stem_path = table_stem(o.table);
    const std::string report_path = stem_path + "_resultados.txt";
    if (!read_whole_file(report_path, report_text, error)) return fail(error);
    const report_values report = read_summary_report(report_text, report_path);
    if (!report.ok) return fail(report.error);

    // The run's health, from the design report beside the table; a run
    // written before there was one is exported with a note.
    const std::string design_path = stem_path + "_projeto.txt";
    std::vector<health_warning> health;
    bool health_known = false;
    design_segments segments;
    if (read_whole_file(design_path, design_text, error)) {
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
int main(int argc, char** argv) { return checked_exit_status("queima-eng", run_main(argc, argv)); }
