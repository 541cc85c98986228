/*
 * Finds the case values that bring a run's figures to their targets, by running whole simulations
 * on edited copies of the case text. Each pair joins one value to vary with one target, and the
 * pairs are nested: solve searches the value of one pair, and evaluate either solves the next pair
 * inside that choice or, at the last pair, calls run_trial. run_trial has trial_text write the
 * values into the text, parses it, simulates and collects the figures by target kind. design
 * starts the nest at the first pair and passes on the answer or the refusal. The parse functions
 * turn target, name and range texts into the search's types and return an error text, empty on
 * success.
 */
#include "search/design_search.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "ballistics/finish_run.h"
#include "ballistics/simulation.h"
#include "input/case_reader.h"
#include "input/case_tokens.h"
#include "input/text_lines.h"
#include "physics/exact_math.h"
#include "report/design_report.h"
#include "report/health.h"
#include "report/summary.h"

namespace {

constexpr int n_targets = 6;

struct target_entry {
    target_kind kind;
    const char* name;
    const char* words;
    const char* unit;
};
// Rows are reached by the integer value of target_kind, so their order must match the enumerators;
// the figures of a trial_run use the same index.
constexpr target_entry targets[n_targets] = {
    {target_kind::p_max, "p_max_bar", "peak pressure", "bar"},
    {target_kind::p_avg, "p_avg_bar", "average pressure", "bar"},
    {target_kind::impulse, "impulse_Ns", "impulse", "N.s"},
    {target_kind::burn_time, "burn_time_s", "burn time", "s"},
    {target_kind::kn_max, "Kn_max", "peak Kn", ""},
    {target_kind::flux_max, "flux_max", "peak port mass flux", "kg/(m2.s)"},
};

struct vary_entry {
    vary_kind kind;
    const char* name;
};
// Searched by kind or by name, so the order of the rows is free.
constexpr vary_entry varies[] = {{vary_kind::Dt, "Dt"}, {vary_kind::De, "De"}, {vary_kind::Di, "Di"},
                                 {vary_kind::L, "L"},   {vary_kind::segments, "segments"}};

int index_of(target_kind k) { return static_cast<int>(k); }

std::string short_number(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 4);
    return std::string(buf, r.ptr);
}

bool positive_number(std::string_view s, double& v) { return parse_real(s, v) && std::isfinite(v) && v > 0; }

// The upper limit of a letter class: A is 2.5 N.s, each letter doubles it.
bool class_upper(const std::string& name, double& upper) {
    if (name.size() != 1 || name[0] < 'A' || name[0] > 'Z') return false;
    // For H this gives 2.5 * 2^7 = 320 N.s. The next line tests 0.95 * 320 = 304 against the
    // report's own bands, so a letter the report does not give at that impulse is refused.
    upper = 2.5 * std::ldexp(1.0, name[0] - 'A');
    return impulse_class(0.95 * upper) == name;
}

// Lengths are held in metres and shown in millimetres; a segment count travels as a double and is
// rounded back here.
std::string value_shown(vary_kind v, double x) {
    return v == vary_kind::segments ? std::to_string(static_cast<long long>(std::llround(x))) : short_number(x * 1000) + " mm";
}

// A point of a search: the value tried and what the run made of it.
struct point {
    double v = 0;
    bool ok = false;
    // The sign tells the side of the target; it means something only when `ok` is true.
    double d = 0;          // figure - target
    trial_values values;   // with an inner pair's answer
    trial_run run;
};

// `refusal` is filled when `found` is false, `best` and `notes` only when it is true.
struct solve_result {
    bool found = false;
    std::string refusal;
    point best;
    std::vector<std::string> notes;
};

// Declared ahead because solve and evaluate call each other, one level of `at` deeper each time.
solve_result solve(const design_base& b, const std::vector<design_pair>& pairs, std::size_t at, const trial_values& fixed);

// Tries v for pair `at`. With pairs left below, each call costs a whole inner search, and the
// inner answer supplies both the run and the full set of values. A point without an answer, a
// completed run or a finite figure comes back with `ok` false, which the searches take as a gap
// and not as an error.
point evaluate(const design_base& b, const std::vector<design_pair>& pairs, std::size_t at, const trial_values& fixed,
               double v, std::vector<std::string>* notes) {
    point p;
    p.v = v;
    // A copy, so that one trial's value does not leak into the next trial of the same level.
    trial_values tv = fixed;
    tv.set.push_back({pairs[at].vary, v});
    if (at + 1 < pairs.size()) {
        const solve_result inner = solve(b, pairs, at + 1, tv);
        if (!inner.found) return p;
        p.values = inner.best.values;
        p.run = inner.best.run;
        if (notes != nullptr) *notes = inner.notes;
    } else {
        p.values = tv;
        p.run = run_trial(b, tv);
        if (!p.run.ran) return p;
    }
    const double fig = p.run.fig[index_of(pairs[at].target.kind)];
    // A figure the run does not have is NaN, such as the flux of a grain without a port, and drops
    // out here.
    if (!std::isfinite(fig)) return p;
    p.d = fig - pairs[at].target.value;
    p.ok = true;
    return p;
}

// Words the refusal from the points already run. Adding the target back to d restores the figure
// itself, and with no usable point mn stays above mx, which selects the "no run" sentence.
std::string reachable(const design_pair& pr, const std::vector<point>& pts, double lo, double hi) {
    const target_kind k = pr.target.kind;
    double mn = std::numeric_limits<double>::infinity(), mx = -mn;
    for (const point& p : pts)
        if (p.ok) {
            mn = std::min(mn, p.d + pr.target.value);
            mx = std::max(mx, p.d + pr.target.value);
        }
    const std::string unit = target_unit(k);
    // The unit is written once, after the upper end: 0.004 to 0.012 reads "Dt from 4 to 12 mm".
    const std::string range = std::string(vary_name(pr.vary)) + " from " +
                              (pr.vary == vary_kind::segments ? value_shown(pr.vary, lo) + " to " + value_shown(pr.vary, hi)
                                                              : short_number(lo * 1000) + " to " + value_shown(pr.vary, hi));
    if (!(mn <= mx)) return std::string("no run with ") + range + " gives a " + target_words(k);
    return std::string(target_words(k)) + " between " + short_number(mn) + " and " + short_number(mx) +
           (unit.empty() ? "" : " " + unit) + " with " + range + ": " + pr.target.text + " is out of reach";
}

solve_result solve(const design_base& b, const std::vector<design_pair>& pairs, std::size_t at, const trial_values& fixed) {
    solve_result res;
    const design_pair& pr = pairs[at];
    double lo = 0, hi = 0;
    // The defaults come first so that a pair may replace just one end of the range.
    default_range(b.c, pr.vary, lo, hi);
    if (pr.lo) lo = *pr.lo;
    if (pr.hi) hi = *pr.hi;
    const double target = pr.target.value;
    // Relative to the target: a target of 60 bar is met within 0.006 bar.
    const double tol = 1e-4 * std::fabs(target);

    if (pr.vary == vary_kind::segments) {
        // Every count in the range; the nearest to the target is the answer.
        std::vector<point> pts;
        // z is never below a, so at least one count is run.
        const long long a = std::max(1LL, std::llround(lo)), z = std::max(a, std::llround(hi));
        for (long long n = a; n <= z; ++n) pts.push_back(evaluate(b, pairs, at, fixed, static_cast<double>(n), nullptr));
        const point* best = nullptr;
        bool below = false, above = false;
        for (const point& p : pts) {
            if (!p.ok) continue;
            below = below || p.d <= 0;
            above = above || p.d >= 0;
            // The strict comparison keeps the smaller count when two are equally near. The pointer
            // stays valid because pts no longer grows.
            if (best == nullptr || std::fabs(p.d) < std::fabs(best->d)) best = &p;
        }
        // The figures must reach the target from both sides, or hit it exactly, which sets both
        // flags. Otherwise the nearest count would only be an end of what the range can give.
        if (best == nullptr || !below || !above) {
            res.refusal = reachable(pr, pts, static_cast<double>(a), static_cast<double>(z));
            return res;
        }
        res.found = true;
        res.best = *best;
        std::string others;
        for (const point& p : pts)
            if (p.ok && std::fabs(p.v - best->v) == 1)
                others += (others.empty() ? "" : ", ") + value_shown(pr.vary, p.v) + " gives " + short_number(p.d + target);
        res.notes.push_back("segments: a whole number; " + value_shown(pr.vary, best->v) + " is the count nearest to " +
                            pr.target.text + " (" + short_number(best->d + target) + (others.empty() ? "" : "; " + others) + ")");
        // The scan asked for no inner notes, so the chosen count is evaluated once more to collect
        // them.
        if (at + 1 < pairs.size()) {
            std::vector<std::string> inner;
            evaluate(b, pairs, at, fixed, best->v, &inner);
            res.notes.insert(res.notes.end(), inner.begin(), inner.end());
        }
        return res;
    }

    // A scan over the range (geometric), then the bracket nearest to the
    // case's own value refined by false position with the Illinois halving.
    constexpr int scan = 9;
    std::vector<point> pts;
    for (int k = 0; k < scan; ++k) {
        // Equal ratios between points: a range from 0.2 L to 5 L spans a factor of 25, and the
        // fifth point (k = 4) falls on L itself.
        const double v = lo * qm::pow(hi / lo, static_cast<double>(k) / (scan - 1));
        double vr = 0;
        // Writing the value out and reading it back makes the point carry the number trial_text
        // puts into the case, not a longer one that was never run.
        parse_real(value_text(v), vr);
        pts.push_back(evaluate(b, pairs, at, fixed, vr, nullptr));
        if (pts.back().ok && std::fabs(pts.back().d) <= tol) {
            res.found = true;
            res.best = pts.back();
            return res;
        }
    }
    const double v0 = case_value(b.c, pr.vary);
    int chosen = -1;
    double distance = std::numeric_limits<double>::infinity();
    for (int k = 0; k + 1 < scan; ++k) {
        const point &p = pts[k], &q = pts[k + 1];
        // A bracket needs two usable neighbours on opposite sides of the target; a gap in the scan
        // is not bridged.
        if (!p.ok || !q.ok || (p.d > 0) == (q.d > 0)) continue;
        // Distance from the case's own value to the interval, 0 inside it. With v0 = 10, the
        // brackets 4 to 5 and 12 to 14 lie 5 and 2 away, so the second wins; on a tie the lower
        // one stays.
        const double dist = v0 < p.v ? p.v - v0 : v0 > q.v ? v0 - q.v : 0.0;
        if (dist < distance) {
            distance = dist;
            chosen = k;
        }
    }
    if (chosen < 0) {
        res.refusal = reachable(pr, pts, lo, hi);
        return res;
    }
    point a = pts[chosen], z = pts[chosen + 1];
    // fa and fz are weights for the interpolation and may be halved below; the true differences
    // stay in a.d and z.d.
    double fa = a.d, fz = z.d;
    int side = 0;
    point best = std::fabs(a.d) < std::fabs(z.d) ? a : z;
    for (int it = 0; it < 60 && std::fabs(best.d) > tol; ++it) {
        // Where the straight line through both ends crosses zero: ends 4 and 8 with differences 10
        // and -30 give 8 - 3 = 5.
        double v = z.v - fz * (z.v - a.v) / (fz - fa);
        // Written as a negation so that a NaN also falls back to the midpoint.
        if (!(v > std::min(a.v, z.v) && v < std::max(a.v, z.v))) v = 0.5 * (a.v + z.v);
        double vr = 0;
        parse_real(value_text(v), vr);
        // Rounding to the written digits can land on an end already run, which would not narrow
        // the bracket; the midpoint gets one try before the search stops.
        if (vr == a.v || vr == z.v) {
            parse_real(value_text(0.5 * (a.v + z.v)), vr);
            if (vr == a.v || vr == z.v) break;   // the bracket is as narrow as the written digits
        }
        point m = evaluate(b, pairs, at, fixed, vr, nullptr);
        if (!m.ok) {
            // A run that gives no figure: halve toward the side that did.
            parse_real(value_text(0.5 * (a.v + z.v)), vr);
            m = evaluate(b, pairs, at, fixed, vr, nullptr);
            if (!m.ok) break;
        }
        if (std::fabs(m.d) < std::fabs(best.d)) best = m;
        // The new point replaces the end on its own side of the target, so the bracket keeps its
        // change of sign.
        if ((m.d > 0) == (fz > 0)) {
            z = m;
            fz = m.d;
            // When the same end moves twice running, the weight of the other is halved. This pulls
            // the next guess toward the end that stood still, which plain false position could
            // leave in place for many rounds.
            if (side == -1) fa *= 0.5;
            side = -1;
        } else {
            a = m;
            fa = m.d;
            if (side == 1) fz *= 0.5;
            side = 1;
        }
    }
    // Reached by meeting the tolerance, by a break or after 60 rounds; in the last two cases
    // `best` is the closest point tried in the bracket and may lie outside tol.
    res.found = true;
    res.best = best;
    if (at + 1 < pairs.size()) evaluate(b, pairs, at, fixed, best.v, &res.notes);
    return res;
}

std::string line_end_of(std::string_view text) { return text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n"; }

}  // namespace

const char* target_name(target_kind k) { return targets[index_of(k)].name; }
const char* target_words(target_kind k) { return targets[index_of(k)].words; }
const char* target_unit(target_kind k) { return targets[index_of(k)].unit; }
const char* vary_name(vary_kind v) {
    for (const vary_entry& e : varies)
        if (e.kind == v) return e.name;
    return "";
}

std::string parse_target(std::string_view text, design_target& t) {
    t = design_target{};
    t.text = std::string(text);
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos)
        return std::string("'").append(text).append("' is not NAME=VALUE (names: p_max_bar, p_avg_bar, impulse_Ns, class, burn_time_s, Kn_max, flux_max)");
    const std::string_view name = text.substr(0, eq), value = text.substr(eq + 1);
    if (name == "class") {
        // Without a colon the whole value is the letter: "H" aims at 304 N.s, while "H:200" aims
        // at 200 after checking that 200 is in class H.
        const std::size_t colon = value.find(':');
        t.class_name = std::string(value.substr(0, colon));
        double upper = 0;
        if (!class_upper(t.class_name, upper)) return "class: '" + t.class_name + "' is not an impulse class letter (A to O)";
        t.kind = target_kind::impulse;
        if (colon == std::string_view::npos) {
            t.value = 0.95 * upper;
        } else if (!positive_number(value.substr(colon + 1), t.value) || impulse_class(t.value) != t.class_name) {
            return "class: '" + std::string(value.substr(colon + 1)) + "' is not an impulse in N.s inside class " + t.class_name;
        }
        return {};
    }
    for (const target_entry& e : targets)
        if (name == e.name) {
            t.kind = e.kind;
            if (!positive_number(value, t.value)) return std::string(e.name) + ": '" + std::string(value) + "' is not a positive number";
            return {};
        }
    return "unknown target '" + std::string(name) + "' (p_max_bar, p_avg_bar, impulse_Ns, class, burn_time_s, Kn_max, flux_max)";
}

std::string parse_vary(std::string_view text, vary_kind& v) {
    for (const vary_entry& e : varies)
        if (text == e.name) {
            v = e.kind;
            return {};
        }
    return "unknown value to vary '" + std::string(text) + "' (Dt, De, Di, L, segments)";
}

std::string parse_range(std::string_view text, vary_kind& v, double& lo, double& hi) {
    // In "Dt=0.004:0.012" LOW is the text between the two marks and HIGH all that follows the
    // colon. Both stay in the case's units.
    const std::size_t eq = text.find('='), colon = text.find(':');
    if (eq == std::string_view::npos || colon == std::string_view::npos || colon < eq)
        return std::string("'").append(text).append("' is not NAME=LOW:HIGH (in the case's units, e.g. Dt=0.004:0.012)");
    if (const std::string e = parse_vary(text.substr(0, eq), v); !e.empty()) return e;
    if (!positive_number(text.substr(eq + 1, colon - eq - 1), lo) || !positive_number(text.substr(colon + 1), hi) || !(lo < hi))
        return "'" + std::string(text) + "': LOW and HIGH are positive numbers, LOW below HIGH";
    return {};
}

// Plain decimal text with seven significant digits: 0.0123456789 has e = -2, hence 8 decimals, and
// becomes "0.01234568". Anything not positive and finite becomes "0".
std::string value_text(double v) {
    if (!(v > 0) || !std::isfinite(v)) return "0";
    const int e = static_cast<int>(std::floor(qm::log10(v)));
    const int decimals = std::max(0, 6 - e);
    // Wide enough for the largest double in fixed form (309 digits) and for the smallest, which
    // takes about 330 decimals here.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    std::string s(buf, r.ptr);
    // Zeros are stripped only behind a decimal point; from 10^7 up there is none, and the zeros of
    // 20000000 must stay.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

double case_value(const case_input& c, vary_kind v) {
    switch (v) {
        case vary_kind::Dt: return c.Dt;
        case vary_kind::De: return c.De;
        case vary_kind::Di: return c.Di;
        case vary_kind::L: return c.L;
        case vary_kind::segments: return c.segments;
    }
    return 0;
}

void default_range(const case_input& c, vary_kind v, double& lo, double& hi) {
    switch (v) {
        case vary_kind::Dt: {
            // The throat is measured against the bore, or against the outer diameter when the
            // grain has no bore.
            const double port = c.Di > 0 ? c.Di : c.De;
            lo = 0.2 * port;
            hi = 0.95 * port;
            return;
        }
        case vary_kind::Di:
            lo = 0.2 * c.Di;
            // The caps keep the bore inside the grain: with Di = 20 mm and De = 50 mm, Di ends at
            // 47.5 mm instead of 100, and De below starts at 21 mm instead of 10.
            hi = std::min(5 * c.Di, 0.95 * c.De);
            return;
        case vary_kind::De:
            lo = std::max(0.2 * c.De, 1.05 * c.Di);
            hi = 5 * c.De;
            return;
        case vary_kind::L:
            lo = 0.2 * c.L;
            hi = 5 * c.L;
            return;
        case vary_kind::segments:
            lo = 1;
            hi = std::max(5, 5 * c.segments);
            return;
    }
}

bool trial_text(const design_base& b, const trial_values& v, std::string& text, std::string& error) {
    std::vector<std::pair<std::string, std::string>> tokens;
    std::optional<long long> segments;
    for (const auto& [kind, x] : v.set) {
        if (kind == vary_kind::segments) {
            segments = std::llround(x);
            // The length of one segment is kept and the total follows the count: L = 0.3 in 3
            // segments, tried with 4, is written as L = 0.4. A count below 1 is taken as 1.
            const double Ls = b.c.L / (b.c.segments >= 1 ? b.c.segments : 1);
            tokens.push_back({"L", value_text(Ls * static_cast<double>(*segments))});
        } else {
            tokens.push_back({vary_name(kind), value_text(x)});
        }
    }
    if (!replace_value_tokens(b.text, tokens, text, error)) return false;
    if (!segments) return true;
    // The +segments line: its first value is the count.
    const std::string count = std::to_string(*segments);
    std::size_t at = 0, start = 0;
    std::string_view line;
    // `start` keeps the line's offset before next_line moves `at`, since the replacement below
    // needs a position in the whole text.
    while ((start = at, next_line(text, at, line))) {
        const std::size_t b0 = line.find_first_not_of(" \t");
        if (b0 == std::string_view::npos || line.substr(b0, 9) != "+segments") continue;
        std::size_t p = b0 + 9;
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
        std::size_t e = p;
        while (e < line.size() && line[e] != ' ' && line[e] != '\t') ++e;
        // Only the first value changes and the rest of the line stays. A blank is added when
        // nothing separates the keyword from the value. `line` views the text being edited, so it
        // is not used after this.
        text.replace(start + p, e - p, (p == b0 + 9 ? " " : "") + count);
        return true;
    }
    // A single segment needs no line of its own.
    if (*segments == 1) return true;
    const std::string eol = line_end_of(text);
    // The last line is closed first, or the new one would be glued to it.
    if (!text.empty() && text.back() != '\n') text += eol;
    text += "+segments " + count + eol;
    return true;
}

trial_run run_trial(const design_base& b, const trial_values& v) {
    trial_run t;
    std::string text;
    if (!trial_text(b, v, text, t.error)) return t;
    case_input c;
    const read_result rd = parse_case(text, b.path, c);
    if (!rd.ok) {
        t.error = rd.error;
        return t;
    }
    // The files the case names, as read once for the base case.
    c.propellant = b.c.propellant;
    c.p_lim = b.c.p_lim;
    c.n_tab = b.c.n_tab;
    c.a_tab = b.c.a_tab;
    c.arquivo_caso = b.c.arquivo_caso;
    // Applied after the parse and the copies, so that nothing here overwrites an override before
    // the run starts.
    apply_overrides(c, b.overrides);
    simulation s = start_simulation(c);
    step_event ev;
    // The steps are run only for their totals, and the events are dropped. A start that failed
    // skips the loop, and finish_run then reports an end other than finished.
    while (s.started.ok && next_step(s, ev)) {
    }
    const finished_run r = finish_run(s);
    if (r.end != run_end::finished) {
        t.error = "the grain could not be set up";
        return t;
    }
    t.ran = true;
    t.fig[index_of(target_kind::p_max)] = r.figures.p_max;
    t.fig[index_of(target_kind::p_avg)] = r.figures.p_medio;
    t.fig[index_of(target_kind::impulse)] = r.totals.I_total;
    t.fig[index_of(target_kind::burn_time)] = r.figures.tempo;
    t.fig[index_of(target_kind::kn_max)] = r.design.Kn_peak;
    t.has_port = r.design.has_port;
    // NaN marks a figure that does not exist, so evaluate rejects the point instead of comparing a
    // zero flux with the target.
    t.fig[index_of(target_kind::flux_max)] = r.design.has_port ? r.design.G_peak : std::numeric_limits<double>::quiet_NaN();
    const std::vector<health_warning> h = health_warnings(r.c, r.health, r.figures.m_prop);
    t.health = h.empty() ? std::string() : health_flags(h);
    t.class_text = impulse_class(r.totals.I_total);
    t.casing_rated = r.design.casing.rated;
    t.casing_over = r.design.casing.over;
    t.casing_margin_pct = r.design.casing.margin_pct;
    t.casing_warning = casing_warning(r.design.casing);
    return t;
}

design_result design(const design_base& b, const std::vector<design_pair>& pairs) {
    design_result d;
    // An inner pair that cannot be met only makes an outer point unusable, so the refusal passed
    // on is worded for the first pair.
    const solve_result s = solve(b, pairs, 0, {});
    if (!s.found) {
        d.refusal = s.refusal;
        return d;
    }
    d.found = true;
    d.values = s.best.values;
    d.run = s.best.run;
    d.notes = s.notes;
    return d;
}
