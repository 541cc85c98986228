#include "input/case_warnings.h"

#include <algorithm>
#include <cmath>

#include "input/reader_text.h"

namespace {

using reader_text::number;

struct warner {
    std::string_view file;
    const std::size_t (&lines)[27];
    std::vector<std::string> out;

    void add(int value_line, const std::string& text) {
        out.push_back(std::string(file) + ": line " + std::to_string(lines[value_line]) + ": " + text);
    }
};

bool has_core(int32_t grao) { return grao == 2 || grao == 3 || grao == 4 || grao == 6 || grao == 7 || grao == 11; }

// A length that looks written in millimetres.
constexpr double longest_length = 2.0;   // m

void length(warner& w, int line, const char* name, double v) {
    if (v > longest_length)
        w.add(line, std::string(name) + " = " + number(v) + " m is longer than 2 m: was it written in millimetres? Lengths are in metres");
}

void positive(warner& w, int line, const char* name, double v, const char* effect) {
    if (!(v > 0)) w.add(line, std::string(name) + " = " + number(v) + " is not positive: " + effect);
}

}  // namespace

std::vector<std::string> case_warnings(const case_input& c, std::string_view file, const std::size_t (&value_lines)[27]) {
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
            w.add(4, "the port (Di = " + number(c.Di) + ") is narrower than the throat (Dt = " + number(c.Dt)
                         + "): the port, not the nozzle, would choke the flow, which the model does not see");
        if (is_cone(c.grao) && std::min(c.D1, c.D2) < c.Dt)
            w.add(c.D1 < c.D2 ? 9 : 10, "the small end of the cone (" + number(std::min(c.D1, c.D2)) + ") is narrower than the throat (Dt = "
                                            + number(c.Dt) + "): the port, not the nozzle, would choke the flow, which the model does not see");
    }

    length(w, 2, "Dt", c.Dt);
    length(w, 3, "De", c.De);
    if (has_core(c.grao)) length(w, 4, "Di", c.Di);
    length(w, 5, "L", c.L);
    if (is_cone(c.grao)) {
        length(w, 9, "D1", c.D1);
        length(w, 10, "D2", c.D2);
    }
    if (c.grao == 10) length(w, 11, "Lc", c.Lc);
    if (c.expansion == 2) length(w, 26, "Ds", c.Ds);

    if (c.rho > 0 && (c.rho < 500 || c.rho > 5000))
        w.add(12, "rho = " + number(c.rho) + " kg/m3 lies outside 500 to 5000: was it written in g/cm3? The density is in kg/m3");
    if (c.dt > 0.1) w.add(16, "dt = " + number(c.dt) + " s is longer than 0.1 s: the burn is resolved in few steps");

    if (c.tab_pq != 1 && c.n >= 1)
        w.add(14, "n = " + number(c.n) + " is 1 or more: the burn rate grows faster than the outflow and the pressure cannot settle");
    if (c.max_iter <= 0)
        w.add(18, "max_iter = " + std::to_string(c.max_iter) + " is not positive: the pressure of a step is never solved");
    if (!(c.tol > 0)) w.add(19, "tol = " + number(c.tol) + " is not positive: the pressure iteration cannot converge");
    if (!(c.relax > 0 && c.relax < 2))
        w.add(20, "relax = " + number(c.relax) + " lies outside (0, 2): the pressure iteration does not approach its root");
    if (!(c.ho > 0)) w.add(21, "ho = " + number(c.ho) + " is not positive: the pressure iteration has no first step");
    return w.out;
}
