/*
 * Turns the counters of a finished run into warnings, writes them as "SAUDE:" lines and reads such
 * lines back. health_warnings makes the list; health_lines and health_flags print it in long and
 * short form, and read_health_lines rebuilds it from a report. When the input itself raised
 * warnings, point_to_input_warnings replaces the advice in the list, so it has to run before the
 * list is printed. Codes, line format and the wording of the advice are shared between these
 * functions and must change together.
 */
#include "report/health.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "ballistics/finish_run.h"
#include "report/number_text.h"
#include "report/summary.h"

namespace {

// Four significant digits, with an exponent where that is shorter: 1234567 gives 1.235e+06.
std::string num(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 4);
    return std::string(buf, r.ptr);
}

// `what` must read well after both "1 step" and "3 steps", so callers use verb forms such as "did
// not converge" or "burned".
std::string steps_text(const step_count& s, const char* what) {
    return std::to_string(s.count) + (s.count == 1 ? " step " : " steps ") + what + ", the first at step "
           + std::to_string(s.first);
}

// What to try when the pressure solution of some steps is not a root: with
// the relaxed iteration, its knobs or the bracketed solver; with the
// bracketed solver (which already solves such steps again), finer steps.
const char* const try_relaxed = "try a smaller ho, a smaller relax, or '+solver bracketed' after the case values";
const char* const try_bracketed = "try a smaller dt, a smaller ho or a larger max_iter";

const char* try_solver_of(const case_input& c) { return c.solver == solver_kind::bracketed ? try_bracketed : try_relaxed; }

void add(std::vector<health_warning>& out, const char* code, const step_count& s, std::string text) {
    out.push_back({code, s.count, s.first, std::move(text)});
}

// For findings about the run as a whole: count 1 and first step 0 fill the two number fields, so
// the line keeps the same shape as one about steps.
void add_run(std::vector<health_warning>& out, const char* code, std::string text) {
    out.push_back({code, 1, 0, std::move(text)});
}

// The most mass the nozzle may eject from the loaded propellant (and the
// igniter's gas of +ignition): all of it inert, where the condensed share
// never leaves; with `flowing` the whole burned mass leaves, so a clean run
// comes close to the loaded mass, and more than a thousandth above it,
// besides what the last burn step burned past the web, is created mass.
double ejected_mass_limit(const case_input& c, const run_health& h, double m_prop) {
    const double loaded = c.ignition ? m_prop + c.m_ign : m_prop;
    // With 1 kg loaded and 0.002 kg burned in the last step, the limit is 1.001 + 0.002 = 1.003
    // kg.
    if (c.condensed == condensed_mode::flowing) return loaded * (1 + 1e-3) + h.last_step_burned;
    return loaded;
}

}  // namespace

// The share of the produced gas that was neither ejected nor added to the chamber: 2 kg produced,
// 1.95 kg ejected and 0.01 kg more held give 0.04 / 2 = 0.02. A negative result means that more
// gas left or stayed than was produced. Without any production the share has no meaning and is
// NaN.
double mass_balance_error(const run_health& h) {
    if (!(h.gas_produced > 0)) return std::nan("");
    return (h.gas_produced - h.gas_ejected - (h.gas_held_end - h.gas_held_start)) / h.gas_produced;
}

// The checks run one after another and several may fire for the same run. Their order here is the
// order of the lines in the report and of the codes in health_flags.
std::vector<health_warning> health_warnings(const case_input& c, const run_health& h, double m_prop) {
    std::vector<health_warning> w;
    const char* const try_solver = try_solver_of(c);
    if (h.ended_without_rows)
        add_run(w, "sem_linhas", "the run ended before its first row (max_passos = " + std::to_string(c.max_passos)
                                     + ", or the first step failed): it computed nothing; check max_passos, dt and the values the first step uses");
    if (h.not_converged.count > 0)
        add(w, "nao_convergiu", h.not_converged,
            steps_text(h.not_converged, "did not converge (it = max_iter + 1)") + "; their pressure is a fallback, not a solution: "
                + try_solver);
    if (h.not_a_number.count > 0)
        add(w, "iteracao_nan", h.not_a_number,
            steps_text(h.not_a_number, "stopped on a trial pressure that is not a number") + "; Patm stands in for the pressure: "
                + try_solver);
    if (h.range_corrected.count > 0)
        add(w, "faixa_corrigida", h.range_corrected,
            steps_text(h.range_corrected, "converged on a trial pressure that was range-corrected (reflected above Patm or pulled back from 1e10 Pa)")
                + ", so the accepted pressure is not the root: " + try_solver);
    // The advice names only dt, without the solver hint: these steps have no root in the interval,
    // so another way of searching it would find none either.
    if (h.no_sign_change.count > 0)
        add(w, "sem_raiz", h.no_sign_change,
            steps_text(h.no_sign_change, "have no sign change of the mass balance in (Patm, 1e10 Pa)")
                + " and keep the relaxed result: try a smaller dt");
    if (h.max_passos_reached)
        add_run(w, "max_passos", "the run reached max_passos = " + std::to_string(c.max_passos)
                                     + " before the thrust fell to 0.1 N: raise max_passos; if the blowdown pulses, "
                                     + try_solver);
    const double miss = mass_balance_error(h);
    // More than 1 % in either direction is reported. The NaN of a run without gas fails this
    // comparison, so such a run gets no balance warning.
    if (std::fabs(miss) > 0.01)
        add_run(w, "balanco_massa", "the mass balance misses by " + num(100 * miss) + " % of the gas produced ("
                                        + num(h.gas_produced) + " kg produced, " + num(h.gas_ejected) + " kg ejected, "
                                        + num(h.gas_held_end - h.gas_held_start)
                                        + " kg more held in the chamber): "
                                        + (c.solver == solver_kind::bracketed ? std::string(try_bracketed)
                                                                              : std::string("try a smaller dt, ") + try_relaxed));
    // The mass is compared only for grain types that have a propellant mass. The text names m_prop
    // alone, while the limit may also contain the igniter's gas and the allowance for flowing
    // condensed products.
    if (has_propellant_mass(c.grao) && h.gas_ejected > ejected_mass_limit(c, h, m_prop))
        add_run(w, "massa_criada", std::string(c.condensed == condensed_mode::flowing ? "more mass" : "more gas") + " ejected (" + num(h.gas_ejected) + " kg) than propellant loaded (" + num(m_prop)
                                       + " kg): the impulse is too large; " + try_solver);
    if (h.beyond_web.count > 0)
        add(w, "alem_da_alma", h.beyond_web,
            steps_text(h.beyond_web, "burned beyond the grain's web (x > (De - Di)/2) while the burn went on")
                + ": the surface formula burns propellant that is gone, and the impulse is too large");
    if (h.no_grain_model.count > 0)
        add(w, "sem_modelo", h.no_grain_model,
            "grain type " + std::to_string(c.grao) + " has no model: " + std::to_string(h.no_grain_model.count)
                + " steps burned a constant surface up to x > L; use a grain type from 1 to 11");
    // A propellant file is in use when its pressure column has rows. This chooses between the two
    // gas warnings, and it guards front() and back() below, which must not be called on an empty
    // column.
    const bool tabulated = !c.propellant.p.empty();
    if (h.bad_gas.count > 0 && tabulated)
        add(w, "gas_invalido", h.bad_gas,
            steps_text(h.bad_gas, "reached a pressure where the propellant file gives k <= 1, Rg <= 0, T0 <= 0 or Xc outside [0, 1)")
                + ": check the rows of " + c.propellant.file);
    else if (h.bad_gas.count > 0)
        add(w, "gas_invalido", h.bad_gas,
            steps_text(h.bad_gas, "reached a pressure where a gas fit gives k <= 1, Rg <= 0, T0 <= 0 or Xc outside [0, 1)")
                + ": the fits of prop " + std::to_string(c.prop)
                + " do not hold there; check prop and the throat, which sets the pressure");
    if (h.outside_table.count > 0 && tabulated)
        add(w, "fora_da_tabela", h.outside_table,
            steps_text(h.outside_table, ("ran at a chamber pressure outside the rows of the propellant file (" + num(c.propellant.p.front())
                                         + " to " + num(c.propellant.p.back()) + " Pa)").c_str())
                + "; the end row's values stand in there: extend " + c.propellant.file + " to those pressures");
    if (h.erosive_failed.count > 0)
        add(w, "erosiva_sem_solucao", h.erosive_failed,
            steps_text(h.erosive_failed, ("had stations whose erosive burn rate did not settle ("
                                          + std::to_string(h.erosive_failed_stations) + " in all)").c_str())
                + "; the rate without flow stands in there: check alpha and beta of '+erosive'");
    if (h.exit_mach_unsettled.count > 0)
        add(w, "mach_saida", h.exit_mach_unsettled,
            steps_text(h.exit_mach_unsettled, "have an exit Mach number whose area ratio misses the nozzle's by more than 10 %")
                + ": in expansion mode 2 tol is also the step tolerance of the exit Mach number; try tol = 1.0E-3");
    if (h.nan_result.count > 0)
        add(w, "resultado_nan", h.nan_result, steps_text(h.nan_result, "hold results that are not numbers"));
    return w;
}

// A run without warnings still gets a line, so a reader can tell a clean run from a report that
// has no health section. Otherwise the form is "SAUDE: code count first: text", one line each; a
// line break inside a text would cut it short when read back.
std::string health_lines(const std::vector<health_warning>& w) {
    if (w.empty()) return "SAUDE: limpa\n";
    std::string out;
    for (const health_warning& h : w) {
        out += "SAUDE: " + h.code + " " + std::to_string(h.count) + " " + std::to_string(h.first) + ": " + h.text + "\n";
    }
    return out;
}

// Returns whether any health line was found, not whether there were warnings: "SAUDE: limpa" gives
// true with an empty list, and a report without such lines gives false. Earlier contents of `out`
// are dropped in both cases.
bool read_health_lines(std::string_view report, std::vector<health_warning>& out) {
    out.clear();
    bool seen = false;
    std::size_t b = 0;
    while (b < report.size()) {
        std::size_t e = report.find('\n', b);
        // The last line counts even without a newline at its end.
        if (e == std::string_view::npos) e = report.size();
        std::string_view line = report.substr(b, e - b);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        b = e + 1;
        if (line.substr(0, 7) != "SAUDE: ") continue;
        seen = true;
        line.remove_prefix(7);
        if (line == "limpa") continue;
        health_warning h;
        // Only the first ": " separates the head from the text, so later colons stay in the text.
        // "nao_convergiu 3 12: 3 steps did not..." gives the code, count 3, first step 12 and the
        // rest as text.
        const std::size_t colon = line.find(": ");
        const std::string_view head = line.substr(0, colon);
        if (colon != std::string_view::npos) h.text = std::string(line.substr(colon + 2));
        const std::size_t s1 = head.find(' ');
        h.code = std::string(head.substr(0, s1));
        if (s1 != std::string_view::npos) {
            const std::string_view rest = head.substr(s1 + 1);
            const std::size_t s2 = rest.find(' ');
            // A number that cannot be parsed leaves its field as it was, and the warning is still
            // kept with its code and text.
            std::from_chars(rest.data(), rest.data() + (s2 == std::string_view::npos ? rest.size() : s2), h.count);
            if (s2 != std::string_view::npos) std::from_chars(rest.data() + s2 + 1, rest.data() + rest.size(), h.first);
        }
        out.push_back(std::move(h));
    }
    return seen;
}

// Codes only, joined by '|', as in "nao_convergiu|max_passos"; an empty list gives the same word
// that health_lines uses for a clean run.
std::string health_flags(const std::vector<health_warning>& w) {
    if (w.empty()) return "limpa";
    std::string out;
    for (const health_warning& h : w) {
        if (!out.empty()) out += '|';
        out += h.code;
    }
    return out;
}

void point_to_input_warnings(std::vector<health_warning>& w, const std::vector<std::size_t>& input_lines) {
    // Without input warnings the advice written by health_warnings stays as it is.
    if (input_lines.empty()) return;
    std::string where;
    for (std::size_t k = 0; k < input_lines.size(); ++k) {
        // The last number is joined with "and", the others with commas: 3, 5 and 9.
        if (k > 0) where += k + 1 == input_lines.size() ? " and " : ", ";
        where += std::to_string(input_lines[k]);
    }
    const std::string advice = input_lines.size() == 1 ? "first check the input warning on line " + where
                                                       : "first check the input warnings on lines " + where;
    // Where the advice of a warning starts: what it suggests to change.
    static const char* const opens[] = {"try a smaller", "raise max_passos", "use a grain type", "check prop and", "check the rows of",
                                        "check max_passos"};
    for (health_warning& h : w) {
        std::size_t at = std::string::npos;
        // npos is the largest value of its type, so a phrase that is not found never wins the
        // minimum, and the earliest one found marks the cut.
        for (const char* o : opens) at = std::min(at, h.text.find(o));
        // Everything from the cut on is replaced, including a second suggestion. A text with none
        // of these openings, such as the one of alem_da_alma, is left whole; code, count and first
        // step do not change.
        if (at != std::string::npos) h.text = h.text.substr(0, at) + advice;
    }
}
