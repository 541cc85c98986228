#include "report/result_line.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "ballistics/finish_run.h"
#include "report/summary.h"

namespace {

// Fixed decimals with a '.', whatever the locale; a figure that is not a
// number is spelled as the program's tables spell it (NaN, Infinity,
// -Infinity), never by the C library's "-nan".
std::string fixed(double v, int decimals) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("nan");
}

}  // namespace

std::string result_line(const case_input& c, const run_summary& s, const std::vector<health_warning>& health,
                        const std::string& input) {
    const summary_figures f = summary_figures_of(c, s);
    std::string name = motor_name(s.I_total, f.Fd_medio);
    if (name.empty()) name = "none";
    return "result: class=" + name + " impulse_Ns=" + fixed(s.I_total, 2) + " p_max_bar=" + fixed(f.p_max, 1)
           + " t_total_s=" + fixed(f.tempo, 3) + " solver=" + (c.solver == solver_kind::bracketed ? "bracketed" : "relaxed")
           + " health=" + health_flags(health) + " input=" + input + " outputs=./output/ stem=" + stem_of(c.titulo);
}
