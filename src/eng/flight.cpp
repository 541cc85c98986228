/*
 * Turns a motor's given values, its grain shape and its thrust curve into the inputs of flight
 * simulators. A settings text is parsed first; the caller merges the result into a flight_motor,
 * from which either points with mass and centre of gravity or a set of RocketPy arguments are
 * computed. Separate writers format those results, or the bare curve, as XML, JSON or CSV and
 * return the text, so nothing here opens a file. Units change on the way: millimetres and
 * kilograms around a grain shape in metres go in, while the points come out in grams and
 * millimetres and the RocketPy values in SI units.
 */
#include "eng/flight.h"

#include <cmath>
#include <limits>

#include "input/case_reader.h"
#include "input/text_lines.h"

namespace {

std::string_view trim_blanks(std::string_view s) {
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    const std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Text of an attribute value: the five characters XML reserves, escaped.
std::string xml_escaped(std::string_view s) {
    std::string out;
    for (char ch : s) {
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += ch;
        }
    }
    return out;
}

std::string attribute(const char* name, std::string_view value) {
    return std::string(" ") + name + "=\"" + xml_escaped(value) + "\"";
}

constexpr double pi = 3.141592653589793;

}  // namespace

// Stops at the first bad line and returns with ok false, its error naming the file and line;
// values from earlier lines are still in v then, so a caller must test ok before using them.
motor_file read_motor_file(std::string_view text, const std::string& file_name) {
    motor_file f;
    struct key {
        const char* name;
        std::optional<double>* value;
    };
    // Each key points at its field inside f, and the value is stored through that pointer. A new
    // key needs a row here, its name in the message for unknown keys and, if zero is allowed, a
    // place in may_be_zero.
    const key keys[] = {{"diameter-mm", &f.v.diameter_mm},     {"length-mm", &f.v.length_mm},
                        {"total-mass-kg", &f.v.total_mass_kg}, {"dry-mass-kg", &f.v.dry_mass_kg},
                        {"dry-cg-mm", &f.v.dry_cg_mm},         {"grain-offset-mm", &f.v.grain_offset_mm}};
    std::size_t at = 0, line_no = 0;
    std::string_view line;
    while (next_line(text, at, line)) {
        ++line_no;
        const std::string where = file_name + ": line " + std::to_string(line_no) + ": ";
        std::string_view body = line;
        if (const std::size_t hash = body.find('#'); hash != std::string_view::npos) body = body.substr(0, hash);
        body = trim_blanks(body);
        if (body.empty()) continue;
        // The name ends at the first blank, tab or '='. For "dry-mass-kg = 0.25" the cut is at the
        // blank, rest becomes "= 0.25", and dropping one '=' leaves "0.25"; "dry-mass-kg=0.25" is
        // cut at the '=' itself and ends the same.
        std::size_t cut = body.find_first_of(" \t=");
        if (cut == std::string_view::npos) {
            f.ok = false;
            f.error = where + "'" + std::string(body) + "' has no value; write a key and its value, e.g. dry-mass-kg 0.25";
            return f;
        }
        const std::string_view name = body.substr(0, cut);
        std::string_view rest = trim_blanks(body.substr(cut));
        if (!rest.empty() && rest[0] == '=') rest = trim_blanks(rest.substr(1));
        const key* k = nullptr;
        for (const key& kk : keys)
            if (name == kk.name) k = &kk;
        if (k == nullptr) {
            f.ok = false;
            f.error = where + "unknown key '" + std::string(name) +
                      "' (the keys: diameter-mm, length-mm, total-mass-kg, dry-mass-kg, dry-cg-mm, grain-offset-mm)";
            return f;
        }
        double v = 0;
        // An empty motor may be taken as weightless, and its centre or the grain may sit at the
        // forward end, so these accept 0; a diameter, length or total mass of 0 is refused.
        const bool may_be_zero = name == "dry-cg-mm" || name == "grain-offset-mm" || name == "dry-mass-kg";
        if (!parse_real(rest, v) || !std::isfinite(v) || v < 0 || (!may_be_zero && v == 0)) {
            f.ok = false;
            f.error = where + std::string(name) + ": '" + std::string(rest) + "' is not a " +
                      (may_be_zero ? "number of at least 0" : "positive number");
            return f;
        }
        // The optional doubles as the mark that a key was seen, so a repeated key is an error even
        // when both values agree.
        if (k->value->has_value()) {
            f.ok = false;
            f.error = where + std::string(name) + " is given twice";
            return f;
        }
        *k->value = v;
    }
    return f;
}

std::vector<flight_point> flight_points(const flight_motor& motor, const std::vector<thrust_point>& curve,
                                        bool& by_impulse_share) {
    const unburned_propellant whole = unburned(motor.shape, 0);
    // Decided once for the whole curve. The burn-back way divides by whole.volume below, so an
    // unknown, zero or non-finite volume must take the impulse way.
    by_impulse_share = !(whole.known && whole.volume > 0 && std::isfinite(whole.volume));
    const double grain_middle_mm = motor.grain_offset_mm + 0.5 * stack_length(motor.shape) * 1000;
    const double I_total = curve_impulse(curve);

    std::vector<flight_point> out;
    out.reserve(curve.size() + 1);
    // The motor's centre is the mean of the two centres weighted by mass: 0.5 kg empty at 150 mm
    // and 0.3 kg of propellant at 110 mm give (75 + 33) / 0.8 = 135 mm. With no mass at all the
    // division is skipped and the empty motor's centre stays.
    auto add = [&](double t, double F, double left_kg, double centre_mm) {
        const double dry = motor.dry_mass_kg, m = dry + left_kg;
        flight_point p{t, F, m * 1000, motor.dry_cg_mm};
        if (m > 0) p.cg_mm = (dry * motor.dry_cg_mm + left_kg * centre_mm) / m;
        out.push_back(p);
    };
    const double centre0 = by_impulse_share ? grain_middle_mm : motor.grain_offset_mm + whole.centre * 1000;
    add(0, 0, motor.prop_mass_kg, centre0);

    double I = 0;
    thrust_point prev{0, 0, 0};
    for (const thrust_point& p : curve) {
        // Running impulse by the trapezoid rule, starting from (0, 0): points at 0.1 s with 100 N
        // and 0.3 s with 200 N give 5 and then 35 N.s.
        I += 0.5 * (prev.F + p.F) * (p.t - prev.t);
        prev = p;
        if (by_impulse_share) {
            const double share = I_total > 0 ? std::min(I / I_total, 1.0) : 0.0;
            add(p.t, p.F, motor.prop_mass_kg * (1 - share), grain_middle_mm);
        } else {
            // A point without a finite burned distance counts as unburned, and the cap below keeps
            // the propellant at or below its loaded mass.
            const unburned_propellant u = unburned(motor.shape, std::isfinite(p.x) ? p.x : 0.0);
            const double left = motor.prop_mass_kg * std::min(u.volume / whole.volume, 1.0);
            add(p.t, p.F, left, motor.grain_offset_mm + u.centre * 1000);
        }
    }
    return out;
}

std::string rse_delays(const std::string& eng_delays) {
    std::string d = eng_delays;
    for (char& ch : d)
        if (ch == '-') ch = ',';
    return d;
}

std::string rse_text(const std::vector<std::string>& comments, const rse_header& h,
                     const std::vector<flight_point>& points) {
    // ISO-8859-1 as the program's texts are: any byte of a name is a character.
    std::string out = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
    out += "<engine-database>\n";
    out += "  <engine-list>\n";
    out += "    <engine";
    out += attribute("mfg", h.mfg);
    out += attribute("code", h.code);
    out += attribute("Type", h.type);
    out += attribute("dia", eng_number(h.dia_mm));
    out += attribute("len", eng_number(h.len_mm));
    out += attribute("initWt", eng_number(h.init_g));
    out += attribute("propWt", eng_number(h.prop_g));
    out += attribute("delays", h.delays);
    out += attribute("burn-time", eng_number(h.burn_time));
    out += attribute("avgThrust", eng_number(h.avg_thrust));
    out += attribute("peakThrust", eng_number(h.peak_thrust));
    out += attribute("Itot", eng_number(h.total_impulse));
    out += attribute("throatDia", eng_number(h.throat_mm));
    out += attribute("exitDia", eng_number(h.exit_mm));
    out += attribute("massFrac", eng_number(h.mass_frac));
    out += attribute("auto-calc-mass", "0");
    out += attribute("auto-calc-cg", "0");
    out += ">\n";
    out += "      <comments>";
    for (std::size_t k = 0; k < comments.size(); ++k) {
        if (k > 0) out += "\n";
        for (char ch : comments[k]) {
            if (ch == '&') out += "&amp;";
            else if (ch == '<') out += "&lt;";
            else if (ch == '>') out += "&gt;";
            else out += ch;
        }
    }
    out += "</comments>\n";
    out += "      <data>\n";
    double prev_written = -std::numeric_limits<double>::infinity();
    for (const flight_point& p : points) {
        out += "        <eng-data";
        out += attribute("t", increasing_time_text(p.t, prev_written));
        out += attribute("f", eng_number(p.F));
        out += attribute("m", eng_number(p.m_g));
        out += attribute("cg", eng_number(p.cg_mm));
        out += "/>\n";
    }
    out += "      </data>\n";
    out += "    </engine>\n";
    out += "  </engine-list>\n";
    out += "</engine-database>\n";
    return out;
}

void thin_tube_inertia(double mass, double radius, double length, double out[3]) {
    out[0] = mass * (radius * radius / 2 + length * length / 12);
    out[1] = out[0];
    out[2] = mass * radius * radius;
}

rocketpy_motor rocketpy_values(const flight_motor& motor, double throat_radius, double nozzle_radius, double burn_time) {
    rocketpy_motor r;
    const grain_shape& g = motor.shape;
    const int N = g.segments >= 2 ? g.segments : 1;
    const double L_motor = motor.length_mm / 1000;
    r.dry_mass = motor.dry_mass_kg;
    thin_tube_inertia(motor.dry_mass_kg, motor.diameter_mm / 2000, L_motor, r.dry_inertia);
    r.nozzle_radius = nozzle_radius;
    r.throat_radius = throat_radius;
    r.grain_number = N;
    r.grain_outer_radius = g.De / 2;
    r.grain_initial_inner_radius = g.Di / 2;
    r.grain_initial_height = g.L / N;
    r.grain_separation = N >= 2 ? g.gap : 0.0;
    // The density that gives the propellant mass in these cylinders.
    const double volume = N * pi * (r.grain_outer_radius * r.grain_outer_radius -
                                    r.grain_initial_inner_radius * r.grain_initial_inner_radius) * r.grain_initial_height;
    // Three segments 0.1 m high with radii 0.04 and 0.015 m hold 0.001296 m^3, so 2.2 kg gives
    // about 1698 kg/m^3. Cylinders without volume give 0 instead of a division by zero.
    r.grain_density = volume > 0 ? motor.prop_mass_kg / volume : 0.0;
    // Positions from the nozzle outlet, at the motor's aft end.
    const double grain_middle = (motor.grain_offset_mm / 1000) + stack_length(g) / 2;
    // Turns a distance from the forward end into one from the outlet: in a 0.5 m motor, a 0.3 m
    // stack set 50 mm back has its middle 0.2 m from the front, so at 0.3 m.
    r.grains_center_of_mass_position = L_motor - grain_middle;
    r.center_of_dry_mass_position = L_motor - motor.dry_cg_mm / 1000;
    r.nozzle_position = 0;
    r.burn_time = burn_time;
    return r;
}

std::string rocketpy_json(const rocketpy_motor& r) {
    std::string out = "{\n";
    auto num = [&](const char* name, double v, bool last = false) {
        out += std::string("  \"") + name + "\": " + exact_number(v) + (last ? "\n" : ",\n");
    };
    num("dry_mass", r.dry_mass);
    out += "  \"dry_inertia\": [" + exact_number(r.dry_inertia[0]) + ", " + exact_number(r.dry_inertia[1]) + ", " +
           exact_number(r.dry_inertia[2]) + "],\n";
    num("nozzle_radius", r.nozzle_radius);
    num("throat_radius", r.throat_radius);
    out += "  \"grain_number\": " + std::to_string(r.grain_number) + ",\n";
    num("grain_density", r.grain_density);
    num("grain_outer_radius", r.grain_outer_radius);
    num("grain_initial_inner_radius", r.grain_initial_inner_radius);
    num("grain_initial_height", r.grain_initial_height);
    num("grain_separation", r.grain_separation);
    num("grains_center_of_mass_position", r.grains_center_of_mass_position);
    num("center_of_dry_mass_position", r.center_of_dry_mass_position);
    num("nozzle_position", r.nozzle_position);
    num("burn_time", r.burn_time);
    // JSON allows no comma after the last entry, so this line has none; an entry added below it
    // needs one here.
    out += "  \"coordinate_system_orientation\": \"nozzle_to_combustion_chamber\"\n";
    out += "}\n";
    return out;
}

std::string rocketpy_csv(const std::vector<thrust_point>& curve) {
    std::string out = "0,0\n";
    for (const thrust_point& p : curve) out += exact_number(p.t) + "," + exact_number(p.F) + "\n";
    return out;
}
