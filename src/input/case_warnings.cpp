#include "input/case_warnings.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "input/reader_text.h"
#include "model/case_vocabulary.h"
#include "physics/propellant.h"

namespace {

using reader_text::number;

struct warner {
    std::string_view file;
    const std::size_t (&lines)[27];
    std::vector<std::string> out;
    std::size_t implausible = 0;

    void add(int value_line, const std::string& text) {
        out.push_back(std::string(file) + ": line " + std::to_string(lines[value_line]) + ": " + text);
    }
    // A value that is possible but almost never meant.
    void slip(int value_line, const std::string& text) {
        add(value_line, text);
        ++implausible;
    }
};

bool has_core(int32_t grao) { return grao == 2 || grao == 3 || grao == 4 || grao == 6 || grao == 7 || grao == 11; }

// The plausible range of a value of the vocabulary: above it a length was
// most likely written in millimetres, below it divided by 1000 once too
// often; a density outside it was written in g/cm3; a time step above it
// resolves the burn in few steps. `lengths` picks the rows in metres, which
// are warned first.
void plausible(warner& w, const case_input& c, bool lengths) {
    for (const case_value& v : case_values()) {
        if (!v.plausible.present() || !value_is_used(v, c)) continue;
        const bool length = std::string_view(v.unit) == "m";
        if (length != lengths) continue;
        const double x = value_of(v, c);
        const std::string head = std::string(v.name) + " = " + number(x) + " " + v.unit;
        if (length) {
            if (x > v.plausible.hi)
                w.slip(v.line, head + " is longer than " + number(v.plausible.hi)
                                   + " m: was it written in millimetres? Lengths are in metres");
            else if (x > 0 && x < v.plausible.lo)
                w.slip(v.line, head + " is shorter than " + number(v.plausible.lo * 1000)
                                   + " mm: was a value in millimetres divided by 1000 twice? Lengths are in metres");
        } else if (v.real == &case_input::rho) {
            if (x > 0 && (x < v.plausible.lo || x > v.plausible.hi))
                w.slip(v.line, head + " lies outside " + number(v.plausible.lo) + " to " + number(v.plausible.hi)
                                   + ": was it written in g/cm3? The density is in kg/m3");
        } else if (x > v.plausible.hi) {
            w.slip(v.line, head + " is longer than " + number(v.plausible.hi) + " s: the burn is resolved in few steps");
        }
    }
}

// A figure derived from the values, to `digits` significant digits.
std::string rounded(double v, int digits) {
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits).ptr;
    return std::string(buf, end);
}

void positive(warner& w, int line, const char* name, double v, const char* effect) {
    if (!(v > 0)) w.add(line, std::string(name) + " = " + number(v) + " is not positive: " + effect);
}

}  // namespace

std::vector<std::string> case_warnings(const case_input& c, std::string_view file, const std::size_t (&value_lines)[27],
                                       std::size_t* implausible) {
    warner w{file, value_lines, {}};

    if (c.grao < 1 || c.grao > 11)
        w.add(6, "grain type " + std::to_string(c.grao)
                     + " is outside 1 to 11: no grain is modelled, the burning surface stays pi/4 De^2 and the volume pi/4 Di^2 L until x exceeds L");
    // With a propellant file prop is not used.
    if ((c.prop < 0 || c.prop > 3) && c.propellant.file.empty())
        w.add(25, "prop = " + std::to_string(c.prop)
                      + " is outside 0 to 3: every gas property is 0, so pressures and thrust are not numbers");
    if (c.expansion < 0 || c.expansion > 2)
        w.add(26, "expansion = " + std::to_string(c.expansion)
                      + " is outside 0 to 2: the first step with a supersonic nozzle ends its phase with an error line");

    positive(w, 2, "Dt", c.Dt, "the throat has no area, so no gas leaves the chamber");
    positive(w, 3, "De", c.De, "the grain has no outer diameter");
    positive(w, 5, "L", c.L, "the grain has no length");
    positive(w, 15, "Patm", c.Patm, "the ambient pressure is also the chamber pressure at the start");
    positive(w, 16, "dt", c.dt, "time does not advance");
    positive(w, 12, "rho", c.rho, "the propellant has no mass");

    if (has_core(c.grao) && c.Di >= c.De)
        w.add(4, "Di = " + number(c.Di) + " is not smaller than De = " + number(c.De)
                     + ": the grain has no wall, its mass is zero or negative");
    if (is_cone(c.grao) && std::max(c.D1, c.D2) > c.De)
        w.add(c.D1 >= c.D2 ? 9 : 10, "the cone diameter " + number(std::max(c.D1, c.D2)) + " is beyond De = " + number(c.De)
                                          + ": the port is wider than the grain");
    if (c.expansion == 2 && c.Ds <= c.Dt)
        w.add(26, "Ds = " + number(c.Ds) + " is not larger than Dt = " + number(c.Dt) + ": the nozzle has no divergent part");
    if (c.Dt > 0) {
        if (has_core(c.grao) && c.Di > 0 && c.Di < c.Dt)
            w.slip(4, "the port (Di = " + number(c.Di) + ") is narrower than the throat (Dt = " + number(c.Dt)
                         + "): the port, not the nozzle, would choke the flow, which the model does not see");
        if (is_cone(c.grao) && std::min(c.D1, c.D2) < c.Dt)
            w.slip(c.D1 < c.D2 ? 9 : 10, "the small end of the cone (" + number(std::min(c.D1, c.D2)) + ") is narrower than the throat (Dt = "
                                            + number(c.Dt) + "): the port, not the nozzle, would choke the flow, which the model does not see");
    }

    plausible(w, c, true);
    plausible(w, c, false);

    if (c.tab_pq != 1 && c.n >= 1)
        w.add(14, "n = " + number(c.n) + " is 1 or more: the burn rate grows faster than the outflow and the pressure cannot settle");
    if (c.max_iter <= 0)
        w.add(18, "max_iter = " + std::to_string(c.max_iter) + " is not positive: the pressure of a step is never solved");
    if (!(c.tol > 0)) w.add(19, "tol = " + number(c.tol) + " is not positive: the pressure iteration cannot converge");
    if (!(c.relax > 0 && c.relax < 2))
        w.add(20, "relax = " + number(c.relax) + " lies outside (0, 2): the pressure iteration does not approach its root");
    if (!(c.ho > 0)) w.add(21, "ho = " + number(c.ho) + " is not positive: the pressure iteration has no first step");

    // The throat as wide as the port it follows (a narrower port is warned
    // above); for the grains without a port (1, 5), not narrower than the grain.
    if (c.Dt > 0) {
        const char* port = nullptr;
        double d = 0;
        if (has_core(c.grao) && c.Di > 0 && c.Dt == c.Di) port = "Di", d = c.Di;
        else if (is_cone(c.grao) && std::min(c.D1, c.D2) > 0 && c.Dt == std::min(c.D1, c.D2))
            port = c.D1 < c.D2 ? "D1" : "D2", d = std::min(c.D1, c.D2);
        else if ((c.grao == 1 || c.grao == 5) && c.De > 0 && c.Dt >= c.De) port = "De", d = c.De;
        if (port != nullptr)
            w.slip(2, "Dt = " + number(c.Dt) + " m is not smaller than the port it follows (" + port + " = " + number(d)
                          + " m): was one of them written in another unit? Diameters are in metres");
    }

    // The burn-rate law at 1 bar (case files give pressures in Pa).
    if (c.tab_pq != 1 && c.a > 0) {
        const double r1 = burn_rate(c.a, c.n, 1e5);
        const plausible_range range = plausible_burn_rate_at_1_bar();
        if (std::isfinite(r1) && (r1 < range.lo || r1 > range.hi)) {
            const std::string head = "a = " + number(c.a) + " and n = " + number(c.n) + " burn at " + rounded(r1 * 1000, 3)
                                     + " mm/s at 1 bar, outside " + number(range.lo * 1000) + " to "
                                     + number(range.hi * 1000) + " mm/s: ";
            w.slip(13, head + (r1 > range.hi ? "was a written for p in MPa or bar, or for r in mm/s? "
                                             : "was a written for p in kPa, or n for p in MPa? ")
                           + "The law takes p in Pa and gives r in m/s");
        }
    }
    if (implausible != nullptr) *implausible = w.implausible;
    return w.out;
}

std::string peak_pressure_warning(const case_input& c, double p_max, std::string_view file,
                                  const std::array<std::size_t, 27>& value_lines) {
    if (!(p_max > plausible_peak_pressure)) return {};
    const auto line = [&](int k) { return std::to_string(value_lines[k]); };
    std::string s = std::string(file) + ": line " + line(2) + ": the chamber pressure peaks at " + rounded(p_max / 1e5, 4)
                    + " bar, above " + number(plausible_peak_pressure / 1e5) + " bar: is the throat diameter Dt (line "
                    + line(2) + ") in the wrong unit";
    if (c.tab_pq != 1) s += ", or the burn-rate coefficient a (line " + line(13) + ")";
    return s + "? Lengths are in metres, a in m/s/Pa^n";
}
