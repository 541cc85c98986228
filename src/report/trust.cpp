/*
 * Turns the strict check's errors, the count of implausible values and the run's health warnings
 * into one verdict with its reasons. trust_of takes the three sources in turn; each that has
 * something to report clears `trusted` and adds one warning. The first two also build the `input`
 * text, while health leaves it alone because the result line has a health field of its own.
 */
#include "report/trust.h"

#include <cstdlib>

namespace {

// The line numbers of the strict check's lines, "2, 5 and 27".
std::string lines_of(const std::vector<std::string>& errors, std::string_view case_name) {
    // Errors that do not start with exactly this prefix are passed over, so the warning may name
    // fewer lines than it counts values.
    const std::string prefix = std::string(case_name) + ": line ";
    std::vector<std::string> at;
    for (const std::string& e : errors) {
        if (e.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string n = std::to_string(std::strtoul(e.c_str() + prefix.size(), nullptr, 10));
        // Only neighbouring repeats merge: 2, 2, 5 gives "2 and 5".
        if (at.empty() || at.back() != n) at.push_back(n);
    }
    std::string out;
    for (std::size_t k = 0; k < at.size(); ++k) {
        if (k > 0) out += k + 1 == at.size() ? " and " : ", ";
        out += at[k];
    }
    return out;
}

}  // namespace

run_trust trust_of(const std::vector<health_warning>& health, const std::vector<std::string>& refusable,
                   std::string_view case_name, std::size_t implausible) {
    run_trust t;
    std::string input;
    if (!refusable.empty()) {
        t.trusted = false;
        input = "strict";
        const std::string where = lines_of(refusable, case_name);
        // A blank in `where` means several lines, since both separators of lines_of hold one.
        t.warnings.push_back("exit status 3: the case holds " + std::to_string(refusable.size())
                             + (refusable.size() == 1 ? " value" : " values") + " that --strict refuses"
                             + (where.empty() ? std::string() : where.find(' ') == std::string::npos ? " (line " + where + ")"
                                                                                                       : " (lines " + where + ")")
                             + ", used as read: the figures are not to be trusted");
    }
    if (implausible > 0) {
        t.trusted = false;
        input += input.empty() ? "implausivel" : "|implausivel";
        t.warnings.push_back("exit status 3: " + std::to_string(implausible)
                             + (implausible == 1 ? " value is" : " values are")
                             + " implausible, most likely in the wrong unit (the warnings above name the lines): the figures are not to be trusted");
    }
    // With neither input reason the default "limpa" stays.
    if (!input.empty()) t.input = input;
    if (!health.empty()) {
        t.trusted = false;
        t.warnings.push_back("exit status 3: the run's health is not clean (" + health_flags(health)
                             + "): the figures are not to be trusted; the run-health warnings say what to try");
    }
    return t;
}
